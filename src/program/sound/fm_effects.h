#pragma once
// FM effects on the OPL2 chip from the instrument bank.
//
// The bank file: "SL", "10", a 16-bit count N, then N records of a 30-byte patch (15
// pairs of register number and value, in the order they are written) and a 20-byte name.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vostrakane::sound {

// One instrument: 15 pairs of register number and value.
struct FmPatch {
  std::array<uint8_t, 30> bytes{};
};

// Records 1..N; element 0 is unused.
extern std::vector<FmPatch> instrumentBank;

// Creates the InstrumentBank table with records 1..records ("Subscript out of range"
// when records is below 1).
void createInstrumentBank(int records);
// -1 loaded, 0 file missing or empty, 1 first two bytes not "SL", 2 next two not "10".
int16_t loadInstrumentBank(std::string_view path);
// Writes patch `patch` to the chip, each pair paced by reads of the status port.
// "Subscript out of range" outside 1..N.
void playFmEffect(int patch);

}  // namespace vostrakane::sound
