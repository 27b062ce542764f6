// Bitmap font loading and glyph lookup.
#include "engine/CFont.h"

#include <cstdio>
#include <cstring>

bool CFont::load(const char *file, int newGlyphWidth, int newGlyphHeight) {
    if (newGlyphWidth <= 0 || newGlyphHeight <= 0) {
        std::fprintf(stderr, "Invalid font size %ix%i\n", newGlyphWidth, newGlyphHeight);
        return false;
    }
    if (!loadTexture(file)) {
        return false;
    }
    glyphWidth = newGlyphWidth;
    glyphHeight = newGlyphHeight;
    columns = getWidth() / glyphWidth;
    rows = getHeight() / glyphHeight;
    glyphs = columns * rows;
    std::printf("Loaded font %s (%ix%i). Font size: %ix%i. wc:%i hc:%i\n", file, getWidth(), getHeight(), glyphWidth,
                glyphHeight, columns, rows);
    return true;
}

SDL_Rect *CFont::getGlyph(unsigned char c) {
    source = {0, 0, glyphWidth, glyphHeight};
    if (c < glyphs) {
        source.x = glyphWidth * (c % columns);
        source.y = glyphHeight * (c / columns);
    }
    return &source;
}

int CFont::getTextWidth(const char *text) const { return static_cast<int>(std::strlen(text)) * glyphWidth; }
