// Window, renderer and the drawing operations of scripts.
#include "engine/CRender.h"

#include "engine/CFont.h"
#include "engine/CImage.h"
#include "engine/CSprite.h"
#include "engine/Saturate.h"
#include "engine/Timing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

CRender *CRender::instance = nullptr;

CRender *CRender::getInstance() {
    if (instance == nullptr) {
        instance = new CRender();
    }
    return instance;
}

void CRender::destroy() {
    if (instance != nullptr) {
        if (instance->renderer != nullptr) {
            SDL_DestroyRenderer(instance->renderer);
        }
        if (instance->window != nullptr) {
            SDL_DestroyWindow(instance->window);
        }
        instance->renderer = nullptr;
        instance->window = nullptr;
    }
    SDL_Quit();
    delete instance;
    instance = nullptr;
}

void CRender::createWindow(int newWidth, int newHeight) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "Unable to init video subsystem: %s\n", SDL_GetError());
        std::exit(1);
    }
    window = SDL_CreateWindow("Engine", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, newWidth, newHeight, 0);
    if (window == nullptr) {
        std::fprintf(stderr, "Unable to create window: %s\n", SDL_GetError());
        std::exit(1);
    }
    width = newWidth;
    height = newHeight;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) {
        std::fprintf(stderr, "Unable to create renderer: %s\n", SDL_GetError());
        std::exit(1);
    }
    // Full screen then scales the picture instead of showing it in a corner.
    SDL_RenderSetLogicalSize(renderer, newWidth, newHeight);
}

void CRender::clear(Uint8 red, Uint8 green, Uint8 blue) {
    SDL_SetRenderDrawColor(renderer, red, green, blue, 255);
    SDL_RenderClear(renderer);
}

void CRender::present() {
    setFrameTime(static_cast<int>(SDL_GetTicks()));
    SDL_RenderPresent(renderer);
    Uint32 elapsed = SDL_GetTicks() - lastPresent;
    if (elapsed < MIN_FRAME_MS) {
        SDL_Delay(MIN_FRAME_MS - elapsed);
    }
    lastPresent = SDL_GetTicks();
}

void CRender::toggleFullscreen() {
    SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN);
    fullscreen = !fullscreen;
    // Without a window manager nothing gives the window its size back.
    if (!fullscreen) {
        SDL_SetWindowSize(window, width, height);
    }
}

void CRender::drawImage(int x, int y, CImage *image) { drawImage(x, y, image, -1); }

// Whether a box, in 64 bits as the script's coordinates may lie anywhere,
// covers some of the window; one that does not is not handed to SDL, whose
// clipping sums would overflow far outside.
bool CRender::isOnWindow(int64_t left, int64_t top, int64_t w, int64_t h) const {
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
    SDL_SetTextureColorMod(texture, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    SDL_Rect destination = {static_cast<int>(left), static_cast<int>(top), w, h};
    SDL_RenderCopy(renderer, texture, nullptr, &destination);
}

void CRender::drawText(int x, int y, CFont *font, const char *text) {
    if (font == nullptr || font->getTexture() == nullptr) {
        return;
    }
    int w = font->getGlyphWidth();
    int h = font->getGlyphHeight();
    int64_t left = static_cast<int64_t>(x) - font->getTextWidth(text) / 2;
    for (const char *c = text; *c != '\0'; c++, left += w) {
        if (isOnWindow(left, y, w, h)) {
            SDL_Rect destination = {static_cast<int>(left), y, w, h};
            SDL_RenderCopy(renderer, font->getTexture(), font->getGlyph(static_cast<unsigned char>(*c)), &destination);
        }
    }
}

void CRender::drawSprite(int x, int y, CSprite *sprite) {
    if (sprite == nullptr) {
        return;
    }
    const CSprite::tFrame *frame = sprite->getCurrentFrame();
    if (frame != nullptr) {
        drawImage(saturatingAdd(x, sprite->x), saturatingAdd(y, sprite->y), frame->image.get(), frame->colour);
    }
}

void CRender::drawSprite(CSprite *sprite) { drawSprite(0, 0, sprite); }

int CRender::getWidth() { return width; }

int CRender::getHeight() { return height; }
