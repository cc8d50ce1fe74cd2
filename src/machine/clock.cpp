/*
 * Keeps machine time and runs the callbacks that fall due as it moves forwards. The time of day is
 * a fixed offset from machine time, taken modulo one day. Deadlines live in one map and their
 * callbacks in a second under the same id, so both entries are added and erased together.
 */
#include "machine/clock.h"

#include <algorithm>
#include <cmath>

namespace vostrakane::machine {

void Clock::advanceTo(int64_t t_ns) {
  // The deadlines with a callback that fall due on the way, earliest first; a callback
  // may add further deadlines.
  while (!callbacks_.empty()) {
    auto due = callbacks_.end();
    int64_t due_ns = t_ns;
    for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it) {
      const int64_t at = deadlines_[it->first];
      if (at <= due_ns) {
        due = it;
        due_ns = at;
      }
    }
    if (due == callbacks_.end()) break;
    std::function<void()> onDue = std::move(due->second);
    // Both entries go before the call, so the callback runs once and may add or remove deadlines
    // itself.
    deadlines_.erase(due->first);
    callbacks_.erase(due);
    // A deadline added for a time already past runs without moving the clock back.
    now_ns_ = std::max(now_ns_, due_ns);
    if (onDue) onDue();
  }
  now_ns_ = std::max(now_ns_, t_ns);
}

void Clock::setTimeOfDay(double seconds_since_midnight) {
  double s = std::fmod(seconds_since_midnight, static_cast<double>(kSecondsPerDay));
  if (s < 0) s += kSecondsPerDay;
  day_offset_ns_ = static_cast<int64_t>(std::llround(s * kNanosPerSecond)) - now_ns_;
}

double Clock::timeOfDaySeconds() const {
  const int64_t day_ns = kSecondsPerDay * kNanosPerSecond;
  int64_t t = (now_ns_ + day_offset_ns_) % day_ns;
  if (t < 0) t += day_ns;
  return static_cast<double>(t) / kNanosPerSecond;
}

uint32_t Clock::biosTicksSinceMidnight() const {
  // The BIOS counter wraps to 0 at midnight (0x1800B0 ticks a day).
  const uint32_t ticks = static_cast<uint32_t>(timeOfDaySeconds() * kTicksPerSecond);
  // A full day at this rate is about 1573042.7 ticks, so the last moments before midnight need the
  // cap.
  return std::min<uint32_t>(ticks, 0x1800AF);
}

Clock::DeadlineId Clock::addDeadline(int64_t t_ns) {
  const DeadlineId id = next_id_++;
  deadlines_[id] = t_ns;
  return id;
}

Clock::DeadlineId Clock::addDeadline(int64_t t_ns, std::function<void()> onDue) {
  const DeadlineId id = addDeadline(t_ns);
  callbacks_[id] = std::move(onDue);
  return id;
}

void Clock::removeDeadline(DeadlineId id) {
  deadlines_.erase(id);
  callbacks_.erase(id);
}

std::optional<int64_t> Clock::nextDeadline() const {
  std::optional<int64_t> best;
  for (const auto& [id, t] : deadlines_) {
    if (!best || t < *best) best = t;
  }
  return best;
}

}  // namespace vostrakane::machine
