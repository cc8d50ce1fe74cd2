// The script language of the headless host, as the table in docs/headless-runner.md
// describes it.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

#include "host/headless/headless_host.h"

namespace vostrakane::host::headless {

namespace {

using machine::PcKey;
namespace scan = machine::scan;

const std::map<std::string, PcKey>& namedKeys() {
  static const std::map<std::string, PcKey> keys = [] {
    std::map<std::string, PcKey> k = {
        {"ENTER", {scan::kEnter, false}},      {"ESC", {scan::kEscape, false}},
        {"SPACE", {scan::kSpace, false}},      {"BACKSPACE", {scan::kBackspace, false}},
        {"TAB", {scan::kTab, false}},          {"KP8", {scan::kPad8Up, false}},
        {"KP2", {scan::kPad2Down, false}},     {"KP4", {scan::kPad4Left, false}},
        {"KP6", {scan::kPad6Right, false}},    {"KP7", {scan::kPad7Home, false}},
        {"KP9", {scan::kPad9PageUp, false}},   {"KP1", {scan::kPad1End, false}},
        {"KP3", {scan::kPad3PageDown, false}}, {"KP5", {scan::kPad5, false}},
        {"KP0", {scan::kPad0Insert, false}},   {"KPENTER", {scan::kEnter, true}},
        {"UP", {scan::kPad8Up, true}},         {"DOWN", {scan::kPad2Down, true}},
        {"LEFT", {scan::kPad4Left, true}},     {"RIGHT", {scan::kPad6Right, true}},
        {"HOME", {scan::kPad7Home, true}},     {"END", {scan::kPad1End, true}},
        {"PGUP", {scan::kPad9PageUp, true}},   {"PGDN", {scan::kPad3PageDown, true}},
        {"INSERT", {scan::kPad0Insert, true}}, {"DELETE", {scan::kPadPeriodDelete, true}},
        {"F11", {scan::kF11, false}},          {"F12", {scan::kF12, false}},
    };
    for (int i = 1; i <= 10; ++i) k["F" + std::to_string(i)] = {static_cast<uint8_t>(scan::kF1 + i - 1), false};
    // Letters, digits and the other keys of the main block, from the keyboard's own map.
    for (uint8_t code = scan::kDigit1; code <= scan::kSlash; ++code) {
      const auto plain = machine::Keyboard::translate(code, false, 0);
      if (plain.ascii > 32 && plain.ascii < 127) {
        k.emplace(std::string(1, static_cast<char>(std::toupper(plain.ascii))), PcKey{code, false});
      }
    }
    return k;
  }();
  return keys;
}

void addPress(std::vector<uint8_t>& bytes, PcKey key) {
  if (key.extended) bytes.push_back(scan::kExtendedPrefix);
  bytes.push_back(key.scan);
}

void addRelease(std::vector<uint8_t>& bytes, PcKey key) {
  if (key.extended) bytes.push_back(scan::kExtendedPrefix);
  bytes.push_back(static_cast<uint8_t>(key.scan | scan::kBreakBit));
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "Shift+Ctrl+A": the modifiers held around the key.
bool keyBytes(const std::string& keyName, std::vector<uint8_t>& bytes) {
  std::vector<PcKey> modifiers;
  std::string rest = keyName;
  for (;;) {
    const size_t plus = rest.find('+');
    if (plus == std::string::npos || plus == 0 || plus + 1 >= rest.size()) break;
    const std::string mod = upper(rest.substr(0, plus));
    if (mod == "SHIFT") {
      modifiers.push_back({scan::kLeftShift, false});
    } else if (mod == "CTRL") {
      modifiers.push_back({scan::kCtrl, false});
    } else if (mod == "ALT") {
      modifiers.push_back({scan::kAlt, false});
    } else {
      return false;
    }
    rest = rest.substr(plus + 1);
  }
  const auto& keys = namedKeys();
  const auto it = keys.find(upper(rest));
  if (it == keys.end()) return false;
  for (const PcKey& m : modifiers) addPress(bytes, m);
  addPress(bytes, it->second);
  addRelease(bytes, it->second);
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) addRelease(bytes, *m);
  return true;
}

// The keys that type one character on a US keyboard.
bool typeBytes(char c, std::vector<uint8_t>& bytes) {
  for (uint8_t code = scan::kDigit1; code <= scan::kSpace; ++code) {
    for (const bool shift : {false, true}) {
      const auto k = machine::Keyboard::translate(code, false, shift ? machine::Keyboard::kLeftShift : 0);
      if (k.ascii != static_cast<uint8_t>(c) || k.ascii == 0) continue;
      if (shift) addPress(bytes, {scan::kLeftShift, false});
      addPress(bytes, {code, false});
      addRelease(bytes, {code, false});
      if (shift) addRelease(bytes, {scan::kLeftShift, false});
      return true;
    }
  }
  return false;
}

bool parseButton(const std::string& word, uint16_t& buttons) {
  const std::string w = upper(word);
  if (w == "LEFT") {
    buttons = 1;
  } else if (w == "RIGHT") {
    buttons = 2;
  } else if (w == "MIDDLE") {
    buttons = 4;
  } else if (w == "BOTH") {
    buttons = 3;
  } else {
    return false;
  }
  return true;
}

// A pointer position: a 16-bit number, as the mouse driver's registers hold it.
bool parseInt(const std::string& word, int& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < -32768 || v > 32767) return false;
  out = static_cast<int>(v);
  return true;
}

// Seconds from 0 up to (not including) `limit`.
bool parseSeconds(const std::string& word, double limit, double& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  out = std::strtod(word.c_str(), &end);
  return *end == '\0' && out >= 0 && out < limit;
}

// The longest wait of one line, and of all the waits together: far inside the machine
// clock's range, whatever the program's own waits add.
constexpr double kMaxWait_s = 1e7;
constexpr double kMaxTotalWait_s = 1e9;
constexpr double kSecondsPerDay = 86400;

// The runner writes these itself into the out folder (end.txt, final.png, trace.log).
bool runnerFileName(const std::string& name) {
  const std::string n = upper(name);
  return n == "END" || n == "FINAL" || n == "TRACE";
}

}  // namespace

