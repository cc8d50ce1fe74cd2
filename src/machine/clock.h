#pragma once
// The machine clock: machine time in nanoseconds since power-on, the BIOS time of day
// derived from it, and the deadlines that devices and waits keep on it.
//
// No wall clock is read here. A host moves the clock: the headless host by fixed steps and
// jumps, the SDL host from the real clock.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace vostrakane::machine {

class Clock {
 public:
  static constexpr int64_t kNanosPerSecond = 1'000'000'000;
  static constexpr int64_t kSecondsPerDay = 86'400;
  // The PC timer: 1193182 Hz divided by 65536, about 18.2065 ticks a second.
  static constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

  int64_t now_ns() const { return now_ns_; }
  // Moves the clock forwards (never back).
  void advanceTo(int64_t t_ns);
  void advanceBy(int64_t dt_ns) { advanceTo(now_ns_ + dt_ns); }

  // The time of day at the current machine time, as seconds since midnight.
  void setTimeOfDay(double seconds_since_midnight);
  double timeOfDaySeconds() const;
  // BIOS tick count since midnight (0 .. 1573039).
  uint32_t biosTicksSinceMidnight() const;

  // Deadlines: a device or a wait asks to be woken at a machine time. A host that idles
  // jumps to the earliest one.
  using DeadlineId = uint64_t;
  DeadlineId addDeadline(int64_t t_ns);
  // A deadline that calls `onDue` once when the clock reaches it (with the clock at the
  // deadline's time), and is then gone.
  DeadlineId addDeadline(int64_t t_ns, std::function<void()> onDue);
  void removeDeadline(DeadlineId id);
  std::optional<int64_t> nextDeadline() const;

 private:
  int64_t now_ns_ = 0;
  int64_t day_offset_ns_ = 12 * 3600 * kNanosPerSecond;  // noon at power-on
  DeadlineId next_id_ = 1;
  std::map<DeadlineId, int64_t> deadlines_;
  std::map<DeadlineId, std::function<void()>> callbacks_;
};

}  // namespace vostrakane::machine
