// Key traps, waits, key reads and number entry.
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/screen.h"
#include "support/headless_runs.h"

namespace vostrakane::platform {
namespace {

using testing::Bench;

// Plays scripted keystrokes into a bench and checks which of them fire traps, end waits, stay
// pending or are read as input. The trap handlers are plain functions without arguments, so they
// report through the globals here, which the fixture clears before each test. A trap test arms its
// keys and then steps in an endless loop inside bench.call, which comes back when the script has
// run out. The later tests need no traps and call the services directly or inside bench.call.
std::vector<int> g_fired;
// Set while on15 runs. Finding it already set on entry is how on15 notices that it was called
// inside itself.
bool g_inHandler = false;
bool g_nested = false;
// How many trap steps the next run of on15 makes before it returns; 0 makes it return at once.
int g_stepsInHandler = 0;

void onUp() { g_fired.push_back(KeyUp); }
void onDown() { g_fired.push_back(KeyDown); }
void on15() {
  if (g_inHandler) g_nested = true;
  g_inHandler = true;
  g_fired.push_back(KeyUser15);
  // A handler that waits in its turn does not let its own trap fire inside it.
  const int steps = g_stepsInHandler;
  // Cleared before stepping, so the waiting belongs to one run only and a later firing returns at
  // once.
  g_stepsInHandler = 0;
  for (int i = 0; i < steps; ++i) keyTrapStep();
  g_inHandler = false;
}

class KeyTraps : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fired.clear();
    g_inHandler = g_nested = false;
    g_stepsInHandler = 0;
  }
  // Trap 15 has no key of its own, so it is defined as Enter with flags 0 before it is armed. A
  // handler alone is not enough: a key fires only once its trap is armed.
  void armMenuTraps(Bench&) {
    setKeyTrapHandler(KeyUp, onUp);
    setKeyTrapHandler(KeyDown, onDown);
    defineKeyTrap15(0, kScanEnter);
    setKeyTrapHandler(KeyUser15, on15);
    armKeyTrap(KeyUser15);
    armKeyTrap(KeyUp);
    armKeyTrap(KeyDown);
  }
  // Steps the way a waiting loop does until the script runs out.
  static void waitingLoop() {
    for (;;) keyTrapStep();
  }
};

TEST_F(KeyTraps, NumberPadArrowsFireWhateverTheLocksButGreyArrowsDoNot) {
  Bench bench("key KP8\nlock numlock on\nlock capslock on\nkey KP2\nkey Shift+KP8\nkey Up\nkey Down\n");
  armMenuTraps(bench);
  bench.call(waitingLoop);
  // KP8, KP2 and Shift+KP8 fire in that order in spite of the two locks; the last two keys of the
  // script are the grey arrows.
  EXPECT_EQ(g_fired, (std::vector<int>{KeyUp, KeyDown, KeyUp}));
  // Trapped keys never reach the pending keys; the grey arrows do.
  EXPECT_EQ(bench.machine().keyboard.pendingKeystrokes(), 2u);
}

TEST_F(KeyTraps, TrapFifteenMatchesFlagsAndScanCodeExactly) {
  struct Case {
    const char* script;
    bool fires;
  };
  // The trap is defined with flags 0, so a lock that is on, a held modifier or the extended-key
  // flag stops the match. The last case turns Num Lock on and off again, which brings the flags
  // back to 0.
  const Case cases[] = {
      {"key Enter", true},
      {"key KPEnter", false},  // sent with 0xE0: flag 0x80
      {"lock numlock on\nkey Enter", false},
      {"lock capslock on\nkey Enter", false},
      {"key Shift+Enter", false},
      {"key Ctrl+Enter", false},
      {"key Alt+Enter", false},
      {"lock numlock on\nlock numlock off\nkey Enter", true},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, not for each case, so the record is cleared here.
    g_fired.clear();
    Bench bench(c.script);
    armMenuTraps(bench);
    bench.call(waitingLoop);
    EXPECT_EQ(!g_fired.empty(), c.fires) << c.script;
    // An Enter the trap did not take is an ordinary key.
    EXPECT_EQ(bench.machine().keyboard.pendingKeystrokes(), c.fires ? 0u : 1u) << c.script;
  }
}

TEST_F(KeyTraps, HandlersRunAtTheNextStepAndNeverNest) {
  Bench bench("key Enter\nkey Enter\nkey KP8\n");
  armMenuTraps(bench);
  g_stepsInHandler = 2;  // the second Enter and the Up arrive while the first handler runs
  bench.call(waitingLoop);
  EXPECT_FALSE(g_nested);
  // The second Enter is held back while the first handler runs but is not lost: it fires once,
  // before the Up that came after it.
  EXPECT_EQ(g_fired, (std::vector<int>{KeyUser15, KeyUser15, KeyUp}));
}

TEST_F(KeyTraps, DisarmedKeysAreOrdinaryKeys) {
  Bench bench("key KP8\n");
  armMenuTraps(bench);
  // The handler stays set; disarming alone sends the key to the pending keys.
  disarmKeyTrap(KeyUp);
  bench.call(waitingLoop);
  EXPECT_TRUE(g_fired.empty());
  EXPECT_EQ(bench.machine().keyboard.pendingKeystrokes(), 1u);
}

