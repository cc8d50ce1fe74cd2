/*
 * Walks a WAV header strictly forward through one file number, so the order of the reads gives
 * each value its meaning. The helpers take four bytes each from the current position, as an
 * identifier or a number. A failed check does not stop the walk: the verdict is formed after the
 * last read, so the other fields mean something only when valid is -1.
 */
#include "program/sound/wave_header.h"

#include <cctype>

#include "platform/files.h"

namespace vostrakane::sound {

namespace {

using namespace vostrakane::platform;

constexpr int kWaveFile = 10;

// Four bytes as text, in upper case.
std::string readId() {
  char id[4] = {0, 0, 0, 0};
  readBytes(kWaveFile, id, 4);
  std::string text(id, 4);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

int32_t readLong() {
  uint8_t b[4] = {0, 0, 0, 0};
  readBytes(kWaveFile, b, 4);
  // Lowest byte first; the unsigned casts keep the top byte's shift out of the sign bit. Bytes 44
  // AC 00 00 (hex) give 44100.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace

WaveInfo readWaveHeader(std::string_view fileName) {
  WaveInfo info;
  openFile(fileName, FileMode::Binary, kWaveFile);
  const bool riff = readId() == "RIFF";
  readLong();  // the RIFF chunk's length
  const bool wave = readId() == "WAVE";
  const bool format = readId() == "FMT ";
  const int32_t formatLength = readLong();
  readWord(kWaveFile);  // format tag
  info.channels = readWord(kWaveFile);
  info.sampleRate = readLong();
  info.byteRate = readLong();
  readWord(kWaveFile);  // block alignment
  const int16_t bitsPerSample = readWord(kWaveFile);
  // The fields from format tag to bits per sample took 16 bytes; a length of 18 leaves 2 to skip,
  // while 16 leaves none.
  const auto extra = static_cast<int16_t>(static_cast<uint32_t>(formatLength) - 16u);
  if (extra > 0) seekFile(kWaveFile, filePosition(kWaveFile) + extra);
  std::string id = readId();
  if (id == "FACT") {
    readLong();  // the fact chunk's length
    readLong();  // its four bytes
    id = readId();
  }
  info.dataLength = readLong();
  // Must be taken before the close, right after the length, where the samples begin.
  info.dataOffset = static_cast<int32_t>(filePosition(kWaveFile));
  closeFile(kWaveFile);
  info.valid = riff && wave && format && id == "DATA" && bitsPerSample == 8 ? -1 : 0;
  return info;
}

}  // namespace vostrakane::sound
