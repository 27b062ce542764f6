// Image textures from BMP files and from rows of bits.
#include "engine/CImage.h"

#include "engine/CRender.h"
#include "helpers/CppBindingHelper.h"

#include <algorithm>
#include <cstdio>

CImage::~CImage() { destroyTexture(); }

void CImage::destroyTexture() {
    if (texture == nullptr) {
        return;
    }
    std::printf("Image destroyed!\n");
    SDL_DestroyTexture(texture);
    texture = nullptr;
    width = 0;
    height = 0;
}

bool CImage::loadTexture(const char *file) {
    SDL_Surface *surface = SDL_LoadBMP_RW(SDL_RWFromFile(file, "rb"), 1);
    if (surface == nullptr) {
        std::fprintf(stderr, "SDL_LoadBMP:%s\n", SDL_GetError());
        return false;
    }
    SDL_Texture *loaded = SDL_CreateTextureFromSurface(CRender::getInstance()->getRenderer(), surface);
    if (loaded == nullptr) {
        std::fprintf(stderr, "Error converting surface %s\n", SDL_GetError());
        std::fprintf(stderr, "SurfaceToTexture:%s\n", SDL_GetError());
        SDL_FreeSurface(surface);
        return false;
    }
    destroyTexture();
    texture = loaded;
    width = surface->w;
    height = surface->h;
    SDL_FreeSurface(surface);
    return true;
}

bool CImage::load(const char *file) {
    if (!loadTexture(file)) {
        return false;
    }
    std::printf("Loaded image %s (%ix%i).\n", file, width, height);
    return true;
}

bool CImage::createFromVector(CVectorScriptVariable *rows) { return createFromRows(vectorToIntList(rows)); }

// The width is one past the rightmost set bit of all rows: -1 when no bit is
// set, which makes the texture creation fail.
static int widthOfRows(const std::vector<int> &rows) {
    int result = -1;
    for (int row : rows) {
        for (int bit = 0; bit < 32; bit++) {
            if ((static_cast<unsigned>(row) >> bit) & 1u) {
                result = std::max(result, bit + 1);
            }
        }
    }
    return result;
}

bool CImage::createFromRows(const std::vector<int> &rows) {
    destroyTexture();
    int newWidth = widthOfRows(rows);
    int newHeight = static_cast<int>(rows.size());
    std::printf("creating texture map of %ix%i\n", newWidth, newHeight);

    CRender *render = CRender::getInstance();
    SDL_Renderer *renderer = render->getRenderer();
    SDL_Texture *created = SDL_CreateTexture(renderer, SDL_GetWindowPixelFormat(render->getWindow()),
                                             SDL_TEXTUREACCESS_TARGET, newWidth, newHeight);
    if (created == nullptr) {
        std::fprintf(stderr, "Error creating surface %s\n", SDL_GetError());
        return false;
    }
    texture = created;
    width = newWidth;
    height = newHeight;

    SDL_SetRenderTarget(renderer, texture);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    for (int i = 0; i < height; i++) {
        for (int j = 0; j < width; j++) {
            if ((static_cast<unsigned>(rows[i]) >> j) & 1u) {
                SDL_RenderDrawPoint(renderer, j, i);
            }
        }
    }
    SDL_SetRenderTarget(renderer, nullptr);
    return true;
}
