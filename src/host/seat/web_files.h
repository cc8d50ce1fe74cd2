#pragma once
// The files the seat serves: the friend's page and its script, embedded in the
// executable when it is built (from web/seat/). Nothing else is served.

#include <cstdint>
#include <span>
#include <string_view>

namespace vostrakane::host::seat {

struct WebFile {
  std::string_view name;  // the file's name in web/seat/: "index.html", "seat.js"
  std::span<const uint8_t> bytes;
};

// Every file of web/seat/ as it was at build time.
std::span<const WebFile> builtInWebFiles();

// The Content-Type a file is served with, from its name.
std::string_view contentTypeOf(std::string_view name);

}  // namespace vostrakane::host::seat
