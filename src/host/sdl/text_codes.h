#pragma once
// The PC character set (code page 437) against Unicode, for the text screen written to a
// terminal and for the output of an external program shown on the text screen.

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace vostrakane::host::sdl {

char32_t unicodeForPc(uint8_t character);
// The PC character for a code point; '?' when the set has none.
uint8_t pcForUnicode(char32_t codePoint);
void appendUtf8(std::string& out, char32_t codePoint);
// The code points of UTF-8 text (NUL-terminated); malformed bytes are skipped.
std::vector<char32_t> decodeUtf8(const char* text);

// The text the screen shows now, as UTF-8 lines without trailing blanks, the blank lines
// above and below the text left out: the text cells in text mode, in the graphics modes
// the characters last printed (the text shadow).
std::vector<std::string> screenText(const machine::Machine& machine, const std::vector<std::string>& textShadow);

}  // namespace vostrakane::host::sdl
