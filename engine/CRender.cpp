// Window, renderer and the drawing operations of scripts.
#include "engine/CRender.h"

#include "engine/CFont.h"
#include "engine/CImage.h"
#include "engine/CSprite.h"
#include "engine/Saturate.h"
#include "engine/Timing.h"

#include "engine/ScriptCall.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Draws each frame on one of two off-screen canvas textures and shows the other, so a half-made
// frame never reaches the window. createWindow has to run before any drawing, as it makes the
// renderer and both canvases. The expected order per frame is beginFrame, the drawing calls,
// keepFrame, showCanvas, present. Sprites end in the coloured drawImage and script values in
// drawText. Boxes, images and glyphs are tested against the canvas in 64 bits and lines are cut in
// doubles, so far-off script coordinates never reach SDL.
CRender *CRender::instance = nullptr;

CRender *CRender::getInstance() {
    if (instance == nullptr) {
        instance = new CRender();
    }
    return instance;
}

void CRender::destroy() {
    if (instance != nullptr) {
        // Textures belong to the renderer and the renderer to the window, so they go in that
        // order; destroying the renderer first would free the textures and leave these pointers
        // dangling.
        for (SDL_Texture *canvas : {instance->shownCanvas, instance->drawnCanvas}) {
            if (canvas != nullptr) {
                SDL_DestroyTexture(canvas);
            }
        }
        if (instance->renderer != nullptr) {
            SDL_DestroyRenderer(instance->renderer);
        }
        if (instance->window != nullptr) {
            SDL_DestroyWindow(instance->window);
        }
        instance->renderer = nullptr;
        instance->window = nullptr;
    }
    // Runs even when no instance was ever made, so SDL is shut down either way.
    SDL_Quit();
    delete instance;
    instance = nullptr;
}

int CRender::fittingScale(int canvasWidth, int canvasHeight, int desktopWidth, int desktopHeight) {
    // Multiplying before dividing keeps the two-thirds rule in whole numbers. A 320x240 canvas on
    // a 1920x1080 desktop gives 3840 / 960 = 4 and 2160 / 720 = 3, so the scale is 3. Canvas sizes
    // must not be zero, as they are divisors.
    int scale = std::min(desktopWidth * 2 / (canvasWidth * 3), desktopHeight * 2 / (canvasHeight * 3));
    return std::max(scale, 1);
}

namespace {

[[noreturn]] void failStart(const char *what) {
    std::fprintf(stderr, "Unable to %s: %s\n", what, SDL_GetError());
    std::exit(1);
}

// A new target texture has undefined contents, so it is blackened before it can be shown. Leaves
// the window as the render target.
void clearTexture(SDL_Renderer *renderer, SDL_Texture *texture) {
    SDL_SetRenderTarget(renderer, texture);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderTarget(renderer, nullptr);
}

} // namespace

void CRender::createWindow(int newWidth, int newHeight, int scale) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        failStart("init video subsystem");
    }
    if (scale <= 0) {
        SDL_DisplayMode desktop;
        // If the desktop size cannot be read, the window opens at scale 1 instead of failing.
        scale = SDL_GetDesktopDisplayMode(0, &desktop) == 0 ? fittingScale(newWidth, newHeight, desktop.w, desktop.h)
                                                             : 1;
    }
    window = SDL_CreateWindow("Engine", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, newWidth * scale,
                              newHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        failStart("create window");
    }
    width = newWidth;
    height = newHeight;
    windowScale = scale;
    // Scaled pixels stay sharp squares: nearest-pixel sampling, whole factors.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (renderer == nullptr) {
        failStart("create renderer");
    }
    // From here on window drawing is given in canvas coordinates, and SDL does the scaling and
    // centring.
    SDL_RenderSetLogicalSize(renderer, newWidth, newHeight);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    // A texture takes its scaling filter from the hint when it is created, so the hint above must
    // be set before this loop.
    for (SDL_Texture **canvas : {&shownCanvas, &drawnCanvas}) {
        *canvas = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, newWidth, newHeight);
        if (*canvas == nullptr) {
            failStart("create the canvas");
        }
        clearTexture(renderer, *canvas);
    }
}

void CRender::clear(Uint8 red, Uint8 green, Uint8 blue) {
    SDL_SetRenderDrawColor(renderer, red, green, blue, 255);
    SDL_RenderClear(renderer);
}

