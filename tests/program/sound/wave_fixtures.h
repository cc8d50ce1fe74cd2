/*
 * Builds a WAV file's bytes in memory from a description with defaults for a small valid file.
 * waveBytes writes the chunks in file order and checks nothing, so a test can ask for ids and
 * lengths that contradict the contents.
 */
#pragma once
// WAV files made to order for the tests.

#include <cstdint>
#include <string>

namespace vostrakane::sound {

struct WaveSpec {
  std::string riff = "RIFF";
  std::string form = "WAVE";
  bool lowerCaseIds = true;  // "fmt ", "data" as most files have them
  int32_t formatLength = 16;
  bool fact = false;
  bool list = false;
  int16_t channels = 1;
  int32_t rate = 11025;
  int32_t byteRate = -1;  // -1: rate * channels
  int16_t bits = 8;
  int32_t length = 100;         // the data chunk's length field
  int32_t samplesWritten = -1;  // -1: as many as the length says
};

inline std::string waveBytes(const WaveSpec& s) {
  std::string out;
  const auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  const auto put16 = [&](uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
  };
  out += s.riff;
  // The RIFF size field stays 0 whatever the real size.
  put32(0);
  out += s.form;
  out += s.lowerCaseIds ? "fmt " : "FMT ";
  put32(static_cast<uint32_t>(s.formatLength));
  put16(1);
  put16(static_cast<uint16_t>(s.channels));
  put32(static_cast<uint32_t>(s.rate));
  put32(static_cast<uint32_t>(s.byteRate >= 0 ? s.byteRate : s.rate * s.channels));
  put16(static_cast<uint16_t>(s.channels * s.bits / 8));
  put16(static_cast<uint16_t>(s.bits));
  // A length of 18 adds two zero bytes; one below 16 still leaves all 16 bytes of fields in place.
  for (int32_t i = 16; i < s.formatLength; ++i) out.push_back(0);
  if (s.fact) {
    out += s.lowerCaseIds ? "fact" : "FACT";
    put32(4);
    put32(static_cast<uint32_t>(s.length));
  }
  if (s.list) {
    out += "LIST";
    put32(4);
    out += "INFO";
  }
  out += s.lowerCaseIds ? "data" : "DATA";
  put32(static_cast<uint32_t>(s.length));
  // With samplesWritten at 0 the bytes end after the data length, and a caller can append its own
  // samples.
  const int32_t samples = s.samplesWritten >= 0 ? s.samplesWritten : (s.length > 0 ? s.length : 0);
  // The two values lie 64 below and 64 above 128, the silence of 8-bit samples.
  for (int32_t i = 0; i < samples; ++i) out.push_back(static_cast<char>(i % 2 ? 0xC0 : 0x40));
  return out;
}

}  // namespace vostrakane::sound
