// The window and its renderer: the canvas scripts draw on, shown in the
// window scaled by a whole factor with sharp pixels; presenting, full
// screen, screenshots, and drawing images, sprites, text, rectangles and
// lines for scripts. Images are drawn centred on a point, rectangles from
// their top left corner.
#pragma once

#include <SDL.h>

#include <cstdint>

class CImage;
class CFont;
class CSprite;
struct tStackElement;

class CRender {
public:
    static CRender *getInstance();
    // Destroys the renderer and the window and ends SDL.
    static void destroy();

    // The largest whole factor by which a canvas fits two thirds of a
    // desktop (at least 1).
    static int fittingScale(int canvasWidth, int canvasHeight, int desktopWidth, int desktopHeight);

    // Opens a window showing a canvas of the given size `scale` times as
    // large; 0 picks the fitting scale for the desktop. A failure ends the
    // program with status 1.
    void createWindow(int newWidth, int newHeight, int scale = 1);
    void clear(Uint8 red, Uint8 green, Uint8 blue);
    // A frame is drawn on a canvas of its own, cleared to black by
    // beginFrame; keepFrame makes it the canvas the window shows. A frame
    // not kept (its script failed half-way) leaves the last kept one shown.
    void beginFrame();
    void keepFrame();
    // Draws the shown canvas into the window; what is drawn after it, until
    // present, goes over it in canvas coordinates.
    void showCanvas();
    // Samples the frame time and shows the frame.
    void present();
    // Full screen on the desktop's resolution, the canvas scaled by the
    // largest whole factor that fits and centred; again: back to the window.
    void toggleFullscreen();
    // Writes the shown canvas, at its own size, to a PNG file. False with
    // SDL's reason in SDL_GetError.
    bool saveCanvas(const char *path);

    // Script members. Colours are 0xBBGGRR; -1 is white.
    void clear(int colour);
    // A rectangle w by h with its top left corner at (x, y), filled or as
    // its outline; one without area draws nothing.
    void fillRect(int x, int y, int w, int h, int colour);
    void drawRect(int x, int y, int w, int h, int colour);
    void drawLine(int x1, int y1, int x2, int y2, int colour);
    void drawImage(int x, int y, CImage *image);
    void drawImage(int x, int y, CImage *image, int colour);
    // Text centred on x with its top at y, its glyphs tinted by the colour.
    void drawText(int x, int y, CFont *font, const char *text, int colour = -1);
    // The script's drawText: the text of any value, as `"" + value` writes it.
    void drawValue(int x, int y, CFont *font, tStackElement *value);
    void drawValue(int x, int y, CFont *font, tStackElement *value, int colour);
    void drawSprite(int x, int y, CSprite *sprite);
    void drawSprite(CSprite *sprite);
    int getWidth();
    int getHeight();

    SDL_Renderer *getRenderer() const { return renderer; }
    SDL_Window *getWindow() const { return window; }

private:
    CRender() = default;
    bool isOnWindow(int64_t left, int64_t top, int64_t w, int64_t h) const;
    // The part of a box SDL is given: cut to one pixel around the window, so
    // its sums cannot overflow and a cut edge of an outline stays unseen.
    SDL_Rect clipToWindow(int64_t left, int64_t top, int64_t w, int64_t h) const;
    // A box of the canvas, cut to it, filled or outlined by `paint`.
    void paintBox(int x, int y, int w, int h, int colour, int (*paint)(SDL_Renderer *, const SDL_Rect *));
    void setDrawColour(int colour);
    // Keeps frames at most this often when the display gives no vertical sync,
    // so that scripts moving sprites per frame run at the same speed everywhere.
    static constexpr Uint32 MIN_FRAME_MS = 16;

    static CRender *instance;

    int width = 0;
    int height = 0;
    int windowScale = 1;
    SDL_Renderer *renderer = nullptr;
    SDL_Window *window = nullptr;
    // The canvas the window shows, and the one the frame being made goes to.
    SDL_Texture *shownCanvas = nullptr;
    SDL_Texture *drawnCanvas = nullptr;
    bool fullscreen = false;
    Uint32 lastPresent = 0;
};
