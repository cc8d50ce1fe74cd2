// The window's keys as the machine receives them: scan code set 1, the shift flags and
// locks from the host, the characters of a US keyboard, and the host's own keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/sdl/keymap.h"
#include "platform/keys.h"
#include "sdl_test_support.h"
#include "support/folders.h"

namespace vostrakane::testing {
namespace {

using host::sdl::PcKey;
using host::sdl::pcKeyFor;
using machine::Keyboard;

// A number pad key and its grey twin share one scan code and differ only in `extended`: KP_8 and
// Up are both 0x48, without and with the prefix. Dropping the flag from the comparison would let
// the two be mixed up unnoticed.
TEST(ScanCodes, MapToSetOneWithThePrefixOnlyForTheExtendedKeys) {
  struct Case {
    SDL_Scancode code;
    PcKey key;
  };
  // `extended` stands apart from the code, so `scan` never includes the 0xE0 byte itself.
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01, false}},
      {SDL_SCANCODE_1, {0x02, false}},
      {SDL_SCANCODE_0, {0x0B, false}},
      {SDL_SCANCODE_Q, {0x10, false}},
      {SDL_SCANCODE_A, {0x1E, false}},
      {SDL_SCANCODE_Z, {0x2C, false}},
      {SDL_SCANCODE_M, {0x32, false}},
      {SDL_SCANCODE_RETURN, {0x1C, false}},
      {SDL_SCANCODE_SPACE, {0x39, false}},
      {SDL_SCANCODE_BACKSPACE, {0x0E, false}},
      {SDL_SCANCODE_TAB, {0x0F, false}},
      {SDL_SCANCODE_F1, {0x3B, false}},
      {SDL_SCANCODE_F10, {0x44, false}},
      {SDL_SCANCODE_F11, {0x57, false}},
      {SDL_SCANCODE_F12, {0x58, false}},
      {SDL_SCANCODE_LSHIFT, {0x2A, false}},
      {SDL_SCANCODE_RSHIFT, {0x36, false}},
      {SDL_SCANCODE_LCTRL, {0x1D, false}},
      {SDL_SCANCODE_LALT, {0x38, false}},
      {SDL_SCANCODE_CAPSLOCK, {0x3A, false}},
      {SDL_SCANCODE_NUMLOCKCLEAR, {0x45, false}},
      // The number pad: no prefix.
      {SDL_SCANCODE_KP_8, {0x48, false}},
      {SDL_SCANCODE_KP_2, {0x50, false}},
      {SDL_SCANCODE_KP_4, {0x4B, false}},
      {SDL_SCANCODE_KP_6, {0x4D, false}},
      {SDL_SCANCODE_KP_7, {0x47, false}},
      {SDL_SCANCODE_KP_0, {0x52, false}},
      {SDL_SCANCODE_KP_PERIOD, {0x53, false}},
      {SDL_SCANCODE_KP_MINUS, {0x4A, false}},
      {SDL_SCANCODE_KP_PLUS, {0x4E, false}},
      {SDL_SCANCODE_KP_MULTIPLY, {0x37, false}},
      // The extended keys: 0xE0 first.
      {SDL_SCANCODE_UP, {0x48, true}},
      {SDL_SCANCODE_DOWN, {0x50, true}},
      {SDL_SCANCODE_LEFT, {0x4B, true}},
      {SDL_SCANCODE_RIGHT, {0x4D, true}},
      {SDL_SCANCODE_KP_ENTER, {0x1C, true}},
      {SDL_SCANCODE_KP_DIVIDE, {0x35, true}},
      {SDL_SCANCODE_RCTRL, {0x1D, true}},
      {SDL_SCANCODE_RALT, {0x38, true}},
      {SDL_SCANCODE_HOME, {0x47, true}},
      {SDL_SCANCODE_END, {0x4F, true}},
      {SDL_SCANCODE_PAGEUP, {0x49, true}},
      {SDL_SCANCODE_PAGEDOWN, {0x51, true}},
      {SDL_SCANCODE_INSERT, {0x52, true}},
      {SDL_SCANCODE_DELETE, {0x53, true}},
  };
  for (const Case& c : cases) {
    const auto key = pcKeyFor(c.code);
    // Stops the test before the empty optional is read in the next lines.
    ASSERT_TRUE(key.has_value()) << SDL_GetScancodeName(c.code);
    EXPECT_EQ(key->scan, c.key.scan) << SDL_GetScancodeName(c.code);
    EXPECT_EQ(key->extended, c.key.extended) << SDL_GetScancodeName(c.code);
  }
  // A key without a counterpart gives an empty optional, not a zero code. The window uses this one
  // itself, for pictures.
  EXPECT_FALSE(pcKeyFor(SDL_SCANCODE_PRINTSCREEN).has_value());
}