bool parseScript(const std::string& text, std::vector<ScriptLine>& lines, ScriptError& error) {
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  double totalWait_s = 0;
  while (std::getline(in, raw)) {
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string line = raw;
    // `type` keeps its text whole, '#' included.
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line = line.substr(first);
    if (line[0] == '#') continue;
    const size_t space = line.find(' ');
    const std::string verb = upper(line.substr(0, space));
    const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
    auto fail = [&](const std::string& message) {
      error = ScriptError{number, message + ": " + raw};
      return false;
    };
    ScriptLine parsed;
    parsed.number = number;
    if (verb == "TYPE") {
      parsed.kind = ScriptLine::Kind::Keys;
      for (const char c : argument) {
        if (!typeBytes(c, parsed.scanBytes)) return fail(std::string("no key types '") + c + "'");
      }
      lines.push_back(parsed);
      continue;
    }
    // The other lines take words; a comment may follow them.
    std::string words = argument;
    if (const size_t hash = words.find('#'); hash != std::string::npos) words = words.substr(0, hash);
    std::istringstream ws(words);
    std::vector<std::string> w;
    for (std::string word; ws >> word;) w.push_back(word);
    if (verb == "KEY") {
      if (w.size() != 1 || !keyBytes(w[0], parsed.scanBytes)) return fail("unknown key");
      parsed.kind = ScriptLine::Kind::Keys;
    } else if (verb == "SCAN") {
      if (w.empty()) return fail("scan BYTE... (two hex digits each)");
      for (const std::string& byte : w) {
        if (byte.size() != 2 || !std::isxdigit(static_cast<unsigned char>(byte[0])) ||
            !std::isxdigit(static_cast<unsigned char>(byte[1]))) {
          return fail("scan BYTE... (two hex digits each)");
        }
        parsed.scanBytes.push_back(static_cast<uint8_t>(std::stoi(byte, nullptr, 16)));
      }
      parsed.kind = ScriptLine::Kind::Keys;
    } else if (verb == "AT") {
      if (w.size() != 1 || !parseSeconds(w[0], kMaxTotalWait_s, parsed.seconds)) {
        return fail("at SECONDS (less than 1000000000)");
      }
      parsed.kind = ScriptLine::Kind::At;
    } else if (verb == "LOCK") {
      if (w.size() != 2) return fail("lock numlock|capslock on|off");
      const std::string which = upper(w[0]);
      const std::string state = upper(w[1]);
      if ((which != "NUMLOCK" && which != "CAPSLOCK") || (state != "ON" && state != "OFF")) {
        return fail("lock numlock|capslock on|off");
      }
      parsed.kind = ScriptLine::Kind::Lock;
      parsed.numLock = which == "NUMLOCK";
      parsed.on = state == "ON";
    } else if (verb == "MOUSE") {
      if (w.size() != 2 || !parseInt(w[0], parsed.x) || !parseInt(w[1], parsed.y))
        return fail("mouse X Y (each -32768 to 32767)");
      parsed.kind = ScriptLine::Kind::Mouse;
    } else if (verb == "PRESS" || verb == "RELEASE") {
      if (w.size() != 1 || !parseButton(w[0], parsed.buttons) || parsed.buttons == 3) {
        return fail("press|release left|right|middle");
      }
      parsed.kind = verb == "PRESS" ? ScriptLine::Kind::Press : ScriptLine::Kind::Release;
    } else if (verb == "CLICK") {
      parsed.buttons = 1;
      if ((w.size() != 2 && w.size() != 3) || !parseInt(w[0], parsed.x) || !parseInt(w[1], parsed.y) ||
          (w.size() == 3 && !parseButton(w[2], parsed.buttons))) {
        return fail("click X Y [left|right|both] (X and Y -32768 to 32767)");
      }
      parsed.kind = ScriptLine::Kind::Click;
    } else if (verb == "WAIT" || verb == "CLOCK") {
      const bool wait = verb == "WAIT";
      if (w.size() != 1 || !parseSeconds(w[0], wait ? kMaxWait_s : kSecondsPerDay, parsed.seconds)) {
        return fail(wait ? "wait SECONDS (less than 10000000)" : "clock SECONDS (less than 86400)");
      }
      if (wait && (totalWait_s += parsed.seconds) > kMaxTotalWait_s) {
        return fail("the waits add up to more than 1000000000 seconds");
      }
      parsed.kind = wait ? ScriptLine::Kind::Wait : ScriptLine::Kind::Clock;
    } else if (verb == "SNAP") {
      if (w.size() != 1) return fail("snap NAME");
      // Departure: a name that begins with '.' is refused too: "." and ".." are folders,
      // and any such name would make hidden files.
      for (const char c : w[0]) {
        if ((!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') || w[0][0] == '.') {
          return fail("a snap name is letters, digits, '-', '_' and '.', not first");
        }
      }
      if (runnerFileName(w[0])) return fail("end, final and trace are the runner's own files");
      parsed.kind = ScriptLine::Kind::Snap;
      parsed.name = w[0];
    } else {
      return fail("unknown command");
    }
    lines.push_back(parsed);
  }
  return true;
}

}  // namespace vostrakane::host::headless
