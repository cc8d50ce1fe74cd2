// Placeholder until the digitized effects land: the request is traced, nothing sounds.
#include "sound/wave_effects.h"

#include <string>

#include "platform/system.h"

namespace vostrakane::sound {

void playWaveFile(std::string_view fileName) { platform::traceEvent("wave-effect " + std::string(fileName)); }

}  // namespace vostrakane::sound
