// An image for scripts: a texture loaded from an image file (PNG, BMP, with
// their alpha), built from rows of bits, or a part of another image (a
// frame of a sprite sheet). CFont extends it with a glyph grid.
#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

class CVectorScriptVariable;

class CImage {
public:
    CImage() = default;
    CImage(const CImage &) = delete;
    CImage &operator=(const CImage &) = delete;
    virtual ~CImage();

    // Script constructor `CImage([rows])`: each integer is one row of pixels,
    // bit 0 leftmost, set bits white on black.
    bool createFromVector(CVectorScriptVariable *rows);
    bool createFromRows(const std::vector<int> &rows);
    // Script constructor `CImage(sheet, x, y, w, h)`: the w by h part of
    // `sheet` at (x, y), which must lie inside it. The part shares the
    // sheet's texture, so it stays whole after the sheet is deleted.
    bool createFromPart(CImage *sheet, int x, int y, int w, int h);

    // Loads an image file (PNG, BMP and the other formats SDL_image reads)
    // into the image. False, with the reason on standard error, when it is
    // missing or unreadable; the image is then as before.
    bool load(const char *file);

    SDL_Texture *getTexture() const { return texture.get(); }
    // The image's rectangle in its texture.
    const SDL_Rect *getSource() const { return &source; }
    int getWidth() const { return source.w; }
    int getHeight() const { return source.h; }

protected:
    // Reads the file and makes its texture, keeping the bitmap's size.
    bool loadTexture(const char *file);

private:
    void setTexture(SDL_Texture *newTexture, int width, int height);

    std::shared_ptr<SDL_Texture> texture;
    SDL_Rect source{};
};
