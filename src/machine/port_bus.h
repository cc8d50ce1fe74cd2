#pragma once
// The I/O port bus. Devices claim ports; an unclaimed port reads 0xFF and ignores writes,
// as on a PC. A strict bus also records every such access so that a test can fail on it.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vostrakane::machine {

// The ports a device claims: one port, or a run of them with both ends included. Every
// device lists its claims in one table at the top of its file and claims them when it is
// attached: `constexpr PortClaim kPorts[] = {0x60, {0x3C7, 0x3C9}};`.
struct PortClaim {
  constexpr PortClaim(uint16_t port) : first(port), last(port) {}  // one port
  constexpr PortClaim(uint16_t first_port, uint16_t last_port) : first(first_port), last(last_port) {}
  uint16_t first = 0;
  uint16_t last = 0;
};

class PortBus {
 public:
  using Reader = std::function<uint8_t(uint16_t port)>;
  using Writer = std::function<void(uint16_t port, uint8_t value)>;

  // Every port of the claim answers through the handlers, in place of any claimed before.
  void claim(PortClaim ports, const Reader& reader, const Writer& writer);
  // Every port of every claim of a device's table, through the same handlers.
  void claim(std::span<const PortClaim> table, const Reader& reader, const Writer& writer);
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
