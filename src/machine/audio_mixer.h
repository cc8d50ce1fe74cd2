#pragma once
// The audio mixer: sums the sound devices' outputs into the stereo stream a host plays.
// A source renders interleaved stereo float frames at the mixer's rate and adds them to
// the buffer it is given.

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace vostrakane::machine {

class AudioMixer {
 public:
  using Source = std::function<void(float* stereo_frames, size_t frame_count, int rate_hz)>;

  // Sources are added by devices when the machine is built.
  void addSource(Source source);
  size_t sourceCount() const;

  // Fills `frame_count` interleaved stereo frames of 16-bit samples (silence with no
  // sources). Called by the host's audio device, possibly from its own thread.
  void mix(int16_t* stereo_out, size_t frame_count, int rate_hz);

 private:
  mutable std::mutex mutex_;
  std::vector<Source> sources_;
  std::vector<float> scratch_;
};

}  // namespace vostrakane::machine