// With the second argument true the four arrows lose the prefix and become the pad's own keys: Up
// goes from 0x48 extended to plain 0x48. Home shares its code with KP_7 in the same way but keeps
// its prefix.
TEST(ScanCodes, ArrowsAsKeypadSendTheNumberPadArrows) {
  EXPECT_EQ(pcKeyFor(SDL_SCANCODE_UP, true), (PcKey{0x48, false}));
  EXPECT_EQ(pcKeyFor(SDL_SCANCODE_DOWN, true), (PcKey{0x50, false}));
  EXPECT_EQ(pcKeyFor(SDL_SCANCODE_LEFT, true), (PcKey{0x4B, false}));
  EXPECT_EQ(pcKeyFor(SDL_SCANCODE_RIGHT, true), (PcKey{0x4D, false}));
  // Only the arrows change.
  EXPECT_EQ(pcKeyFor(SDL_SCANCODE_HOME, true), (PcKey{0x47, true}));
}

// An empty environment stands for a player who has set nothing, so the first half pins the
// defaults and the second shows each of the three variables changing its own option.
TEST(ScanCodes, OptionsFromTheEnvironment) {
  // The laptop keys unless the exact keyboard is asked for.
  const auto laptop = host::sdl::optionsFromEnvironment({});
  EXPECT_TRUE(laptop.arrowsAsKeypad);
  EXPECT_EQ(laptop.scaling, host::Scaling::SharpBilinear);
  const auto asked = host::sdl::optionsFromEnvironment(
      {{"VOSTRAKANE_ARROWS", "exact"}, {"VOSTRAKANE_SCALE", "Integer"}, {"VOSTRAKANE_FULLSCREEN", "1"}});
  EXPECT_FALSE(asked.arrowsAsKeypad);
  EXPECT_EQ(asked.scaling, host::Scaling::Integer);
  EXPECT_TRUE(asked.fullscreen);
}

// Empties the keystroke buffer and returns what was in it, or an empty list when nothing waited.
// Popping is what lets the next row of a table start with an empty buffer.
std::vector<Keyboard::Keystroke> takeKeystrokes(machine::Machine& m) {
  std::vector<Keyboard::Keystroke> out;
  while (m.keyboard.hasKeystroke()) out.push_back(m.keyboard.popKeystroke());
  return out;
}

