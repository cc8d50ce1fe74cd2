#include "host/seat/join_code.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace vostrakane::host::seat {

std::string makeJoinCode() {
  std::array<uint8_t, 16> bits{};
  size_t filled = 0;
  while (filled < bits.size()) {
    const ssize_t got = getrandom(bits.data() + filled, bits.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string code;
  for (const uint8_t byte : bits) {
    code += kHex[byte >> 4];
    code += kHex[byte & 15];
  }
  return code;
}

bool joinCodeMatches(std::string_view code, std::string_view offered) {
  // Every character of the code is compared against something, so a wrong length costs
  // as much as a wrong character.
  unsigned difference = code.size() == offered.size() ? 0U : 1U;
  for (size_t i = 0; i < code.size(); ++i) {
    const unsigned char theirs = i < offered.size() ? static_cast<unsigned char>(offered[i]) : 0U;
    difference |= static_cast<unsigned char>(code[i]) ^ theirs;
  }
  // Read through a volatile so that the compiler cannot stop at the first difference.
  volatile unsigned result = difference;
  return result == 0 && !code.empty();
}

}  // namespace vostrakane::host::seat
