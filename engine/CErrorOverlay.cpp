// Layout and drawing of the error screen in the built-in font.
#include "engine/CErrorOverlay.h"

#include "engine/BuiltinFont.h"

#include <cstdio>

namespace {

// A glyph with a column of space after it and a row below its descenders,
// so wrapped text stays readable at scale 1.
constexpr int CELL_WIDTH = BUILTIN_GLYPH_WIDTH + 1;
constexpr int LINE_HEIGHT = BUILTIN_GLYPH_HEIGHT + 1;
constexpr int MARGIN = 4;
// The hint sits in a band across the top; the messages start below it.
constexpr int BAND_HEIGHT = BUILTIN_GLYPH_HEIGHT + 3;
constexpr int BODY_TOP = BAND_HEIGHT + MARGIN;
// From ' ' (32) to '~' (126) this makes 95 glyphs, which is also the number of cells in the font
// texture.
constexpr int GLYPH_COUNT = BUILTIN_LAST_CHAR - BUILTIN_FIRST_CHAR + 1;
// How much of the last frame shows through: enough to see where the game
// stood, little enough for white text to read over white sprites.
constexpr Uint8 DIM_ALPHA = 176;
const SDL_Color BAND_COLOUR = {160, 0, 0, 255};
// Indexed by tLine::tKind in draw, so the colours must stay in the order of the enum.
const SDL_Color LINE_COLOURS[] = {
    {255, 255, 255, 255}, // HINT
    {255, 255, 0, 255},   // LOCATION
    {255, 255, 255, 255}, // MESSAGE
};

// The text as the font can show it (see CErrorOverlay::wrap).
std::string printable(const std::string &text) {
    std::string result;
    // Works byte by byte: the two bytes C3 A9 of an accented letter give one '?' for the lead byte
    // and nothing for the second. '\n' is kept because wrap splits on it afterwards.
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\n' || (c >= BUILTIN_FIRST_CHAR && c <= BUILTIN_LAST_CHAR)) {
            result += c;
        } else if (c == '\t') {
            result += ' ';
        } else if (byte >= 0x80 && byte < 0xC0) {
            // A continuation byte: its sequence already showed as one '?'.
        } else if (c != '\r') {
            result += '?';
        }
    }
    return result;
}

void wrapParagraph(const std::string &paragraph, size_t columns, std::vector<std::string> *lines) {
    std::string line;
    size_t start = 0;
    // The `<=` lets an empty paragraph run once; after the last word, start is one past the size
    // and ends the loop.
    while (start <= paragraph.size()) {
        size_t end = paragraph.find(' ', start);
        if (end == std::string::npos) {
            end = paragraph.size();
        }
        std::string word = paragraph.substr(start, end - start);
        start = end + 1;
        // Leading, trailing and repeated spaces give empty words, so they vanish and words end up
        // joined by a single space.
        if (word.empty()) {
            continue;
        }
        // The 1 is the joining space. With 10 columns, "hello" and "word" share a line (5 + 1 + 4
        // = 10), while "hello" and "world" would need 11 and are split.
        if (!line.empty() && line.size() + 1 + word.size() <= columns) {
            line += ' ' + word;
            continue;
        }
        if (!line.empty()) {
            lines->push_back(line);
        }
        // A word longer than a line is cut into lines of its own.
        while (word.size() > columns) {
            // With 4 columns "abcdefghij" gives the lines "abcd" and "efgh"; the rest, "ij",
            // starts a line that the following words may still join.
            lines->push_back(word.substr(0, columns));
            word.erase(0, columns);
        }
        line = word;
    }
    // Pushed even when empty, so a blank paragraph keeps its blank line and wrap gives at least
    // one line for each paragraph.
    lines->push_back(line);
}

} // namespace

// Paints the glyphs side by side in one strip, which drawText cuts up again by index. The ink is
// white so that draw can tint it with a colour modulation. When a step fails, font stays null and
// draw leaves the text out.
CErrorOverlay::CErrorOverlay(SDL_Renderer *newRenderer) : renderer(newRenderer) {
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, GLYPH_COUNT * BUILTIN_GLYPH_WIDTH, BUILTIN_GLYPH_HEIGHT, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        std::fprintf(stderr, "Cannot make the error font: %s\n", SDL_GetError());
        return;
    }
    Uint32 ink = SDL_MapRGBA(surface->format, 255, 255, 255, 255);
    Uint32 clear = SDL_MapRGBA(surface->format, 0, 0, 0, 0);
    for (int index = 0; index < GLYPH_COUNT; index++) {
        const uint8_t *glyph = builtinGlyph(static_cast<char>(BUILTIN_FIRST_CHAR + index));
        for (int y = 0; y < BUILTIN_GLYPH_HEIGHT; y++) {
            // Rows are found through pitch, in bytes, because a surface's rows may be padded
            // beyond their pixels.
            Uint32 *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(surface->pixels) + y * surface->pitch);
            for (int x = 0; x < BUILTIN_GLYPH_WIDTH; x++) {
                // Bit 4 is the leftmost pixel, so x = 0 shifts by 4 and x = 4 by 0.
                bool set = (glyph[y] >> (BUILTIN_GLYPH_WIDTH - 1 - x)) & 1;
                row[index * BUILTIN_GLYPH_WIDTH + x] = set ? ink : clear;
            }
        }
    }
    font = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    if (font == nullptr) {
        std::fprintf(stderr, "Cannot make the error font: %s\n", SDL_GetError());
        return;
    }
    // Without blending, the transparent pixels around the ink would be copied as black boxes over
    // the band and the dimmed frame.
    SDL_SetTextureBlendMode(font, SDL_BLENDMODE_BLEND);
}