// A key typed in the window, under the host's modifier and lock state, as the BIOS
// buffer holds it.
TEST(WindowKeys, KeystrokesAndFlagsUnderTheHostState) {
  // `text` is what the host says the key typed, null where it typed nothing. `ascii` and `scan`
  // are the two halves of the expected keystroke; `ascii` is 0 for keys known by their scan code
  // alone.
  struct Case {
    const char* what;
    SDL_Scancode code;
    uint16_t mod;
    const char* text;
    uint8_t ascii;
    uint8_t scan;
  };
  // Caps Lock and Shift cancel out, so A under both gives 'a'. Ctrl+C gives 3, the letter's place
  // in the alphabet. In the layout rows the position usually decides: Q typing "a" stays 'q', and
  // 1 typing "&" stays '1'. A typed digit overrides it together with the scan code: the minus key
  // typing "0" arrives as '0' with 0x0B, the code of the 0 key.
  const Case cases[] = {
      {"letter", SDL_SCANCODE_A, KMOD_NONE, "a", 'a', 0x1E},
      {"shifted letter", SDL_SCANCODE_A, KMOD_LSHIFT, "A", 'A', 0x1E},
      {"caps lock letter", SDL_SCANCODE_A, KMOD_CAPS, "A", 'A', 0x1E},
      {"caps lock and shift", SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, "a", 'a', 0x1E},
      {"digit", SDL_SCANCODE_7, KMOD_NONE, "7", '7', 0x08},
      {"shifted digit", SDL_SCANCODE_7, KMOD_LSHIFT, "&", '&', 0x08},
      {"ctrl letter", SDL_SCANCODE_C, KMOD_LCTRL, nullptr, 3, 0x2E},
      {"alt letter", SDL_SCANCODE_X, KMOD_LALT, nullptr, 0, 0x2D},
      {"pad arrow", SDL_SCANCODE_KP_8, KMOD_NONE, nullptr, 0, 0x48},
      {"pad digit under num lock", SDL_SCANCODE_KP_8, KMOD_NUM, "8", '8', 0x48},
      {"grey arrow under num lock", SDL_SCANCODE_UP, KMOD_NUM, nullptr, 0, 0x48},
      {"enter", SDL_SCANCODE_RETURN, KMOD_NONE, nullptr, 13, 0x1C},
      {"escape", SDL_SCANCODE_ESCAPE, KMOD_NUM | KMOD_CAPS, nullptr, 27, 0x01},
      {"function key", SDL_SCANCODE_F1, KMOD_NONE, nullptr, 0, 0x3B},
      // Other layouts: the key's US character, except that a typed digit stays a digit
      // (a layout that types digits with Shift).
      {"layout letter", SDL_SCANCODE_Q, KMOD_NONE, "a", 'q', 0x10},
      {"digit typed with shift", SDL_SCANCODE_1, KMOD_LSHIFT, "1", '1', 0x02},
      {"digit typed with both shifts", SDL_SCANCODE_2, KMOD_LSHIFT | KMOD_RSHIFT, "2", '2', 0x03},
      {"symbol on a digit key", SDL_SCANCODE_1, KMOD_NONE, "&", '1', 0x02},
      {"digit on another key", SDL_SCANCODE_MINUS, KMOD_NONE, "0", '0', 0x0B},
  };
  // One window serves all rows, so each row has to leave the buffer empty and the modifiers
  // released for the next.
  SdlWindow window;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tapKey(c.code, c.mod, c.text);
    window.poll();
    const auto keys = takeKeystrokes(window.machine);
    // Exactly one: a key that also typed text must not be entered twice, once for the key and once
    // for the text.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].ascii, c.ascii);
    EXPECT_EQ(keys[0].scan, c.scan);
    // Read before the Shift events below, which carry other modifier states and would change the
    // locks too.
    const uint8_t flags = window.machine.keyboard.shiftFlags();
    EXPECT_EQ((flags & Keyboard::kNumLock) != 0, (c.mod & KMOD_NUM) != 0);
    EXPECT_EQ((flags & Keyboard::kCapsLock) != 0, (c.mod & KMOD_CAPS) != 0);
    // The modifiers are as the host has them: here held for the press, released after.
    pushKey(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    // The release carries KMOD_NONE, so it clears whatever the row had held, Ctrl and Alt
    // included, although only a Shift key is named.
    pushKey(SDL_SCANCODE_LSHIFT, false, KMOD_NONE);
    window.poll();
    EXPECT_EQ(window.machine.keyboard.shiftFlags() &
                  (Keyboard::kLeftShift | Keyboard::kRightShift | Keyboard::kCtrl | Keyboard::kAlt),
              0);
  }
}

// The events are polled one at a time, since the flags are a running state and each step is
// checked before the next changes it.
TEST(WindowKeys, ModifierBitsFollowTheHost) {
  SdlWindow window;
  auto& keyboard = window.machine.keyboard;
  pushKey(SDL_SCANCODE_RSHIFT, true, KMOD_RSHIFT);
  window.poll();
  // The low four bits are the two Shifts, Ctrl and Alt; the mask keeps the lock bits out of the
  // comparison.
  EXPECT_EQ(keyboard.shiftFlags() & 0x0F, Keyboard::kRightShift);
  pushKey(SDL_SCANCODE_RCTRL, true, KMOD_RSHIFT | KMOD_RCTRL);
  window.poll();
  // Right Ctrl sets the common Ctrl bit, while the two Shift keys have a bit each.
  EXPECT_EQ(keyboard.shiftFlags() & 0x0F, Keyboard::kRightShift | Keyboard::kCtrl);
  // A release the window never saw (the window lost the focus meanwhile) is caught up
  // with at the next key.
  tapKey(SDL_SCANCODE_B, KMOD_LALT, nullptr);
  window.poll();
  // No release was sent for Shift or Ctrl. Both bits are gone because the flags are taken from the
  // modifier state the B event carries, which names Alt alone.
  EXPECT_EQ(keyboard.shiftFlags() & 0x0F, Keyboard::kAlt);
  const auto keys = takeKeystrokes(window.machine);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].ascii, 0);  // Alt+B
  EXPECT_EQ(keys[0].scan, 0x30);
}

