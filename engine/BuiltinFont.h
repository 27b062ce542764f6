// The host's own 5 by 8 font for printable ASCII, compiled into the program
// so that error messages show in the window without any asset file.
#pragma once

#include <cstdint>

constexpr int BUILTIN_GLYPH_WIDTH = 5;
constexpr int BUILTIN_GLYPH_HEIGHT = 8;
constexpr char BUILTIN_FIRST_CHAR = ' ';
constexpr char BUILTIN_LAST_CHAR = '~';

// The eight rows of a character's glyph, bit 4 the leftmost pixel; a
// character outside ' ' to '~' gets the glyph of '?'.
const uint8_t *builtinGlyph(char c);
