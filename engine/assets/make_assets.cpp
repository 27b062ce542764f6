// Writes the demo game's assets: a bitmap font covering printable ASCII (as
// BMP, and as PNG with a transparent background), sprite images as 24-bit
// BMP files, a sprite sheet with alpha as PNG (through SDL_image), sound
// effects as 16-bit stereo 22050 Hz WAV files and a music loop as Ogg Vorbis
// (through libvorbisenc).
//
//   make_assets <output directory>
//
// Everything is drawn or synthesised here, so the output is the same on every run.
#include <SDL.h>
#include <SDL_image.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One byte per channel. Pure black carries a second meaning: writePng() turns it into a fully
// transparent pixel.
struct tColour {
    uint8_t r, g, b;
};

// Pixels lie row by row from the top, so (x, y) is at y * width + x. The vector must hold width *
// height entries, because the writers index it without a check.
struct tBitmap {
    int width;
    int height;
    std::vector<tColour> pixels;
};

// ---------------------------------------------------------------- files

void putU16(std::vector<uint8_t> &out, unsigned v) {
    // Low byte first, as BMP and WAV both store their numbers; bits above the sixteenth are
    // dropped.
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

// Sends the low half first, so the whole value comes out little-endian: 0x12345678 becomes 78 56
// 34 12.
void putU32(std::vector<uint8_t> &out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// Appends the characters without the terminating null, which would shift the fields that follow a
// tag.
void putText(std::vector<uint8_t> &out, const char *text) { out.insert(out.end(), text, text + std::strlen(text)); }

// Returns true only when every byte was written and the close succeeded. The folder has to exist
// already, since fopen does not create it.
bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The fclose stands first so that it runs even after a short write. Its result counts too,
    // because buffered data may fail to reach the disk only at this point.
    ok = std::fclose(f) == 0 && ok;
    if (ok) {
        std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
    }
    return ok;
}

// Uncompressed bottom-up 24-bit BMP, rows padded to four bytes.
bool writeBmp(const std::string &path, const tBitmap &bitmap) {
    // Rounds the row up to a multiple of four: a 10 pixel wide coin needs 30 bytes and gets 32,
    // while a 16 pixel wide ship needs 48 and stays at 48.
    int rowBytes = (bitmap.width * 3 + 3) & ~3;
    uint32_t dataSize = rowBytes * bitmap.height;
    std::vector<uint8_t> out;
    putText(out, "BM");
    // The pixels start after 54 bytes: a 14 byte file header and a 40 byte info header. The same
    // 54 is written again below as the pixel offset.
    putU32(out, 54 + dataSize);
    putU32(out, 0);
    putU32(out, 54);
    putU32(out, 40);
    putU32(out, bitmap.width);
    // A positive height tells readers that the bottom row comes first, so it has to agree with the
    // downward loop over y below.
    putU32(out, bitmap.height);
    putU16(out, 1);
    putU16(out, 24);
    putU32(out, 0);
    putU32(out, dataSize);
    // Horizontal and vertical resolution in pixels per metre, about 72 dots per inch.
    putU32(out, 2835);
    putU32(out, 2835);
    putU32(out, 0);
    putU32(out, 0);
    for (int y = bitmap.height - 1; y >= 0; y--) {
        for (int x = 0; x < bitmap.width; x++) {
            const tColour &c = bitmap.pixels[y * bitmap.width + x];
            // BMP stores blue, green, red, the reverse of the order in tColour.
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        for (int pad = bitmap.width * 3; pad < rowBytes; pad++) {
            out.push_back(0);
        }
    }
    return writeFile(path, out);
}

constexpr int SAMPLE_RATE = 22050;

// Builds a canonical 44 byte header followed by the samples. The input has one channel, and each
// sample is written twice to fill the left and right channels.
bool writeWav(const std::string &path, const std::vector<int16_t> &mono) {
    // Two channels of two bytes make four bytes per input sample.
    uint32_t dataSize = mono.size() * 4;
    std::vector<uint8_t> out;
    putText(out, "RIFF");
    // The RIFF size leaves out its own 8 byte tag and length: 4 for "WAVE", 24 for the format
    // chunk and 8 for the data chunk's header give 36.
    putU32(out, 36 + dataSize);
    putText(out, "WAVE");
    putText(out, "fmt ");
    putU32(out, 16);
    // Format 1 is plain PCM, followed by the channel count. The byte rate, frame size and sample
    // width below must agree with it: 22050 * 4 = 88200 bytes a second.
    putU16(out, 1);
    putU16(out, 2);
    putU32(out, SAMPLE_RATE);
    putU32(out, SAMPLE_RATE * 4);
    putU16(out, 4);
    putU16(out, 16);
    putText(out, "data");
    putU32(out, dataSize);
    for (int16_t s : mono) {
        // The cast keeps the two's complement bits, so -1 is stored as FF FF.
        putU16(out, static_cast<uint16_t>(s));
        putU16(out, static_cast<uint16_t>(s));
    }
    return writeFile(path, out);
}

// ---------------------------------------------------------------- font

// 5 by 7 glyphs, rows separated by blanks, '#' set. Each sits in an 8 by 8
// cell with one blank column on its left.
struct tGlyph {
    char code;
    // Seven groups of five characters joined by single blanks, 41 in all, so the pixel at (row,
    // column) is character row * 6 + column.
    const char *rows;
};

// The order of the entries does not matter, because makeFont() places each glyph by its character
// code.
const tGlyph GLYPHS[] = {
    {' ', "..... ..... ..... ..... ..... ..... ....."}, {'!', "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.."},
    {'"', ".#.#. .#.#. .#.#. ..... ..... ..... ....."}, {'#', ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#."},
    {'$', "..#.. .#### #.#.. .###. ..#.# ####. ..#.."}, {'%', "##... ##..# ...#. ..#.. .#... #..## ...##"},
    {'&', ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#"}, {'\'', "..#.. ..#.. .#... ..... ..... ..... ....."},
    {'(', "...#. ..#.. .#... .#... .#... ..#.. ...#."}, {')', ".#... ..#.. ...#. ...#. ...#. ..#.. .#..."},
    {'*', "..... ..#.. #.#.# .###. #.#.# ..#.. ....."}, {'+', "..... ..#.. ..#.. ##### ..#.. ..#.. ....."},
    {',', "..... ..... ..... ..... .##.. ..#.. .#..."}, {'-', "..... ..... ..... ##### ..... ..... ....."},
    {'.', "..... ..... ..... ..... ..... .##.. .##.."}, {'/', "..... ....# ...#. ..#.. .#... #.... ....."},
    {'0', ".###. #...# #..## #.#.# ##..# #...# .###."}, {'1', "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'2', ".###. #...# ....# ...#. ..#.. .#... #####"}, {'3', "##### ...#. ..#.. ...#. ....# #...# .###."},
    {'4', "...#. ..##. .#.#. #..#. ##### ...#. ...#."}, {'5', "##### #.... ####. ....# ....# #...# .###."},
    {'6', "..##. .#... #.... ####. #...# #...# .###."}, {'7', "##### ....# ...#. ..#.. .#... .#... .#..."},
    {'8', ".###. #...# #...# .###. #...# #...# .###."}, {'9', ".###. #...# #...# .#### ....# ...#. .##.."},
    {':', "..... .##.. .##.. ..... .##.. .##.. ....."}, {';', "..... .##.. .##.. ..... .##.. ..#.. .#..."},
    {'<', "...#. ..#.. .#... #.... .#... ..#.. ...#."}, {'=', "..... ..... ##### ..... ##### ..... ....."},
    {'>', ".#... ..#.. ...#. ....# ...#. ..#.. .#..."}, {'?', ".###. #...# ....# ...#. ..#.. ..... ..#.."},
    {'@', ".###. #...# ....# .##.# #.#.# #.#.# .###."}, {'A', ".###. #...# #...# ##### #...# #...# #...#"},
    {'B', "####. #...# #...# ####. #...# #...# ####."}, {'C', ".###. #...# #.... #.... #.... #...# .###."},
    {'D', "####. #...# #...# #...# #...# #...# ####."}, {'E', "##### #.... #.... ####. #.... #.... #####"},
    {'F', "##### #.... #.... ####. #.... #.... #...."}, {'G', ".###. #...# #.... #.### #...# #...# .####"},
    {'H', "#...# #...# #...# ##### #...# #...# #...#"}, {'I', ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'J', "..### ...#. ...#. ...#. ...#. #..#. .##.."}, {'K', "#...# #..#. #.#.. ##... #.#.. #..#. #...#"},
    {'L', "#.... #.... #.... #.... #.... #.... #####"}, {'M', "#...# ##.## #.#.# #.#.# #...# #...# #...#"},
    {'N', "#...# #...# ##..# #.#.# #..## #...# #...#"}, {'O', ".###. #...# #...# #...# #...# #...# .###."},
    {'P', "####. #...# #...# ####. #.... #.... #...."}, {'Q', ".###. #...# #...# #...# #.#.# #..#. .##.#"},
    {'R', "####. #...# #...# ####. #.#.. #..#. #...#"}, {'S', ".#### #.... #.... .###. ....# ....# ####."},
    {'T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."}, {'U', "#...# #...# #...# #...# #...# #...# .###."},
    {'V', "#...# #...# #...# #...# #...# .#.#. ..#.."}, {'W', "#...# #...# #...# #.#.# #.#.# #.#.# .#.#."},
    {'X', "#...# #...# .#.#. ..#.. .#.#. #...# #...#"}, {'Y', "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.."},
    {'Z', "##### ....# ...#. ..#.. .#... #.... #####"}, {'[', ".###. .#... .#... .#... .#... .#... .###."},
    {'\\', "..... #.... .#... ..#.. ...#. ....# ....."}, {']', ".###. ...#. ...#. ...#. ...#. ...#. .###."},
    {'^', "..#.. .#.#. #...# ..... ..... ..... ....."}, {'_', "..... ..... ..... ..... ..... ..... #####"},
    {'`', ".#... ..#.. ...#. ..... ..... ..... ....."}, {'a', "..... ..... .###. ....# .#### #...# .####"},
    {'b', "#.... #.... #.##. ##..# #...# #...# ####."}, {'c', "..... ..... .###. #.... #.... #...# .###."},
    {'d', "....# ....# .##.# #..## #...# #...# .####"}, {'e', "..... ..... .###. #...# ##### #.... .###."},
    {'f', "..##. .#..# .#... ###.. .#... .#... .#..."}, {'g', "..... .#### #...# #...# .#### ....# .###."},
    {'h', "#.... #.... #.##. ##..# #...# #...# #...#"}, {'i', "..#.. ..... .##.. ..#.. ..#.. ..#.. .###."},
    {'j', "...#. ..... ..##. ...#. ...#. #..#. .##.."}, {'k', "#.... #.... #..#. #.#.. ##... #.#.. #..#."},
    {'l', ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###."}, {'m', "..... ..... ##.#. #.#.# #.#.# #...# #...#"},
    {'n', "..... ..... #.##. ##..# #...# #...# #...#"}, {'o', "..... ..... .###. #...# #...# #...# .###."},
    {'p', "..... ..... ####. #...# ####. #.... #...."}, {'q', "..... ..... .##.# #..## .#### ....# ....#"},
    {'r', "..... ..... #.##. ##..# #.... #.... #...."}, {'s', "..... ..... .###. #.... .###. ....# ####."},
    {'t', ".#... .#... ###.. .#... .#... .#..# ..##."}, {'u', "..... ..... #...# #...# #...# #..## .##.#"},
    {'v', "..... ..... #...# #...# #...# .#.#. ..#.."}, {'w', "..... ..... #...# #...# #.#.# #.#.# .#.#."},
    {'x', "..... ..... #...# .#.#. ..#.. .#.#. #...#"}, {'y', "..... ..... #...# #...# .#### ....# .###."},
    {'z', "..... ..... ##### ...#. ..#.. .#... #####"}, {'{', "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#."},
    {'|', "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."}, {'}', ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#..."},
    {'~', "..... ..... .#... #.#.# ...#. ..... ....."},
};

constexpr int CELL = 8;
constexpr int FONT_COLUMNS = 16;
constexpr int FONT_ROWS = 8; // codes 0 to 127

// Draws white glyphs on a black 128 by 64 bitmap. Cells of codes without a glyph stay black, so a
// character's cell can be computed from its code alone.
tBitmap makeFont() {
    tBitmap font{FONT_COLUMNS * CELL, FONT_ROWS * CELL, {}};
    font.pixels.assign(font.width * font.height, tColour{0, 0, 0});
    for (const tGlyph &glyph : GLYPHS) {
        int code = static_cast<unsigned char>(glyph.code);
        // 'A' is code 65, thus cell column 1 and cell row 4: its glyph starts at x = 1 * 8 + 1 = 9
        // and y = 4 * 8 = 32.
        int left = (code % FONT_COLUMNS) * CELL + 1;
        int top = (code / FONT_COLUMNS) * CELL;
        // Seven rows in a cell of eight leave the bottom row blank, which separates lines of text.
        for (int row = 0; row < 7; row++) {
            for (int column = 0; column < 5; column++) {
                if (glyph.rows[row * 6 + column] == '#') {
                    font.pixels[(top + row) * font.width + left + column] = {255, 255, 255};
                }
            }
        }
    }
    return font;
}

// ---------------------------------------------------------------- images

struct tPaletteEntry {
    char key;
    tColour colour;
};

// '.' is the background: black in the BMP files and transparent in the sheet's PNG.
const tPaletteEntry PALETTE[] = {
    {'.', {0, 0, 0}},       {'w', {255, 255, 255}}, {'c', {64, 224, 255}}, {'b', {32, 96, 255}},
    {'r', {255, 48, 48}},   {'o', {255, 160, 32}},  {'y', {255, 240, 64}}, {'g', {64, 255, 96}},
    {'d', {24, 140, 48}},   {'p', {220, 80, 255}},
};

// A key that is not in the palette gives black, the same as '.', without a message.
tColour paletteColour(char key) {
    for (const tPaletteEntry &entry : PALETTE) {
        if (entry.key == key) {
            return entry.colour;
        }
    }
    return {0, 0, 0};
}

// The first row sets the width, so there must be at least one row and no other may be shorter;
// characters beyond that width are ignored.
tBitmap makeImage(const std::vector<const char *> &rows) {
    tBitmap image{static_cast<int>(std::strlen(rows[0])), static_cast<int>(rows.size()), {}};
    for (const char *row : rows) {
        for (int x = 0; x < image.width; x++) {
            image.pixels.push_back(paletteColour(row[x]));
        }
    }
    return image;
}

const std::vector<const char *> PLAYER = {
    ".......ww.......", ".......cc.......", "......cccc......", "......cwwc......", ".....ccwwcc.....",
    ".....cccccc.....", "....bccccccb....", "...bbccccccbb...", "..bbbccccccbbb..", ".bbbbccccccbbbb.",
    "bbbbbbccccbbbbbb", "bb.bbbbbbbbbb.bb", "b...bbbbbbbb...b", ".....rr..rr.....", ".....oo..oo.....",
    "......y..y......",
};

// Both enemies are 16 by 12, with blank rows at the bottom making up the height, so one can
// replace the other without a change of size.
const std::vector<const char *> ENEMY_A = {
    "...g........g...", "....g......g....", "...gggggggggg...", "..ggdggggggdgg..", ".gggwwggggwwggg.",
    ".gggwdggggdwggg.", "gggggggggggggggg", "g.gggggggggggg.g", "g.g..........g.g", "...gg......gg...",
    "................", "................",
};

const std::vector<const char *> ENEMY_B = {
    "...g........g...", "g...g......g...g", "g..gggggggggg..g", "g.ggdggggggdgg.g", "ggggwwggggwwgggg",
    ".gggwdggggdwggg.", ".gggggggggggggg.", "..gggggggggggg..", "...g........g...", "..g..........g..",
    ".g............g.", "................",
};

const std::vector<const char *> COIN = {
    "...yyyy...", ".yyooooyy.", ".yoyyyyoy.", "yoyywyyyoy", "yoywyyyyoy",
    "yoyyyyyyoy", "yoyyyyyyoy", ".yoyyyyoy.", ".yyooooyy.", "...yyyy...",
};

// ---------------------------------------------------------------- sounds

// Deterministic noise, so the files are reproducible.
uint32_t noiseState = 12345;
// Steps a linear congruential generator and returns a value from -16384 to 16383. The state is
// shared by all calls, so an extra call anywhere changes the noise produced after it.
int noise() {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; a signed overflow
    // would be undefined.
    noiseState = noiseState * 1103515245u + 12345u;
    // Takes bits 16 to 30, since the low bits of such a generator repeat after short periods.
    return static_cast<int>((noiseState >> 16) & 0x7FFF) - 16384;
}

// A square wave sliding from one frequency to another with a linear fade-out.
std::vector<int16_t> sweep(double seconds, double fromHz, double toHz, double volume) {
    // The fraction of a sample is dropped: 0.09 s gives 1984.5, thus 1984 samples.
    int count = static_cast<int>(seconds * SAMPLE_RATE);
    std::vector<int16_t> samples(count);
    double phase = 0;
    for (int i = 0; i < count; i++) {
        double t = static_cast<double>(i) / count;
        // The phase counts cycles and is summed sample by sample, so the wave stays continuous
        // while the frequency slides. Multiplying the current frequency by the elapsed time would
        // give a different pitch curve.
        phase += (fromHz + (toHz - fromHz) * t) / SAMPLE_RATE;
        double square = std::fmod(phase, 1.0) < 0.5 ? 1.0 : -1.0;
        // With a volume of at most 1 the product fits 16 bits. At 0.25 the first sample is 8191,
        // and the level then falls evenly towards zero.
        samples[i] = static_cast<int16_t>(square * volume * 32767 * (1.0 - t));
    }
    return samples;
}

// Noise with a fade-out that follows the square of the remaining time, so half-way through only a
// quarter of the level is left.
std::vector<int16_t> explosion(double seconds) {
    int count = static_cast<int>(seconds * SAMPLE_RATE);
    std::vector<int16_t> samples(count);
    int held = 0;
    for (int i = 0; i < count; i++) {
        double t = static_cast<double>(i) / count;
        // Each random value is held for four samples, which lowers the noise's effective rate to
        // about 5500 values a second and makes it sound deeper.
        if (i % 4 == 0) {
            held = noise();
        }
        // The largest magnitude is 16384 * 1.6, about 26214, which leaves room below the 16-bit
        // limit of 32767.
        samples[i] = static_cast<int16_t>(held * 1.6 * (1.0 - t) * (1.0 - t));
    }
    return samples;
}

// The first argument is taken by value, so the appending works on a copy and the caller's samples
// stay as they were.
std::vector<int16_t> concat(std::vector<int16_t> a, const std::vector<int16_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------- sprite sheet

const std::vector<const char *> BLAST_A = {
    "....o..o....", "..o..yy..o..", "...oyyyyo...", ".oyywwwwyyo.", "..ywwwwwwy..", "o.ywwwwwwy.o",
    "o.ywwwwwwy.o", "..ywwwwwwy..", ".oyywwwwyyo.", "...oyyyyo...", "..o..yy..o..", "....o..o....",
};

const std::vector<const char *> BLAST_B = {
    "r....o.....r", "..r.....o...", "....o..r....", ".o..........", "...r....o..r", "o...........",
    "...........o", "r..o....r...", "..........o.", "....r..o....", "...o.....r..", "r.....o....r",
};

const std::vector<const char *> HEART = {
    ".rr.rr.", "rrrrrrr", "rrrwrrr", ".rrrrr.", "..rrr..", "...r...",
};

const std::vector<const char *> SHOT = {"cc", "ww", "ww", "cc", "bb", "bb"};

// The sheet's frames, each at the left of its 16 by 16 cell along one row;
// black ('.') is transparent.
const std::vector<const char *> *const SHEET_FRAMES[] = {&PLAYER, &ENEMY_A, &ENEMY_B, &COIN,
                                                         &BLAST_A, &BLAST_B, &HEART, &SHOT};

// A PNG through SDL_image in which black is transparent and every other
// colour opaque.
bool writePng(const std::string &path, const tBitmap &bitmap) {
    // RGBA32 means the bytes lie in the order R, G, B, A on any machine, and each pixel fills
    // exactly one Uint32.
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, bitmap.width, bitmap.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        std::fprintf(stderr, "cannot make %s: %s\n", path.c_str(), SDL_GetError());
        return false;
    }
    for (int y = 0; y < bitmap.height; y++) {
        // The pitch is in bytes and may include padding, so the row start comes from it and not
        // from the width; dividing by 4 turns it into Uint32 steps.
        Uint32 *row = static_cast<Uint32 *>(surface->pixels) + y * (surface->pitch / 4);
        for (int x = 0; x < bitmap.width; x++) {
            const tColour &c = bitmap.pixels[y * bitmap.width + x];
            bool clear = c.r == 0 && c.g == 0 && c.b == 0;
            row[x] = SDL_MapRGBA(surface->format, c.r, c.g, c.b, clear ? 0 : 255);
        }
    }
    // A failed save only sets the result, so the surface is still freed below.
    bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    if (ok) {
        std::printf("wrote %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), IMG_GetError());
    }
    SDL_FreeSurface(surface);
    return ok;
}

// Copies the frames side by side into one row, giving a sheet of 8 * 16 = 128 by 16 pixels. What a
// smaller frame leaves uncovered stays black, which writePng() makes transparent.
tBitmap makeSheet() {
    // Counted from the table, so a new frame widens the sheet. Adding it at the end keeps the
    // positions of the existing ones.
    constexpr int frames = sizeof(SHEET_FRAMES) / sizeof(SHEET_FRAMES[0]);
    tBitmap sheet{frames * 16, 16, {}};
    sheet.pixels.assign(sheet.width * sheet.height, tColour{0, 0, 0});
    for (int frame = 0; frame < frames; frame++) {
        // A frame may be at most 16 by 16: a wider one would run into the next cell, and a taller
        // one past the end of the pixels.
        const std::vector<const char *> &rows = *SHEET_FRAMES[frame];
        for (size_t y = 0; y < rows.size(); y++) {
            for (size_t x = 0; rows[y][x] != '\0'; x++) {
                // The coin is frame 3, so its left edge lands at x = 48.
                sheet.pixels[y * sheet.width + frame * 16 + x] = paletteColour(rows[y][x]);
            }
        }
    }
    return sheet;
}

// ---------------------------------------------------------------- music

constexpr int MUSIC_RATE = 22050;

// One note of a voice: the semitone above A 220 Hz (or REST) and its length in sixteenths.
constexpr int REST = -100;

// Equal temperament, where twelve semitones double the frequency: 0 gives 220 Hz, 12 gives 440 Hz
// and -4 about 174.6 Hz.
double noteHz(int semitone) { return 220.0 * std::pow(2.0, semitone / 12.0); }

// Adds a voice playing the notes from `start` seconds on: a soft square
// (a sine through tanh) with a short attack and an exponential decay.
void addVoice(std::vector<float> &out, const std::vector<int> &notes, double sixteenth, double volume,
              double octave) {
    int position = 0;
    for (int note : notes) {
        // A sixteenth of 0.125 s is 2756.25 samples, cut to 2756. Over 64 steps this adds up to
        // 176384, so the last 16 of music()'s 176400 samples stay silent.
        int length = static_cast<int>(sixteenth * MUSIC_RATE);
        if (note != REST) {
            double hz = noteHz(note) * octave;
            // The second condition ends a note at the end of the buffer, so a list of notes that
            // is too long is cut off instead of writing past it.
            for (int i = 0; i < length && position + i < static_cast<int>(out.size()); i++) {
                // Time restarts at each note, so its sine begins at zero.
                double t = static_cast<double>(i) / MUSIC_RATE;
                // The attack rises to full level in 1/200 s, about 110 samples, which avoids a
                // click at the start. The decay has reached about 0.47 at the end of a 0.125 s
                // note.
                double envelope = std::min(1.0, t * 200.0) * std::exp(-t * 6.0);
                // The tanh flattens the peaks of the sine; dividing by tanh(3) brings them back to
                // exactly 1.
                double wave = std::tanh(3.0 * std::sin(2.0 * M_PI * hz * t)) / std::tanh(3.0);
                // Adds to what is there, so voices mix in any order. Nothing clips here: the
                // volumes used by music() sum to 0.42, well within the range of -1 to 1.
                out[position + i] += static_cast<float>(wave * envelope * volume);
            }
        }
        // Rests advance the position as well, which keeps the voices in step.
        position += length;
    }
}

// Four bars at 120 beats a minute over A minor, F, C and G, bass in eighths
// and an arpeggio in sixteenths: eight seconds that loop without a seam.
std::vector<float> music() {
    const double sixteenth = 0.125;
    std::vector<float> out(static_cast<size_t>(64 * sixteenth * MUSIC_RATE), 0.0f);
    const int roots[4] = {0, -4, 3, -2};           // A, F, C, G
    // Semitones above each bar's root. Only the first chord has the minor third of 3; the others
    // have the major third of 4.
    const int chords[4][3] = {{0, 3, 7}, {0, 4, 7}, {0, 4, 7}, {0, 4, 7}};
    std::vector<int> bass;
    std::vector<int> arpeggio;
    for (int bar = 0; bar < 4; bar++) {
        for (int eighth = 0; eighth < 8; eighth++) {
            // Alternates the root with the note an octave above. The bass is added with a factor
            // of 0.5, so the first bar switches between 110 and 220 Hz.
            bass.push_back(roots[bar] + (eighth % 2 == 1 ? 12 : 0));
            // The rest fills the second half of the eighth. Both voices thus hold 16 entries a bar
            // and 64 in all, matching the buffer's length.
            bass.push_back(REST);
        }
        const int order[4] = {0, 1, 2, 1};
        for (int step = 0; step < 16; step++) {
            // The last step of each half bar is silent. The first bar begins 12, 15, 19, 15, 12,
            // 15, 19, REST, with 12 being 440 Hz.
            arpeggio.push_back(step % 8 == 7 ? REST : roots[bar] + chords[bar][order[step % 4]] + 12);
        }
    }
    addVoice(out, bass, sixteenth, 0.30, 0.5);
    addVoice(out, arpeggio, sixteenth, 0.12, 1.0);
    return out;
}

// Mono Ogg Vorbis at a fixed stream serial number, so the bytes repeat.
bool writeOgg(const std::string &path, const std::vector<float> &samples) {
    vorbis_info info;
    vorbis_info_init(&info);
    // Variable bit rate at quality 0.2 for one channel. On failure only the info has been set up,
    // so it is all there is to clear.
    if (vorbis_encode_init_vbr(&info, 1, MUSIC_RATE, 0.2f) != 0) {
        std::fprintf(stderr, "cannot set up the Vorbis encoder\n");
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "Star Patrol");
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    std::vector<uint8_t> out;
    ogg_page page;
    // Copies the current page at once, because its header and body point into memory of the stream
    // that later calls reuse.
    auto appendPage = [&out, &page] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    // A Vorbis stream must open with these three packets in this order: identification, comment
    // and codebooks.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Flushing, unlike ogg_stream_pageout, forces out pages that are not full. Vorbis needs this
    // so that the audio starts on a page of its own.
    while (ogg_stream_flush(&stream, &page) != 0) {
        appendPage();
    }

    constexpr size_t CHUNK = 1024;
    for (size_t done = 0;; done += CHUNK) {
        // The inner min keeps the unsigned subtraction from wrapping once `done` has passed the
        // end. With 176400 samples, 172 full chunks are followed by one of 272 and then by 0.
        size_t count = std::min(CHUNK, samples.size() - std::min(done, samples.size()));
        if (count > 0) {
            float **buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            std::memcpy(buffer[0], samples.data() + done, count * sizeof(float));
        }
        // A count of 0 marks the end of the stream.
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        // The encoder gathers samples into blocks of its own size, so a chunk may yield no block
        // or several.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is passed because the bitrate manager takes the block and hands out the
            // finished packets in the loop below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage();
                }
            }
        }
        // Leaves only after the loop above has drained the blocks that the end mark released;
        // stopping earlier would lose the end of the music.
        if (count == 0) {
            break;
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) {
        appendPage();
    }
    // Torn down in reverse order of set-up: the block and the encoder state refer to the info, so
    // that goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return writeFile(path, out);
}

} // namespace

// Expects exactly one argument, an existing folder. Exits with 1 on wrong usage or when at least
// one asset could not be written.
int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets <output directory>\n");
        return 1;
    }
    std::string dir = std::string(argv[1]) + "/";
    bool ok = writeBmp(dir + "font.bmp", makeFont());
    // The writer stands to the left of `&& ok`, so each remaining asset is still attempted after a
    // failure; with the operands swapped the first failure would skip the rest.
    ok = writeBmp(dir + "player.bmp", makeImage(PLAYER)) && ok;
    ok = writeBmp(dir + "enemy_a.bmp", makeImage(ENEMY_A)) && ok;
    ok = writeBmp(dir + "enemy_b.bmp", makeImage(ENEMY_B)) && ok;
    ok = writeBmp(dir + "coin.bmp", makeImage(COIN)) && ok;
    ok = writeWav(dir + "shoot.wav", sweep(0.09, 1400, 500, 0.25)) && ok;
    // The only sound that draws on noise(), so reordering the other assets does not change its
    // bytes.
    ok = writeWav(dir + "explode.wav", explosion(0.35)) && ok;
    // Two steady notes in a row, 990 Hz for 0.06 s and then 1320 Hz for 0.12 s, each with its own
    // fade-out.
    ok = writeWav(dir + "coin.wav", concat(sweep(0.06, 990, 990, 0.2), sweep(0.12, 1320, 1320, 0.2))) && ok;
    ok = writeWav(dir + "hurt.wav", sweep(0.45, 400, 80, 0.35)) && ok;
    ok = writePng(dir + "font.png", makeFont()) && ok;
    ok = writePng(dir + "sheet.png", makeSheet()) && ok;
    ok = writeOgg(dir + "music.ogg", music()) && ok;
    return ok ? 0 : 1;
}