// The flags byte of the user trap: Enter fires the trap defined with flags 0 only while
// Num Lock and Caps Lock are off and no Shift, Ctrl or Alt key is held.
int trapFired = 0;
// The trap handler is a plain function without arguments, so it can only count in a global. Tests
// set the count to 0 before they read it.
void onTrap() { ++trapFired; }

// A key takes two steps to reach the trap: poll() brings it from the window to the machine, then
// keyTrapStep() compares it with the armed traps and calls the handler. Without the second call
// nothing fires.
TEST(WindowKeys, UserTrapSeesTheLockStateOfTheHost) {
  struct Case {
    uint16_t mod;
    bool fires;
  };
  const Case cases[] = {{KMOD_NONE, true},    {KMOD_NUM, false},   {KMOD_CAPS, false},
                        {KMOD_LSHIFT, false}, {KMOD_RCTRL, false}, {KMOD_NUM | KMOD_CAPS, false}};
  SdlWindow window;
  platform::setKeyTrapHandler(platform::KeyUser15, &onTrap);
  // The trap is defined by a flags byte and a scan code, here no flags and Enter, and then armed.
  platform::defineKeyTrap15(0, platform::kScanEnter);
  platform::armKeyTrap(platform::KeyUser15);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mod);
    trapFired = 0;
    tapKey(SDL_SCANCODE_RETURN, c.mod);
    window.poll();
    platform::keyTrapStep();
    EXPECT_EQ(trapFired, c.fires ? 1 : 0);
    // A trap that fires takes its keystroke out of the buffer; one that does not leaves the Enter
    // for the program to read. Under Num Lock, for example, the count stays 0 and the keystroke
    // waits.
    EXPECT_EQ(window.machine.keyboard.hasKeystroke(), !c.fires);
    // Drops the Enter of a row that did not fire, which would otherwise still be waiting in the
    // next row.
    window.machine.keyboard.clearBuffer();
    // An event with KMOD_NONE brings the modifiers and locks back to nothing between rows.
    pushKey(SDL_SCANCODE_LSHIFT, false, KMOD_NONE);
    window.poll();
  }
  // The keypad Enter carries the extended bit, so it does not fire the trap.
  trapFired = 0;
  tapKey(SDL_SCANCODE_KP_ENTER, KMOD_NONE);
  window.poll();
  platform::keyTrapStep();
  EXPECT_EQ(trapFired, 0);
  // The traps are set by free functions that take no window, and the next test uses the same one,
  // so it is not left armed.
  platform::disarmKeyTrap(platform::KeyUser15);
}

// Shift still holds the trap back, so only the locks are overlooked and a held modifier is not.
// The keypad Enter fires as well, unlike in the test above, where its extended bit kept it out.
TEST(WindowKeys, LaptopKeysTakeEnterWhateverTheLocks) {
  // With the laptop keys Enter and the keypad Enter fire the program's Enter trap under
  // Num Lock and Caps Lock too; the machine's locks are the host's again after the key.
  struct Case {
    SDL_Scancode code;
    uint16_t mod;
    bool fires;
  };
  const Case cases[] = {{SDL_SCANCODE_RETURN, KMOD_NONE, true},
                        {SDL_SCANCODE_RETURN, KMOD_NUM, true},
                        {SDL_SCANCODE_RETURN, KMOD_NUM | KMOD_CAPS, true},
                        {SDL_SCANCODE_KP_ENTER, KMOD_NUM, true},
                        {SDL_SCANCODE_RETURN, KMOD_LSHIFT, false}};
  host::sdl::SdlOptions options;
  // The option is named for the arrows but also brings the handling of Enter tested here.
  options.arrowsAsKeypad = true;
  SdlWindow window(options);
  platform::setKeyTrapHandler(platform::KeyUser15, &onTrap);
  // The same definition as above, flags 0, so a lock that reached the trap would keep it from
  // firing. Any difference in the result comes from the window's option.
  platform::defineKeyTrap15(0, platform::kScanEnter);
  platform::armKeyTrap(platform::KeyUser15);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << SDL_GetScancodeName(c.code) << " " << c.mod);
    trapFired = 0;
    tapKey(c.code, c.mod);
    window.poll();
    platform::keyTrapStep();
    EXPECT_EQ(trapFired, c.fires ? 1 : 0);
    // Hiding Num Lock from the trap must not lose it: with KMOD_NUM the trap fires and the flag
    // still reads as set afterwards.
    EXPECT_EQ((window.machine.keyboard.shiftFlags() & Keyboard::kNumLock) != 0, (c.mod & KMOD_NUM) != 0);
    window.machine.keyboard.clearBuffer();
    pushKey(SDL_SCANCODE_LSHIFT, false, KMOD_NONE);
    window.poll();
  }
  platform::disarmKeyTrap(platform::KeyUser15);
}

