#pragma once
// The sound devices driven through their ports as the program drives them, for tests of a
// machine that no platform is bound to.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "support/folders.h"

namespace vostrakane::testing {

// The patches of the built instrument bank, patch 1 first: 30 bytes each, the 15 register
// and value pairs an effect writes to the FM chip.
std::vector<std::vector<uint8_t>> bankPatches();
// Writes a patch's pairs to the FM chip's index and data ports, as an effect does.
void playPatch(machine::Machine& machine, const std::vector<uint8_t>& patch);
// A song reader for the MIDI driver of a machine that no platform is bound to: a DOS name
// ("sndlab\\rock2.mid") read below the folder (the built game directory by default) by
// the platform's rule for songs.
machine::MidiDriver::SongReader songReader(std::filesystem::path folder = gameDirectory());

// Programs DMA channel `c` (0..3) of the first controller as the effects do: a single
// transfer of `length` bytes (1..65536) at `physical` from memory to the device; `mode`
// is the mode register's value without the channel.
void programDmaChannel(machine::Machine& machine, int c, uint32_t physical, uint32_t length, uint8_t mode = 0x48);
// Gives the Sound Blaster its time constant and starts a single 8-bit block of `length`
// bytes (1..65536), at high speed or the normal way.
void startDspBlock(machine::Machine& machine, uint8_t timeConstant, uint32_t length, bool highSpeed);

}  // namespace vostrakane::testing