TEST(WaitForKey, PendingKeysDoNotEndItAndTheEndingKeyStaysPending) {
  Bench bench("key A\nkey B\n");
  bench.machine().keyboard.press(0x2E);  // 'c' already pending
  std::vector<std::string> keys;
  bench.call([&] {
    // A limit of 0 does not end the wait at once; it lasts until a new key arrives.
    waitForKey(0);  // ends at A
    keys.push_back(readKey());
    keys.push_back(readKey());
    keys.push_back(readKey());
  });
  // The third read is empty because B has not been typed yet when the wait ends at A.
  EXPECT_EQ(keys, (std::vector<std::string>{"c", "a", ""}));
}

TEST(WaitForKey, EndsAfterTheTimeLimit) {
  // Ten seconds without a key, so nothing but the limit of 2 can end the wait.
  Bench bench("wait 10\n");
  double waited = -1;
  bench.call([&] {
    const int64_t start = bench.machine().clock.now_ns();
    waitForKey(2);
    waited = (bench.machine().clock.now_ns() - start) / 1e9;
  });
  EXPECT_NEAR(waited, 2.0, 0.001);
}

TEST(ReadKey, ExtendedKeysGiveTwoCharacters) {
  Bench bench;
  auto& k = bench.machine().keyboard;
  k.press(0x48, true);  // grey Up
  k.press(0x3B);        // F1
  k.press(0x01);        // Esc
  // The length is given because the text starts with a zero byte, which would otherwise end the
  // string at once.
  EXPECT_EQ(readKey(), std::string("\0\x48", 2));
  EXPECT_EQ(readKey(), std::string("\0\x3B", 2));
  EXPECT_EQ(readKey(), "\x1B");
}

TEST(InputNumber, TypedEntries) {
  struct Case {
    const char* typed;
    int16_t value;
    bool redo;  // "Redo from start" shown first
  };
  // Halves round to the even number: 2.5 gives 2 and 3.5 gives 4. An entry above 32767 or with
  // stray letters is refused and asked for again, while an empty one counts as 0.
  const Case cases[] = {
      {"3", 3, false},         {"", 0, false},        {"  -42 ", -42, false}, {"2.5", 2, false},  {"3.5", 4, false},
      {"32767", 32767, false}, {"40000\n1", 1, true}, {"x\n2", 2, true},      {"1x\n4", 4, true}, {"12\b\b7", 7, false},
  };
  for (const Case& c : cases) {
    std::string script;
    std::string typed = c.typed;
    size_t start = 0;
    // Each line of the entry is typed and ended with Enter; \b is a Backspace.
    for (;;) {
      const size_t nl = typed.find('\n', start);
      const std::string part = typed.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      std::string text;
      for (const char ch : part) {
        if (ch == '\b') {
          // Text gathered so far is sent before the Backspace to keep the order. "12\b\b7" becomes
          // type 12, two Backspaces, type 7 and Enter; the second Backspace finds no text to send.
          if (!text.empty()) script += "type " + text + "\n";
          text.clear();
          script += "key Backspace\n";
        } else {
          text.push_back(ch);
        }
      }
      if (!text.empty()) script += "type " + text + "\n";
      script += "key Enter\n";
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    Bench bench(script);
    // No case expects -999, so it shows up if inputNumber never returned.
    int16_t value = -999;
    bench.call([&] {
      setScreenMode(EgaMode);
      value = inputNumber();
    });
    EXPECT_EQ(value, c.value) << c.typed;
    const auto snap = bench.snapshot();
    EXPECT_EQ(snap.textAt(1, 1, 2), "? ") << c.typed;
    // Comparing with the flag also checks that the message is absent when the entry was accepted.
    EXPECT_EQ(snap.textAt(2, 1, 15) == "Redo from start", c.redo) << c.typed;
    EXPECT_EQ(textColumn(), 1);
  }
}

TEST(InputNumber, BackspaceErasesTheEcho) {
  Bench bench("type 12\nkey Backspace\nkey Enter\n");
  bench.call([] {
    setScreenMode(EgaMode);
    inputNumber();
  });
  EXPECT_EQ(bench.snapshot().textAt(1, 1, 4), "? 1 ");
}

TEST(Timer, SecondsSinceMidnightInClockTicks) {
  // A tenth of a second before midnight: the wait of 0.01 stays on this side, and the wait of 1
  // carries the clock over to about 0.91.
  Bench bench("clock 86399.9\nwait 5\n");
  float before = 0, after = 0;
  bench.call([&] {
    waitForKey(0.01);
    before = timerSeconds();
    waitForKey(1);
    after = timerSeconds();
  });
  EXPECT_GT(before, 86399.0f);
  EXPECT_LT(after, 1.0f) << "back to 0 at midnight";
  // Steps of the tick: a value is a whole number of ticks.
  const double ticks = after * machine::Clock::kTicksPerSecond;
  EXPECT_NEAR(ticks, std::round(ticks), 1e-3);
}

TEST(Random, SameSequenceEveryRunInZeroToOne) {
  std::vector<float> first, second;
  {
    // Each sequence gets a bench of its own, which starts the generator afresh.
    Bench bench;
    for (int i = 0; i < 1000; ++i) first.push_back(randomUnit());
  }
  {
    Bench bench;
    for (int i = 0; i < 1000; ++i) second.push_back(randomUnit());
  }
  EXPECT_EQ(first, second);
  for (float v : first) {
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
  }
  // Rules out a generator that repeats one value, which would pass the checks above.
  EXPECT_NE(first[0], first[1]);
}

}  // namespace
}  // namespace vostrakane::platform
