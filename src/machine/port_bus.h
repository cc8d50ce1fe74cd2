#pragma once
// The I/O port bus. Devices claim ports; an unclaimed port reads 0xFF and ignores writes,
// as on a PC. A strict bus also records every such access so that a test can fail on it.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vostrakane::machine {

// A run of ports a device answers on, both ends included.
struct PortRange {
  uint16_t first = 0;
  uint16_t last = 0;
};

class PortBus {
 public:
  using Reader = std::function<uint8_t(uint16_t port)>;
  using Writer = std::function<void(uint16_t port, uint8_t value)>;

  void claim(uint16_t port, Reader reader, Writer writer);
  // Every port of the range, with the same handlers.
  void claimRange(PortRange range, const Reader& reader, const Writer& writer);
  void release(uint16_t port);

  uint8_t in(uint16_t port);
  void out(uint16_t port, uint8_t value);

  // Every unclaimed access, as "in 0x1234" or "out 0x1234 0x56".
  const std::vector<std::string>& misuses() const { return misuses_; }
  void setStrict(bool strict) { strict_ = strict; }
  bool strict() const { return strict_; }

 private:
  struct Handlers {
    Reader reader;
    Writer writer;
  };
  std::unordered_map<uint16_t, Handlers> ports_;
  std::vector<std::string> misuses_;
  bool strict_ = false;
};

}  // namespace vostrakane::machine
