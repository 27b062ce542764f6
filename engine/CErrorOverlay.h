// The error screen: a script's error messages drawn in the built-in font
// over the last frame, word-wrapped to the canvas, until a reload succeeds.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

class CErrorOverlay {
public:
    struct tLine {
        enum tKind { HINT, LOCATION, MESSAGE } kind;
        std::string text;
    };

    // The font's texture is made on `renderer`, which must outlive the overlay.
    explicit CErrorOverlay(SDL_Renderer *renderer);
    ~CErrorOverlay();
    CErrorOverlay(const CErrorOverlay &) = delete;
    CErrorOverlay &operator=(const CErrorOverlay &) = delete;

    // Draws `lines` (from layout) over a canvas of the given size.
    void draw(const std::vector<tLine> &lines, int width, int height) const;

    // The lines of the screen for the error store's text ("[file:line]
    // message" entries) under the hint line, wrapped to `columns`
    // characters; at most `maxLines`, the last one ending in "..." when the
    // text is longer.
    static std::vector<tLine> layout(const std::string &errors, const std::string &hint, int columns, int maxLines);
    // Lines of at most `columns` characters, broken at spaces where a word
    // fits and inside a word where none does; '\n' breaks a line. Tabs show
    // as a space, any other character outside printable ASCII as '?' (one
    // per UTF-8 sequence).
    static std::vector<std::string> wrap(const std::string &text, int columns);
    // How many characters and lines fit on a canvas of the given size.
    static int columnsFor(int width);
    static int linesFor(int height);

private:
    void drawText(const std::string &text, int x, int y) const;

    SDL_Renderer *renderer;
    SDL_Texture *font = nullptr;
};