void CRender::beginFrame() {
    SDL_SetRenderTarget(renderer, drawnCanvas);
    clear(0, 0, 0);
}

// Swaps only the pointers: the render target stays the texture just kept until showCanvas changes
// it. Without this call the next beginFrame clears and reuses the same drawn canvas.
void CRender::keepFrame() { std::swap(shownCanvas, drawnCanvas); }

void CRender::showCanvas() {
    SDL_SetRenderTarget(renderer, nullptr);
    // The bars around the canvas in full screen or a resized window.
    clear(0, 0, 0);
    SDL_RenderCopy(renderer, shownCanvas, nullptr, nullptr);
}

void CRender::present() {
    // Sampled before SDL_RenderPresent, which may block until vertical sync.
    setFrameTime(static_cast<int>(SDL_GetTicks()));
    SDL_RenderPresent(renderer);
    // Includes any wait for vertical sync, so the delay only fills what is missing: 7 ms elapsed
    // sleeps 9 more. The unsigned subtraction stays right when the tick counter wraps.
    Uint32 elapsed = SDL_GetTicks() - lastPresent;
    if (elapsed < MIN_FRAME_MS) {
        SDL_Delay(MIN_FRAME_MS - elapsed);
    }
    lastPresent = SDL_GetTicks();
    markFrame(SDL_GetPerformanceCounter());
}

void CRender::toggleFullscreen() {
    SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    fullscreen = !fullscreen;
    // Without a window manager nothing gives the window its size back.
    if (!fullscreen) {
        SDL_SetWindowSize(window, width * windowScale, height * windowScale);
    }
}

bool CRender::saveCanvas(const char *path) {
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
    if (surface == nullptr) {
        return false;
    }
    // The current target is remembered and put back below, so a capture in the middle of a frame
    // does not redirect the drawing that follows.
    SDL_Texture *target = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, shownCanvas);
    bool saved = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, surface->pixels, surface->pitch) == 0 &&
                 IMG_SavePNG(surface, path) == 0;
    SDL_SetRenderTarget(renderer, target);
    SDL_FreeSurface(surface);
    return saved;
}

void CRender::setDrawColour(int colour) {
    // Red is the lowest byte: 0x3366CC gives red 0xCC, green 0x66, blue 0x33. With -1 all three
    // bytes are 255.
    SDL_SetRenderDrawColor(renderer, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 255);
}

void CRender::clear(int colour) {
    setDrawColour(colour);
    SDL_RenderClear(renderer);
}

// Expects a box that isOnWindow accepts; others could give a negative size. On a 640 wide canvas,
// left -1000 and width 3000 become x from -1 to 641, so both cut outline edges fall just outside.
SDL_Rect CRender::clipToWindow(int64_t left, int64_t top, int64_t w, int64_t h) const {
    int64_t x1 = std::max<int64_t>(left, -1);
    int64_t y1 = std::max<int64_t>(top, -1);
    int64_t x2 = std::min<int64_t>(left + w, width + 1);
    int64_t y2 = std::min<int64_t>(top + h, height + 1);
    return {static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1), static_cast<int>(y2 - y1)};
}

void CRender::fillRect(int x, int y, int w, int h, int colour) { paintBox(x, y, w, h, colour, SDL_RenderFillRect); }

void CRender::drawRect(int x, int y, int w, int h, int colour) { paintBox(x, y, w, h, colour, SDL_RenderDrawRect); }

void CRender::paintBox(int x, int y, int w, int h, int colour, int (*paint)(SDL_Renderer *, const SDL_Rect *)) {
    // The size test is needed as well: a box of zero width inside the canvas would pass
    // isOnWindow.
    if (w <= 0 || h <= 0 || !isOnWindow(x, y, w, h)) {
        return;
    }
    SDL_Rect box = clipToWindow(x, y, w, h);
    setDrawColour(colour);
    paint(renderer, &box);
}

