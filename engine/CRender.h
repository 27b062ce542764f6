// The window and its renderer: clearing, presenting, full screen, and drawing
// images, sprites and text for scripts. Images are drawn centred on a point.
#pragma once

#include <SDL.h>

#include <cstdint>

class CImage;
class CFont;
class CSprite;

class CRender {
public:
    static CRender *getInstance();
    // Destroys the renderer and the window and ends SDL.
    static void destroy();

    // Opens the window; a failure ends the program with status 1.
    void createWindow(int newWidth, int newHeight);
    void clear(Uint8 red, Uint8 green, Uint8 blue);
    // Samples the frame time and shows the frame.
    void present();
    void toggleFullscreen();

    // Script members. Colours are 0xBBGGRR; -1 is white.
    void drawImage(int x, int y, CImage *image);
    void drawImage(int x, int y, CImage *image, int colour);
    void drawText(int x, int y, CFont *font, const char *text);
    void drawSprite(int x, int y, CSprite *sprite);
    void drawSprite(CSprite *sprite);
    int getWidth();
    int getHeight();

    SDL_Renderer *getRenderer() const { return renderer; }
    SDL_Window *getWindow() const { return window; }

private:
    CRender() = default;
    bool isOnWindow(int64_t left, int64_t top, int64_t w, int64_t h) const;
    // Keeps frames at most this often when the display gives no vertical sync,
    // so that scripts moving sprites per frame run at the same speed everywhere.
    static constexpr Uint32 MIN_FRAME_MS = 16;

    static CRender *instance;

    int width = 0;
    int height = 0;
    SDL_Renderer *renderer = nullptr;
    SDL_Window *window = nullptr;
    bool fullscreen = false;
    Uint32 lastPresent = 0;
};