// The host takes these keys for itself. They are followed through the callback, the gains and the
// notice, and at the end the machine's key count shows that none got through.
TEST(WindowKeys, VolumeKeysSetTheGainsAndNeverReachTheMachine) {
  std::vector<host::sdl::SdlOptions> changes;
  host::sdl::SdlOptions options;
  options.musicVolume = 50;
  options.effectsVolume = 100;
  // Each change is kept as a copy of the whole options, so the tests can look at the latest and
  // count them.
  options.onSettingChanged = [&](const host::sdl::SdlOptions& now) { changes.push_back(now); };
  SdlWindow window(options);
  using machine::SoundKind;
  // The gain is the square of the volume: 50% gives 0.5 x 0.5 = 0.25, and 60% below gives 0.36.
  EXPECT_FLOAT_EQ(window.machine.audio.gain(SoundKind::Music), 0.25f) << "the settings' volumes from the start";
  const uint64_t presses = window.machine.keyboard.pressCount();
  tapKey(SDL_SCANCODE_F10);
  window.poll();
  // One tap is a press and a release but makes one change. Music goes up by ten, and effects,
  // already at 100, stay there.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes.back().musicVolume, 60);
  EXPECT_EQ(changes.back().effectsVolume, 100) << "at most 100";
  EXPECT_FLOAT_EQ(window.machine.audio.gain(SoundKind::Music), 0.36f);
  EXPECT_EQ(window.host->noticeText(), "Music 60%, effects 100%");
  tapKey(SDL_SCANCODE_F11);
  window.poll();
  // Mute is a setting of its own beside the two volumes, and it brings both gains to exactly 0.
  EXPECT_TRUE(changes.back().mute);
  EXPECT_EQ(window.machine.audio.gain(SoundKind::Music), 0.0f);
  EXPECT_EQ(window.machine.audio.gain(SoundKind::Effects), 0.0f);
  // Music starts from 60 and effects from 100. At steps of ten, as F10 took, ten presses would be
  // enough, so the last ones show that the volumes stop at 0 and do not go below.
  for (int i = 0; i < 12; ++i) tapKey(SDL_SCANCODE_F9);
  window.poll();
  EXPECT_FALSE(changes.back().mute) << "a volume key ends the mute";
  EXPECT_EQ(changes.back().musicVolume, 0);
  EXPECT_EQ(changes.back().effectsVolume, 0);
  EXPECT_EQ(window.host->noticeText(), "Volume 0%");
  // Fourteen taps in all, and the machine counted none. The count is compared as well as the
  // buffer, because a press could be counted without leaving a keystroke.
  EXPECT_EQ(window.machine.keyboard.pressCount(), presses);
  EXPECT_FALSE(window.machine.keyboard.hasKeystroke());
}

