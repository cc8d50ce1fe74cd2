// Placeholder until the FM effects land: the bank always reports a missing file.
#include "sound/fm_effects.h"

#include <string>

#include "platform/system.h"

namespace vostrakane::sound {

void createInstrumentBank(int) {}

int16_t loadInstrumentBank(std::string_view) { return 0; }

void playFmEffect(int patch) { platform::traceEvent("fm-effect " + std::to_string(patch)); }

}  // namespace vostrakane::sound
