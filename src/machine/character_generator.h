#pragma once
// The adapter's character generator: the 8x14 set (EGA graphics text) and the 8x16 set
// (text mode), 256 characters each in the PC's code page 437 order. One byte per row,
// bit 7 the leftmost pixel. The tables are made at build time from the console fonts.

#include <cstdint>

namespace vostrakane::machine {

const uint8_t* glyph8x14(uint8_t character);
const uint8_t* glyph8x16(uint8_t character);

}  // namespace vostrakane::machine
