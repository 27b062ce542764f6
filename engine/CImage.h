// An image for scripts: a texture loaded from a BMP file or built from rows
// of bits. CFont extends it with a glyph grid.
#pragma once

#include <SDL.h>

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

    // Loads a BMP file into the image. True on success.
    bool load(const char *file);

    SDL_Texture *getTexture() const { return texture; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }

protected:
    // Reads the BMP and makes its texture, keeping the bitmap's size.
    bool loadTexture(const char *file);

private:
    void destroyTexture();

    SDL_Texture *texture = nullptr;
    int width = 0;
    int height = 0;
};