CErrorOverlay::~CErrorOverlay() {
    if (font != nullptr) {
        SDL_DestroyTexture(font);
    }
}

// The last character needs no space column after it, hence the + 1: a width of 320 gives (320 - 8
// + 1) / 6 = 52 characters, which take 52 * 6 - 1 = 311 of the 312 pixels between the margins.
int CErrorOverlay::columnsFor(int width) { return (width - 2 * MARGIN + 1) / CELL_WIDTH; }

// The leading 1 is the hint in its band; the rest is what fits below BODY_TOP. A height of 240
// gives 1 + (240 - 15 - 1) / 9 = 25 lines.
int CErrorOverlay::linesFor(int height) { return 1 + (height - BODY_TOP - 1) / LINE_HEIGHT; }

std::vector<std::string> CErrorOverlay::wrap(const std::string &text, int columns) {
    std::vector<std::string> lines;
    // Needed for termination as well: with zero columns the cutting loop of wrapParagraph would
    // never shorten a word.
    if (columns < 1) {
        return lines;
    }
    std::string shown = printable(text);
    size_t start = 0;
    for (;;) {
        size_t end = shown.find('\n', start);
        wrapParagraph(shown.substr(start, end == std::string::npos ? std::string::npos : end - start),
                      static_cast<size_t>(columns), &lines);
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

std::vector<CErrorOverlay::tLine> CErrorOverlay::layout(const std::string &errors, const std::string &hint, int columns,
                                                        int maxLines) {
    // The hint goes in first and unwrapped; draw relies on it to move from the band to the body.
    std::vector<tLine> lines = {{tLine::HINT, hint}};
    size_t start = 0;
    while (start < errors.size()) {
        size_t end = errors.find('\n', start);
        if (end == std::string::npos) {
            end = errors.size();
        }
        std::string message = errors.substr(start, end - start);
        start = end + 1;
        // "[file:line] message" starts an entry; other lines continue one.
        size_t close = message.find("] ");
        if (!message.empty() && message[0] == '[' && close != std::string::npos) {
            // More than the hint means that an earlier entry is above, so a blank line separates
            // the two.
            if (lines.size() > 1) {
                lines.push_back({tLine::MESSAGE, ""});
            }
            // For "[a.c:3] x", close is 6: the location is the 5 characters "a.c:3", and erasing 8
            // characters below leaves "x" as the message.
            for (std::string &text : wrap(message.substr(1, close - 1), columns)) {
                lines.push_back({tLine::LOCATION, text});
            }
            message.erase(0, close + 2);
        }
        for (std::string &text : wrap(message, columns)) {
            lines.push_back({tLine::MESSAGE, text});
        }
    }
    if (static_cast<int>(lines.size()) > maxLines && maxLines > 1) {
        lines.resize(maxLines);
        std::string &last = lines.back().text;
        // Three characters are given up for the dots, so the line stays within the columns once
        // there are at least three; a short last line just gets them appended.
        last = last.substr(0, columns > 3 ? columns - 3 : 0) + "...";
    }
    return lines;
}

void CErrorOverlay::drawText(const std::string &text, int x, int y) const {
    for (char c : text) {
        // The hint has not passed through printable, so characters are checked again here. Where
        // char is signed, bytes from 0x80 up are negative and fall under the first test. The index
        // therefore stays within the strip.
        char shown = c < BUILTIN_FIRST_CHAR || c > BUILTIN_LAST_CHAR ? '?' : c;
        int index = shown - BUILTIN_FIRST_CHAR;
        SDL_Rect source = {index * BUILTIN_GLYPH_WIDTH, 0, BUILTIN_GLYPH_WIDTH, BUILTIN_GLYPH_HEIGHT};
        SDL_Rect destination = {x, y, BUILTIN_GLYPH_WIDTH, BUILTIN_GLYPH_HEIGHT};
        SDL_RenderCopy(renderer, font, &source, &destination);
        x += CELL_WIDTH;
    }
}

void CErrorOverlay::draw(const std::vector<tLine> &lines, int width, int height) const {
    SDL_BlendMode previous;
    // The renderer keeps its blend mode between calls, so the current one is saved here and put
    // back once the frame is dimmed.
    SDL_GetRenderDrawBlendMode(renderer, &previous);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    // Black at alpha 176 leaves (255 - 176) / 255, about 31 percent, of the frame's brightness.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, DIM_ALPHA);
    SDL_Rect canvas = {0, 0, width, height};
    SDL_RenderFillRect(renderer, &canvas);
    SDL_SetRenderDrawBlendMode(renderer, previous);
    SDL_SetRenderDrawColor(renderer, BAND_COLOUR.r, BAND_COLOUR.g, BAND_COLOUR.b, BAND_COLOUR.a);
    SDL_Rect band = {0, 0, width, BAND_HEIGHT};
    SDL_RenderFillRect(renderer, &band);
    // Even without a font, the dimmed frame and the red band show that there is an error.
    if (font == nullptr) {
        return;
    }
    int y = (BAND_HEIGHT - BUILTIN_GLYPH_HEIGHT) / 2;
    for (const tLine &line : lines) {
        const SDL_Color &colour = LINE_COLOURS[line.kind];
        SDL_SetTextureColorMod(font, colour.r, colour.g, colour.b);
        drawText(line.text, MARGIN, y);
        // The first step jumps from the band to the body; from there on each line moves down by
        // LINE_HEIGHT.
        y = line.kind == tLine::HINT ? BODY_TOP : y + LINE_HEIGHT;
    }
}