// The count is not reset between the two keys, so the second figure is a running total: 0 then 1
// with the exact keyboard, 1 then 2 with the arrows as pad keys.
TEST(WindowKeys, ArrowTrapsFireOnlyForThePadArrowsUnlessAskedOtherwise) {
  for (const bool asKeypad : {false, true}) {
    SCOPED_TRACE(asKeypad);
    host::sdl::SdlOptions options;
    options.arrowsAsKeypad = asKeypad;
    // The options are given when the window is made, so each setting needs a window of its own.
    SdlWindow window(options);
    trapFired = 0;
    platform::setKeyTrapHandler(platform::KeyUp, &onTrap);
    platform::armKeyTrap(platform::KeyUp);
    tapKey(SDL_SCANCODE_UP, KMOD_NONE);
    window.poll();
    platform::keyTrapStep();
    EXPECT_EQ(trapFired, asKeypad ? 1 : 0);
    // The pad key fires the arrow trap even under Num Lock, where it types "8", because the trap
    // goes by the key and not by the character.
    tapKey(SDL_SCANCODE_KP_8, KMOD_NUM, "8");
    window.poll();
    platform::keyTrapStep();
    EXPECT_EQ(trapFired, asKeypad ? 2 : 1);
    platform::disarmKeyTrap(platform::KeyUp);
  }
}

// A press kept from the machine needs its release kept back too, or the machine would see a key go
// up that never went down. The key count and the buffer are checked for the presses.
TEST(WindowKeys, HostKeysNeverReachTheMachine) {
  TempDirectory pictures;
  std::vector<std::string> notices;
  host::sdl::SdlOptions options;
  options.screenshotDirectory = pictures.path();
  options.notice = [&](const std::string& text) { notices.push_back(text); };
  SdlWindow window(options);
  // Taken before the first key, since the count only has meaning as a difference.
  const uint64_t presses = window.machine.keyboard.pressCount();

  // Alt+Enter: fullscreen, and the Enter neither pressed nor released in the machine.
  pushKey(SDL_SCANCODE_LALT, true, KMOD_LALT);
  pushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT);
  // Alt is let go before Enter, so the release of Enter comes without Alt and cannot be known as
  // the host's by its modifiers. It belongs to the press already taken.
  pushKey(SDL_SCANCODE_LALT, false, KMOD_NONE);
  pushKey(SDL_SCANCODE_RETURN, false, KMOD_NONE);
  window.poll();
  EXPECT_NE(SDL_GetWindowFlags(window.host->window()) & SDL_WINDOW_FULLSCREEN, 0u);
  // Print Screen: the picture as seen and the raw one, and the path.
  tapKey(SDL_SCANCODE_PRINTSCREEN);
  window.poll();
  EXPECT_FALSE(window.machine.keyboard.hasKeystroke());
  EXPECT_EQ(window.machine.keyboard.pressCount(), presses);
  // One notice for the two files written.
  ASSERT_EQ(notices.size(), 1u);
  std::vector<std::filesystem::path> saved;
  for (const auto& entry : std::filesystem::directory_iterator(pictures.path())) saved.push_back(entry.path());
  // The names differ first at "-raw.png" against ".png", and '-' sorts before '.'. The swap below
  // then puts the picture as seen at 0 and the raw one at 1.
  std::sort(saved.begin(), saved.end());  // the raw one first
  ASSERT_EQ(saved.size(), 2u);
  std::swap(saved[0], saved[1]);
  EXPECT_EQ(saved[0].extension(), ".png");
  EXPECT_EQ(saved[1].filename().string(), saved[0].stem().string() + "-raw.png");
  EXPECT_NE(notices[0].find(saved[0].string()), std::string::npos);
  // A low bound that only rules out an empty or cut-off file; the picture itself is not compared.
  EXPECT_GT(std::filesystem::file_size(saved[0]), 100u);

  // Alt+Enter again: back to the window.
  pushKey(SDL_SCANCODE_RETURN, true, KMOD_RALT);
  // Right Alt serves as well as left. No Alt key event was sent this time, so the pair is
  // recognised by the modifier state in the Enter event.
  pushKey(SDL_SCANCODE_RETURN, false, KMOD_RALT);
  window.poll();
  EXPECT_EQ(SDL_GetWindowFlags(window.host->window()) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_FALSE(window.machine.keyboard.hasKeystroke());
  // Enter alone is an ordinary key.
  tapKey(SDL_SCANCODE_RETURN);
  window.poll();
  // Shows that taking the earlier Enters left no lasting hold on the key. The check also comes
  // first because popKeystroke() is called only when something waits.
  ASSERT_TRUE(window.machine.keyboard.hasKeystroke());
  EXPECT_EQ(window.machine.keyboard.popKeystroke().ascii, 13);
}

}  // namespace
}  // namespace vostrakane::testing
