#pragma once
// FM effects on the OPL2 chip from the instrument bank.

#include <cstdint>
#include <string_view>

namespace vostrakane::sound {

// Creates the InstrumentBank table with the given number of records.
void createInstrumentBank(int records);
// -1 loaded, 0 file missing or empty, 1 first two bytes not "SL", 2 next two not "10".
int16_t loadInstrumentBank(std::string_view path);
void playFmEffect(int patch);

}  // namespace vostrakane::sound
