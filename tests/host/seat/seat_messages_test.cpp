// The join code and the page's messages, read as the protocol fixes them.
#include "host/seat/seat_messages.h"

#include <gtest/gtest.h>

#include <set>

#include "host/seat/join_code.h"

namespace vostrakane::host::seat {
namespace {

// The set swallows duplicates, so eight entries at the end mean that no two calls gave the same
// code.
TEST(SeatJoinCode, IsThirtyTwoLowercaseHexDigitsAndFreshEachTime) {
  std::set<std::string> codes;
  for (int i = 0; i < 8; ++i) {
    const std::string code = makeJoinCode();
    EXPECT_EQ(code.size(), 32u);
    EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), std::string::npos) << code;
    codes.insert(code);
  }
  EXPECT_EQ(codes.size(), 8u);
}

// The offers differ from the code in one respect each: a digit at either end, the case, or the
// length by one. A comparison that stops early or ignores case would fail here.
TEST(SeatJoinCode, MatchesOnlyTheExactCode) {
  const std::string code = "0123456789abcdef0123456789abcdef";
  const struct {
    std::string offered;
    bool matches;
  } cases[] = {
      {code, true},
      {"1123456789abcdef0123456789abcdef", false},  // first character
      {"0123456789abcdef0123456789abcdee", false},  // last character
      {"0123456789ABCDEF0123456789ABCDEF", false},  // case
      {code.substr(0, 31), false},
      {code + "0", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(joinCodeMatches(code, c.offered), c.matches) << c.offered;
  EXPECT_FALSE(joinCodeMatches("", "")) << "no code lets nobody in";
}

// Checks both directions: bytes that can be read must give the expected input, and writing that
// input must give the same bytes again.
TEST(SeatMessages, PageMessagesAreReadOnlyAtTheirExactSize) {
  SeatInput key;
  key.usage = 0x5A;  // number-pad 2
  key.down = true;
  key.numLock = true;
  SeatInput pointer;
  pointer.kind = SeatInput::Kind::Pointer;
  pointer.x = -3;
  pointer.y = 349;
  pointer.buttons = 1;
  // The pointer's coordinates are signed 16-bit values, low byte first: FD FF is -3, and 5D 01 is
  // 0x015D, or 349. In the key message the second byte is 1 for a press, and the 2 further down is
  // refused.
  const struct {
    std::vector<uint8_t> bytes;
    std::optional<SeatInput> read;
  } cases[] = {
      {{0x10, 1, 0x5A, 0, 1}, key},
      {{0x11, 0xFD, 0xFF, 0x5D, 0x01, 1}, pointer},
      {{0x10, 1, 0x5A, 0}, std::nullopt},              // short
      {{0x10, 1, 0x5A, 0, 1, 0}, std::nullopt},        // long
      {{0x10, 2, 0x5A, 0, 1}, std::nullopt},           // neither press nor release
      {{0x11, 0, 0, 0, 0}, std::nullopt},              // short pointer
      {{0x12, 0, 0, 0, 0}, std::nullopt},              // unknown kind
      {{0x01, 0x80, 0x02, 0x5E, 0x01}, std::nullopt},  // a server message
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsePageMessage(c.bytes), c.read) << "message of " << c.bytes.size() << " bytes";
    if (c.read) {
      EXPECT_EQ(pageMessage(*c.read), c.bytes);
    }
  }
}

// 640 is 0x0280 and so travels as 80 02, and 350 is 0x015E, sent as 5E 01. The seat message puts
// the length of its text, here 2, before the characters.
TEST(SeatMessages, ServerMessagesAreLittleEndianWithTheirKindFirst) {
  EXPECT_EQ(modeMessage(640, 350), (std::vector<uint8_t>{0x01, 0x80, 0x02, 0x5E, 0x01}));
  EXPECT_EQ(pointerMessage(-1, 2, true), (std::vector<uint8_t>{0x04, 0xFF, 0xFF, 2, 0, 1}));
  EXPECT_EQ(frameMessage(0x01020304), (std::vector<uint8_t>{0x07, 4, 3, 2, 1}));
  EXPECT_EQ(seatMessage(SeatState::Veiled, "P1"), (std::vector<uint8_t>{0x05, 2, 'P', '1'}));
  const std::vector<Rgb> grey(256, Rgb{7, 8, 9});
  const std::vector<uint8_t> palette = paletteMessage(grey);
  // Two leading bytes, then three for each of the 256 colours. The count has a single byte, in
  // which 256 does not fit.
  EXPECT_EQ(palette.size(), 2u + 768u);
  EXPECT_EQ(palette[1], 0) << "256 colours are counted as 0";
  EXPECT_EQ(audioMessage(5, std::vector<uint8_t>{0xAA}), (std::vector<uint8_t>{0x06, 5, 0, 0, 0, 0xAA}));
}

}  // namespace
}  // namespace vostrakane::host::seat
