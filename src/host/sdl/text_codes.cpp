/*
 * Converts between PC character codes, Unicode and UTF-8, and gathers the text on the screen.
 * unicodeForPc is the base: the reverse table is built from it, so the two directions cannot drift
 * apart. screenText sends each cell through unicodeForPc and appendUtf8; decodeUtf8 goes the other
 * way, to code points that pcForUnicode can take.
 */
#include "host/sdl/text_codes.h"

#include <array>
#include <unordered_map>

namespace vostrakane::host::sdl {

namespace {

// 0x00..0x1F and 0x7F..0xFF as the PC shows them.
constexpr char16_t kLow[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
                               0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
                               0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// 129 entries, because the table starts at 0x7F and not 0x80: code 0x80 is kHigh[1].
constexpr char16_t kHigh[129] = {
    0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF,
    0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1,
    0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593,
    0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5,
    0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264,
    0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Built once, on the first call. The loop runs downwards so that the lowest code would win a
// shared character. Code 0 is left out because kLow shows it as a blank, and coming last it would
// take the blank away from 0x20.
const std::unordered_map<char32_t, uint8_t>& reverseTable() {
  static const auto table = [] {
    std::unordered_map<char32_t, uint8_t> t;
    for (int c = 255; c >= 1; --c) t[unicodeForPc(static_cast<uint8_t>(c))] = static_cast<uint8_t>(c);
    t[U' '] = ' ';
    return t;
  }();
  return table;
}

}  // namespace

char32_t unicodeForPc(uint8_t c) {
  if (c < 0x20) return kLow[c];
  if (c < 0x7F) return c;
  return kHigh[c - 0x7F];
}

// The codes below 0x20 are reached through their symbols: U+263A gives 1, but a line feed is not
// in the table and gives '?'.
uint8_t pcForUnicode(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<uint8_t>(codePoint);
  const auto& table = reverseTable();
  const auto it = table.find(codePoint);
  return it == table.end() ? '?' : it->second;
}

// The lead byte tells the length and each further byte carries six bits: 0x2502 becomes E2 94 82.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Blank rows are dropped at the top and bottom but kept in between, so a line's index need not be
// its screen row. Outside text mode the characters come from `textShadow`.
std::vector<std::string> screenText(const machine::Machine& machine, const std::vector<std::string>& textShadow) {
  constexpr int kRows = machine::DisplayAdapter::kTextRows;
  constexpr int kColumns = machine::DisplayAdapter::kTextColumns;
  std::vector<std::string> lines;
  for (int row = 0; row < kRows; ++row) {
    std::array<uint8_t, kColumns> cells{};
    for (int column = 0; column < kColumns; ++column) {
      if (machine.display.mode() == machine::VideoMode::Text) {
        cells[column] = static_cast<uint8_t>(machine.display.textCell(row, column) & 0xFF);
      } else {
        // The shadow may have fewer or shorter rows than the screen; what it lacks reads as
        // blanks.
        const bool known =
            row < static_cast<int>(textShadow.size()) && column < static_cast<int>(textShadow[row].size());
        cells[column] = known ? static_cast<uint8_t>(textShadow[row][column]) : ' ';
      }
    }
    // Only the right end is trimmed; leading blanks stay, so that a character keeps its column.
    int end = kColumns;
    // A blank, a NUL and a non-breaking blank all show as nothing.
    while (end > 0 && (cells[end - 1] == ' ' || cells[end - 1] == 0 || cells[end - 1] == 0xFF)) --end;
    std::string line;
    for (int column = 0; column < end; ++column) appendUtf8(line, unicodeForPc(cells[column]));
    lines.push_back(std::move(line));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // When every row was blank, `lines` is already empty here and the erase removes nothing.
  size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  return lines;
}

// `text` must end in a NUL. The lead byte gives the first bits and the number of bytes to follow;
// E2 94 82 goes from 2 to 0x94 to 0x2502.
std::vector<char32_t> decodeUtf8(const char* text) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    char32_t c = *p;
    int extra = 0;
    if (c >= 0xF0) {
      c &= 0x07;
      extra = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      extra = 1;
    } else if (c >= 0x80) {
      // A continuation byte with no lead before it is skipped.
      ++p;
      continue;
    }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      // The closing NUL fails this test too, so a sequence cut short cannot run past the end. The
      // byte that fails is not consumed and starts the next character: C3 41 gives just 'A'.
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (*p & 0x3F);
      ++p;
    }
    if (ok) out.push_back(c);
  }
  return out;
}

}  // namespace vostrakane::host::sdl
