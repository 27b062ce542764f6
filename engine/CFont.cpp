// Bitmap font loading and glyph lookup.
#include "engine/CFont.h"

#include "engine/AssetFile.h"
#include "engine/VerboseLog.h"

#include <cstring>
#include <string>

bool CFont::load(const char *file, int newGlyphWidth, int newGlyphHeight) {
    // Checked before the file is read, so a bad size leaves the font's earlier image and grid
    // untouched.
    if (newGlyphWidth <= 0 || newGlyphHeight <= 0) {
        reportLoadError(file, "invalid glyph size " + std::to_string(newGlyphWidth) + "x" +
                                  std::to_string(newGlyphHeight));
        return false;
    }
    if (!loadTexture(file)) {
        return false;
    }
    // A glyph larger than the bitmap would hand SDL boxes far beyond it.
    if (newGlyphWidth > getWidth() || newGlyphHeight > getHeight()) {
        reportLoadError(file, "glyph size " + std::to_string(newGlyphWidth) + "x" + std::to_string(newGlyphHeight) +
                                  " larger than the image " + std::to_string(getWidth()) + "x" +
                                  std::to_string(getHeight()));
        // The new image has already replaced the old one here, so the old grid no longer fits; the
        // font is left without glyphs.
        setGlyphSize(0, 0);
        return false;
    }
    setGlyphSize(newGlyphWidth, newGlyphHeight);
    logVerbose("Loaded font %s (%ix%i). Font size: %ix%i. wc:%i hc:%i\n", file, getWidth(), getHeight(), glyphWidth,
               glyphHeight, columns, rows);
    return true;
}

void CFont::setGlyphSize(int newGlyphWidth, int newGlyphHeight) {
    glyphWidth = newGlyphWidth;
    glyphHeight = newGlyphHeight;
    // Only whole glyphs count: an image 100 pixels wide with glyphs of 8 has 12 columns, and the
    // last 4 pixels go unused.
    columns = glyphWidth > 0 ? getWidth() / glyphWidth : 0;
    rows = glyphHeight > 0 ? getHeight() / glyphHeight : 0;
    glyphs = columns * rows;
}

SDL_Rect *CFont::getGlyph(unsigned char c) {
    source = {0, 0, glyphWidth, glyphHeight};
    // With 16 columns of 8 by 8 glyphs, 'A' (65) is at column 1, row 4, so at (8, 32). A font
    // without glyphs never passes this test, which also keeps the division by zero columns away.
    if (c < glyphs) {
        source.x = glyphWidth * (c % columns);
        source.y = glyphHeight * (c / columns);
    }
    return &source;
}

int64_t CFont::getTextWidth(const char *text) const { return static_cast<int64_t>(std::strlen(text)) * glyphWidth; }
