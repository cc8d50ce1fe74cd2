#include "machine/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vostrakane::machine {

void AudioMixer::addSource(Source source) {
  std::lock_guard<std::mutex> lock(mutex_);
  sources_.push_back(std::move(source));
}

size_t AudioMixer::sourceCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sources_.size();
}

void AudioMixer::mix(int16_t* stereo_out, size_t frame_count, int rate_hz) {
  std::lock_guard<std::mutex> lock(mutex_);
  scratch_.assign(frame_count * 2, 0.0f);
  for (auto& source : sources_) source(scratch_.data(), frame_count, rate_hz);
  for (size_t i = 0; i < frame_count * 2; ++i) {
    const float v = std::clamp(scratch_[i], -1.0f, 1.0f);
    stereo_out[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
  }
}

}  // namespace vostrakane::machine
