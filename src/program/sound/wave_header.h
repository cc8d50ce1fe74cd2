#pragma once
// The header of a WAV effect: read field by field and checked.

#include <cstdint>
#include <string_view>

namespace vostrakane::sound {

struct WaveInfo {
  int16_t valid = 0;       // -1: the header passed every check
  int32_t dataOffset = 0;  // bytes before the first sample (44 for the plain header)
  int32_t dataLength = 0;  // sample bytes, from the data chunk's length
  int16_t channels = 0;    // 1 mono, 2 stereo
  int32_t sampleRate = 0;  // samples per second per channel
  int32_t byteRate = 0;    // average bytes per second, from the header
};

// Opens the file byte-wise (a missing file is created empty and fails the checks), reads
// the header from the start and closes it. Accepted: "RIFF" of form "WAVE", a format
// chunk of 8-bit samples followed at once by the data chunk, or by one fact chunk of
// four bytes and then the data chunk. Identifiers are compared in upper case.
WaveInfo readWaveHeader(std::string_view fileName);

}  // namespace vostrakane::sound
