/*
 * Looks each port up in a hash map, passes the access to the handlers of its latest claim, and
 * logs those that find no handler.
 */
#include "machine/port_bus.h"

#include <cstdio>

namespace vostrakane::machine {

void PortBus::claim(PortClaim ports, const Reader& reader, const Writer& writer) {
  // The counter is wider than a port: with 16 bits, a claim ending at 0xFFFF would wrap to 0 and
  // loop forever.
  for (uint32_t port = ports.first; port <= ports.last; ++port)
    ports_[static_cast<uint16_t>(port)] = Handlers{reader, writer};
}

void PortBus::claim(std::span<const PortClaim> table, const Reader& reader, const Writer& writer) {
  for (const PortClaim ports : table) claim(ports, reader, writer);
}

void PortBus::release(uint16_t port) { ports_.erase(port); }

uint8_t PortBus::in(uint16_t port) {
  auto it = ports_.find(port);
  if (it == ports_.end() || !it->second.reader) {
    char text[32];
    std::snprintf(text, sizeof text, "in 0x%04X", port);
    // Reads and writes share this cap, so a polling loop cannot grow the list without end.
    if (misuses_.size() < 1000) misuses_.emplace_back(text);
    return 0xFF;
  }
  return it->second.reader(port);
}

void PortBus::out(uint16_t port, uint8_t value) {
  auto it = ports_.find(port);
  // A port claimed with an empty writer counts as unclaimed for writes, even if its reader
  // answers.
  if (it == ports_.end() || !it->second.writer) {
    char text[32];
    std::snprintf(text, sizeof text, "out 0x%04X 0x%02X", port, value);
    if (misuses_.size() < 1000) misuses_.emplace_back(text);
    return;
  }
  it->second.writer(port, value);
}

}  // namespace vostrakane::machine
