// Image textures from files through SDL_image, from rows of bits and from
// parts of other images.
#include "engine/CImage.h"

#include "engine/AssetFile.h"
#include "engine/CRender.h"
#include "engine/VerboseLog.h"
#include "helpers/CppBindingHelper.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <string>

CImage::~CImage() {
    // Only logs: the shared pointer gives up its hold by itself, and the texture is destroyed with
    // its last holder, which may be another image.
    if (texture != nullptr) {
        logVerbose("Image destroyed!\n");
    }
}

void CImage::setTexture(SDL_Texture *newTexture, int width, int height) {
    if (newTexture == nullptr) {
        // A null is reset without the deleter, since a shared pointer given both would later call
        // SDL_DestroyTexture on null.
        texture.reset();
    } else {
        // The deleter travels with the shared count, so images made by createFromPart keep the
        // texture alive and the last one destroys it.
        texture.reset(newTexture, SDL_DestroyTexture);
    }
    source = {0, 0, width, height};
}

bool CImage::loadTexture(const char *file) {
    SDL_RWops *stream = openAsset(file);
    if (stream == nullptr) {
        return false;
    }
    // The 1 makes SDL_image close the stream, on failure as well, so no path here has to.
    SDL_Surface *surface = IMG_Load_RW(stream, 1);
    if (surface == nullptr) {
        reportLoadError(file, std::string("not an image or damaged (") + IMG_GetError() + ")");
        return false;
    }
    SDL_Texture *loaded = SDL_CreateTextureFromSurface(CRender::getInstance()->getRenderer(), surface);
    if (loaded == nullptr) {
        reportLoadError(file, std::string("no texture for it (") + SDL_GetError() + ")");
        SDL_FreeSurface(surface);
        return false;
    }
    // The image changes only now that every step has succeeded, which is why a failed load leaves
    // it as it was. The surface must live until its size has been read.
    setTexture(loaded, surface->w, surface->h);
    SDL_FreeSurface(surface);
    return true;
}

bool CImage::load(const char *file) {
    if (!loadTexture(file)) {
        return false;
    }
    logVerbose("Loaded image %s (%ix%i).\n", file, getWidth(), getHeight());
    return true;
}

bool CImage::createFromVector(CVectorScriptVariable *rows) { return createFromRows(vectorToIntList(rows)); }

bool CImage::createFromPart(CImage *sheet, int x, int y, int w, int h) {
    if (sheet == nullptr || sheet->texture == nullptr) {
        std::fprintf(stderr, "CImage(sheet, x, y, w, h): the sheet holds no image\n");
        return false;
    }
    // The bounds are those of the sheet's own rectangle and not of the whole texture, so a part of
    // a part cannot reach beyond its parent.
    const SDL_Rect &outer = sheet->source;
    // In 64 bits: a script may give any int.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || static_cast<int64_t>(x) + w > outer.w ||
        static_cast<int64_t>(y) + h > outer.h) {
        std::fprintf(stderr, "CImage(sheet, %i, %i, %i, %i): the part is not inside the %ix%i sheet\n", x, y, w, h,
                     outer.w, outer.h);
        return false;
    }
    texture = sheet->texture;
    // Offsets add up because the texture is shared: the part at (8, 4) of a part at (32, 0) starts
    // at (40, 4) in the texture.
    source = {outer.x + x, outer.y + y, w, h};
    return true;
}

// The width is one past the rightmost set bit of all rows: -1 when no bit is
// set, which makes the texture creation fail.
static int widthOfRows(const std::vector<int> &rows) {
    int result = -1;
    for (int row : rows) {
        for (int bit = 0; bit < 32; bit++) {
            // Row 5 has bits 0 and 2 set and so asks for a width of 3. The cast to unsigned makes
            // a negative row shift in zeros; -1 has all bits set and gives the full width of 32.
            if ((static_cast<unsigned>(row) >> bit) & 1u) {
                result = std::max(result, bit + 1);
            }
        }
    }
    return result;
}

bool CImage::createFromRows(const std::vector<int> &rows) {
    // The old texture is let go first, so unlike load, a failure here leaves the image empty, with
    // a size of 0 by 0.
    setTexture(nullptr, 0, 0);
    int newWidth = widthOfRows(rows);
    int newHeight = static_cast<int>(rows.size());
    logVerbose("creating texture map of %ix%i\n", newWidth, newHeight);

    CRender *render = CRender::getInstance();
    SDL_Renderer *renderer = render->getRenderer();
    // Target access is required because the pixels are drawn by the renderer below, with the
    // texture as its render target.
    SDL_Texture *created = SDL_CreateTexture(renderer, SDL_GetWindowPixelFormat(render->getWindow()),
                                             SDL_TEXTUREACCESS_TARGET, newWidth, newHeight);
    if (created == nullptr) {
        std::fprintf(stderr, "Cannot create a %ix%i image: %s\n", newWidth, newHeight, SDL_GetError());
        return false;
    }
    setTexture(created, newWidth, newHeight);

    // An image made during a frame must not take the frame's canvas away.
    SDL_Texture *target = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, created);
    // A new texture's content is undefined, so it is cleared to opaque black before the white
    // points are set.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    for (int i = 0; i < newHeight; i++) {
        for (int j = 0; j < newWidth; j++) {
            // Bit j of row i becomes the pixel at (j, i): a row of 5 draws points in columns 0 and
            // 2 and leaves column 1 black.
            if ((static_cast<unsigned>(rows[i]) >> j) & 1u) {
                SDL_RenderDrawPoint(renderer, j, i);
            }
        }
    }
    SDL_SetRenderTarget(renderer, target);
    return true;
}
