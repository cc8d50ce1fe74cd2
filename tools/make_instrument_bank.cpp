// make_instrument_bank TABLE BANK
//
// Makes the instrument bank of the FM effects from its readable table (see
// data/instruments.txt): "SL10", a 16-bit count, then per patch its 15 register/value
// pairs and a 20-byte name. The table's rules are checked: 15 writes a patch, the first a
// key-off and the last a key-on of the same channel, every patch on a channel of its own.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compiles a text table of register writes into a binary bank. readTable collects the patches line
// by line and checks their structure only after the last line, since a patch has no end mark of
// its own; main then writes them out in table order. The bank stores no write count or name
// length, so the checks on 15 writes and 20 name bytes are what keep each record at 50 bytes.
struct Patch {
  std::string name;
  std::vector<std::pair<uint8_t, uint8_t>> writes;
};

bool fail(const std::string& table, int line, const std::string& what) {
  std::fprintf(stderr, "make_instrument_bank: %s:%d: %s\n", table.c_str(), line, what.c_str());
  return false;
}

// Takes exactly two digits of either case, with no prefix: "b0" gives 11 * 16 + 0 = 176. `out` is
// left alone on failure.
bool readHex(const std::string& text, uint8_t& out) {
  if (text.size() != 2) return false;
  unsigned value = 0;
  for (const char c : text) {
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<unsigned>(c - 'a' + 10);
    } else {
      return false;
    }
  }
  out = static_cast<uint8_t>(value);
  return true;
}

bool readTable(const std::string& table, std::vector<Patch>& patches) {
  std::ifstream in(table);
  if (!in) return fail(table, 0, "cannot read");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Lets a table with CRLF line ends read the same as one with LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "patch") {
      int n = 0;
      words >> n;
      std::string name;
      // The name is the rest of the line, so it may contain spaces.
      std::getline(words >> std::ws, name);
      // A missing or unreadable number leaves n at 0, which fails here too.
      if (n != static_cast<int>(patches.size()) + 1) return fail(table, number, "patches are numbered 1, 2, 3, ...");
      if (name.size() > 20) return fail(table, number, "a name has at most 20 characters");
      patches.push_back(Patch{name, {}});
      continue;
    }
    std::string second;
    // Whatever follows the second word is ignored, which leaves room for a comment.
    words >> second;
    uint8_t reg = 0;
    uint8_t value = 0;
    if (patches.empty() || !readHex(first, reg) || !readHex(second, value)) {
      return fail(table, number, "expected \"patch N NAME\" or \"RR VV comment\"");
    }
    patches.back().writes.emplace_back(reg, value);
  }
  if (patches.empty()) return fail(table, number, "no patches");
  std::set<int> channels;
  for (size_t i = 0; i < patches.size(); ++i) {
    const auto& w = patches[i].writes;
    const std::string which = "patch " + std::to_string(i + 1) + ": ";
    // Must come first: the checks below call front() and back(), which need a non-empty list.
    if (w.size() != 15) return fail(table, 0, which + "needs exactly 15 writes");
    const uint8_t key = w.front().first;
    // Registers B0 to B8 belong to channels 0 to 8, and bit 0x20 is the key-on flag.
    if (key < 0xB0 || key > 0xB8 || (w.front().second & 0x20) != 0) {
      return fail(table, 0, which + "the first write keys its channel off");
    }
    if (w.back().first != key || (w.back().second & 0x20) == 0) {
      return fail(table, 0, which + "the last write keys the same channel on");
    }
    // insert reports false for a channel already taken. With nine channels, a table that passes
    // has at most nine patches.
    if (!channels.insert(key - 0xB0).second) return fail(table, 0, which + "needs a channel of its own");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_instrument_bank TABLE BANK\n");
    return 2;
  }
  std::vector<Patch> patches;
  if (!readTable(argv[1], patches)) return 1;
  std::string bytes = "SL10";
  // The count goes low byte first.
  bytes.push_back(static_cast<char>(patches.size() & 0xFF));
  bytes.push_back(static_cast<char>(patches.size() >> 8));
  for (const Patch& p : patches) {
    for (const auto& [reg, value] : p.writes) {
      bytes.push_back(static_cast<char>(reg));
      bytes.push_back(static_cast<char>(value));
    }
    std::string name = p.name;
    // Pads with zero bytes; a name of exactly 20 characters fills the field and has no terminator.
    name.resize(20, '\0');
    bytes += name;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_instrument_bank: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
