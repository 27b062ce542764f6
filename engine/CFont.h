// A bitmap font: an image (BMP, PNG) holding a grid of equally sized glyphs, glyph c at
// column c mod columns and row c div columns.
#pragma once

#include "engine/CImage.h"

#include <cstdint>

class CFont : public CImage {
public:
    // Loads the image and sets the glyph size. True on success.
    bool load(const char *file, int glyphWidth, int glyphHeight);

    // The source rectangle of a character's glyph; characters past the last
    // glyph give the first glyph's place. The rectangle is reused by each call.
    SDL_Rect *getGlyph(unsigned char c);

    // Pixel width of a text: characters × glyph width (beyond an int for
    // long texts).
    int64_t getTextWidth(const char *text) const;

    int getGlyphWidth() const { return glyphWidth; }
    int getGlyphHeight() const { return glyphHeight; }

private:
    // The glyph grid; 0 by 0 is a font without glyphs.
    void setGlyphSize(int newGlyphWidth, int newGlyphHeight);

    int columns = 0;
    int rows = 0;
    int glyphs = 0;
    SDL_Rect source{};
    int glyphWidth = 0;
    int glyphHeight = 0;
};