// Cut to the window first (Liang-Barsky): SDL would step through every point
// of a line that reaches far outside.
void CRender::drawLine(int x1, int y1, int x2, int y2, int colour) {
    double dx = static_cast<double>(x2) - x1;
    double dy = static_cast<double>(y2) - y1;
    double enter = 0.0;
    double leave = 1.0;
    // Each row is {p, q} for one edge, and the point at fraction t of the line is inside that edge
    // when t * p <= q.
    const double sides[4][2] = {{-dx, x1 - 0.0},
                                {dx, width - 1.0 - x1},
                                {-dy, y1 - 0.0},
                                {dy, height - 1.0 - y1}};
    for (const auto &side : sides) {
        // Parallel to this edge: the line is either wholly outside it or not limited by it.
        if (side[0] == 0.0) {
            if (side[1] < 0.0) {
                return;
            }
            continue;
        }
        double t = side[1] / side[0];
        // Negative p means the line comes in across this edge, positive that it goes out. From x =
        // -100 to 100, the left edge gives -100 / -200 = 0.5, so drawing starts at x = 0.
        if (side[0] < 0.0) {
            enter = std::max(enter, t);
        } else {
            leave = std::min(leave, t);
        }
    }
    // The line leaves one edge before it has entered another, so it misses the canvas.
    if (enter > leave) {
        return;
    }
    setDrawColour(colour);
    SDL_RenderDrawLine(renderer, static_cast<int>(std::lround(x1 + enter * dx)),
                       static_cast<int>(std::lround(y1 + enter * dy)), static_cast<int>(std::lround(x1 + leave * dx)),
                       static_cast<int>(std::lround(y1 + leave * dy)));
}

void CRender::drawImage(int x, int y, CImage *image) { drawImage(x, y, image, -1); }

// Whether a box, in 64 bits as the script's coordinates may lie anywhere,
// covers some of the window; one that does not is not handed to SDL, whose
// clipping sums would overflow far outside.
bool CRender::isOnWindow(int64_t left, int64_t top, int64_t w, int64_t h) const {
    // A box that merely touches an edge, such as one ending exactly at 0, counts as outside.
    return left < width && top < height && left + w > 0 && top + h > 0;
}

void CRender::drawImage(int x, int y, CImage *image, int colour) {
    if (image == nullptr || image->getTexture() == nullptr) {
        return;
    }
    int w = image->getWidth();
    int h = image->getHeight();
    int64_t left = static_cast<int64_t>(x) - (w >> 1);
    int64_t top = static_cast<int64_t>(y) - (h >> 1);
    if (!isOnWindow(left, top, w, h)) {
        return;
    }
    SDL_Texture *texture = image->getTexture();
    // The tint stays on the texture after the draw, so it is set every time, also for plain white.
    SDL_SetTextureColorMod(texture, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    SDL_Rect destination = {static_cast<int>(left), static_cast<int>(top), w, h};
    SDL_RenderCopy(renderer, texture, image->getSource(), &destination);
}

void CRender::drawText(int x, int y, CFont *font, const char *text, int colour) {
    if (font == nullptr || font->getTexture() == nullptr) {
        return;
    }
    int w = font->getGlyphWidth();
    int h = font->getGlyphHeight();
    SDL_Texture *texture = font->getTexture();
    SDL_SetTextureColorMod(texture, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    // Half the text's width left of x. The position advances for skipped glyphs too, so text
    // starting off the canvas still lines up.
    int64_t left = static_cast<int64_t>(x) - font->getTextWidth(text) / 2;
    for (const char *c = text; *c != '\0'; c++, left += w) {
        if (isOnWindow(left, y, w, h)) {
            SDL_Rect destination = {static_cast<int>(left), y, w, h};
            // Without the cast, bytes above 127 would become negative glyph numbers where char is
            // signed.
            SDL_RenderCopy(renderer, texture, font->getGlyph(static_cast<unsigned char>(*c)), &destination);
        }
    }
}

void CRender::drawValue(int x, int y, CFont *font, tStackElement *value) { drawValue(x, y, font, value, -1); }

void CRender::drawValue(int x, int y, CFont *font, tStackElement *value, int colour) {
    std::string text;
    // A value that scriptText gives no text for draws nothing.
    if (scriptText(value, &text)) {
        drawText(x, y, font, text.c_str(), colour);
    }
}

void CRender::drawSprite(int x, int y, CSprite *sprite) {
    if (sprite == nullptr) {
        return;
    }
    const CSprite::tFrame *frame = sprite->getCurrentFrame();
    if (frame != nullptr) {
        // The sprite's own position is added to the given one, and the frame supplies image and
        // tint. A frame without an image is dropped by drawImage.
        drawImage(saturatingAdd(x, sprite->x), saturatingAdd(y, sprite->y), frame->image.get(), frame->colour);
    }
}

void CRender::drawSprite(CSprite *sprite) { drawSprite(0, 0, sprite); }

int CRender::getWidth() { return width; }

int CRender::getHeight() { return height; }
