#pragma once
// The join code a friend's URL carries: 128 bits from the system's random source, written
// as 32 lowercase hex digits, and compared in constant time.

#include <string>
#include <string_view>

namespace vostrakane::host::seat {

// A fresh code from getrandom. Throws std::system_error when the random source fails.
std::string makeJoinCode();

// True when `offered` is exactly `code`. The time taken depends on the lengths alone,
// never on where the first differing character is.
bool joinCodeMatches(std::string_view code, std::string_view offered);

}  // namespace vostrakane::host::seat
