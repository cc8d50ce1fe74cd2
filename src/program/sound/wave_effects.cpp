#include "program/sound/wave_effects.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/files.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "program/sound/wave_header.h"

namespace vostrakane::sound {

using namespace vostrakane::platform;

int16_t sbBasePort = 0;
int16_t sbDmaChannel = 0;

const DmaChannelPorts dmaChannelPorts[8] = {
    {0x87, 0x00, 0x01, 0x0A, 0x0B, 0x0C, 0x08, 1}, {0x83, 0x02, 0x03, 0x0A, 0x0B, 0x0C, 0x08, 2},
    {0x81, 0x04, 0x05, 0x0A, 0x0B, 0x0C, 0x08, 4}, {0x82, 0x06, 0x07, 0x0A, 0x0B, 0x0C, 0x08, 8},
    {0x8F, 0xC0, 0xC2, 0xD4, 0xD6, 0xD8, 0xD0, 1}, {0x8B, 0xC4, 0xC6, 0xD4, 0xD6, 0xD8, 0xD0, 2},
    {0x89, 0xC8, 0xCA, 0xD4, 0xD6, 0xD8, 0xD0, 4}, {0x8A, 0xCC, 0xCE, 0xD4, 0xD6, 0xD8, 0xD0, 8},
};

namespace {

constexpr int kWaveFile = 10;
constexpr int32_t kBlockBytes = 7053;
constexpr int32_t kHighSpeedAbove = 22000;

// Card ports, from the base.
constexpr int kMixerIndex = 0x04;
constexpr int kMixerData = 0x05;
constexpr int kDspReset = 0x06;
constexpr int kDspReadData = 0x0A;
constexpr int kDspWrite = 0x0C;
constexpr int kDspReadStatus = 0x0E;

// How long the waits that the card or the DMA channel could leave unanswered go on
// before the effect is given up: the write buffer, and the terminal count beyond the
// block's own playing time.
constexpr float kWriteBufferPatience = 0.25f;
constexpr float kTerminalCountPatience = 0.5f;

// Set when a wait was given up: the rest of the effect is silent and sends nothing more
// to the card.
bool gaveUp = false;

uint16_t cardPort(int offset) { return static_cast<uint16_t>(sbBasePort + offset); }

void giveUp(const std::string& why) {
  gaveUp = true;
  traceEvent("sb gave up " + why);
}

// The time passed on the time-of-day clock since the object was made. The clock falls back
// to 0 at midnight; the time is counted reading by reading, and a fall back adds only the
// time since midnight, so that a wait across midnight is never cut short (it may run up to
// one clock tick long).
class ElapsedTime {
 public:
  float seconds() {
    const float now = timerSeconds();
    total_ += now >= last_ ? now - last_ : now;
    last_ = now;
    return total_;
  }

 private:
  float last_ = timerSeconds();
  float total_ = 0;
};

// A decimal number at the start of a text: blanks are skipped, and reading stops at the
// first character that cannot continue the number (sign, digits, one point, an exponent
// after "E" or "D"). No number gives 0.
double leadingNumber(const std::string& text) {
  std::string number;
  bool digits = false;
  bool point = false;
  bool exponent = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    const char last = number.empty() ? '\0' : number.back();
    if (std::isdigit(static_cast<unsigned char>(c))) {
      number.push_back(c);
      digits = true;
    } else if ((c == '+' || c == '-') && (number.empty() || last == 'E')) {
      number.push_back(c);
    } else if (c == '.' && !point && !exponent) {
      number.push_back(c);
      point = true;
    } else if ((c == 'E' || c == 'D') && digits && !exponent) {
      number.push_back('E');
      exponent = true;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  while (!number.empty() && (number.back() == 'E' || number.back() == '+' || number.back() == '-')) number.pop_back();
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  return std::isfinite(value) ? value : 0;
}

[[noreturn]] void stopWith(std::string_view message) {
  printText(message, true);
  endProgramAfterMessage();
}

}  // namespace

int timeConstantFor(int32_t sampleRate, int16_t channels) {
  const double constant = 256.0 - 1000000.0 / (static_cast<double>(sampleRate) * channels);
  return static_cast<int>(std::nearbyint(constant));  // the default rounding: halves to even
}

int16_t readBlasterSetting() {
  std::string value = environmentValue("BLASTER");
  for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (value.empty()) return 0;
  const size_t a = value.find('A');
  const std::string portText = a == std::string::npos ? value.substr(0, 3) : value.substr(a + 1, 3);
  int port = 0;
  for (const char c : portText) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    port = port * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10);
  }
  if (port == 203) port = -1;
  if (port > 0) {
    const size_t d = value.find('D');
    const double channel = std::nearbyint(leadingNumber(d == std::string::npos ? value : value.substr(d + 1)));
    // A number too large for a 16-bit whole number is as far outside 0..7 as any.
    if (channel < 0 || channel > 7) {
      port = -2;
    } else {
      sbDmaChannel = static_cast<int16_t>(channel);
    }
  }
  return static_cast<int16_t>(port);
}

void delaySeconds(float seconds) {
  // Departure: the elapsed time is counted across midnight, where the clock falls back to
  // 0, so the wait ends after the time asked for.
  ElapsedTime elapsed;
  while (elapsed.seconds() < seconds) {
  }
}

int16_t resetDsp() {
  portOut(cardPort(kDspReset), 1);
  delaySeconds(0.1f);
  portOut(cardPort(kDspReset), 0);
  ElapsedTime elapsed;
  bool timedOut = false;
  for (;;) {
    // Departure: counted across midnight, as in delaySeconds.
    if (elapsed.seconds() > 1.0f) timedOut = true;
    const uint8_t status = portIn(cardPort(kDspReadStatus));
    if ((status & 0x80) != 0 || timedOut) break;
  }
  if (timedOut) return 0;  // Kept: even when the byte came in the same pass
  return portIn(cardPort(kDspReadData)) == 0xAA ? -1 : 0;
}

void writeDsp(int value) {
  if (gaveUp) return;
  // Departure: a write buffer that stays full gives the effect up instead of hanging. The
  // clock is looked at only once the buffer was found full.
  if ((portIn(cardPort(kDspWrite)) & 0x80) != 0) {
    ElapsedTime elapsed;
    while ((portIn(cardPort(kDspWrite)) & 0x80) != 0) {
      if (elapsed.seconds() > kWriteBufferPatience) {
        giveUp("DSP write buffer stayed full");
        return;
      }
    }
  }
  portOut(cardPort(kDspWrite), static_cast<uint8_t>(value & 0xFF));
}

void playWaveBlock(FarPointer buffer, int32_t length, int32_t sampleRate, int32_t byteRate, int16_t channels,
                   int16_t blockNumber) {
  if (gaveUp) return;
  const DmaChannelPorts& dma = dmaChannelPorts[sbDmaChannel];
  const uint8_t c = static_cast<uint8_t>(sbDmaChannel & 3);
  const auto count = static_cast<uint16_t>(length - 1);
  const uint32_t address = buffer.physical();

  portOut(dma.mask, static_cast<uint8_t>(c + 4));
  portOut(dma.clearFlipFlop, 0);
  portOut(dma.mode, static_cast<uint8_t>(0x48 + c));
  portOut(dma.address, static_cast<uint8_t>(address & 0xFF));
  portOut(dma.address, static_cast<uint8_t>(address >> 8 & 0xFF));
  portOut(dma.page, static_cast<uint8_t>(address >> 16 & 0xFF));
  portOut(dma.count, static_cast<uint8_t>(count & 0xFF));
  portOut(dma.count, static_cast<uint8_t>(count >> 8));
  portOut(dma.mask, c);

  if (blockNumber == 1) {
    writeDsp(0x40);
    writeDsp(timeConstantFor(sampleRate, channels));
    portOut(cardPort(kMixerIndex), 0x00);
    portOut(cardPort(kMixerData), 0x00);
    portOut(cardPort(kMixerIndex), 0x22);
    portOut(cardPort(kMixerData), 0xFF);
    if (channels == 2) {
      portOut(cardPort(kMixerIndex), 0x0E);
      portOut(cardPort(kMixerData), 0x22);
    }
  }
  if (byteRate > kHighSpeedAbove) {
    writeDsp(0x48);
    writeDsp(count & 0xFF);
    writeDsp(count >> 8);
    writeDsp(0x91);
  } else {
    writeDsp(0x14);
    writeDsp(count & 0xFF);
    writeDsp(count >> 8);
  }
  if (gaveUp) return;

  // Departure: a terminal count that does not come within the block's playing time and a
  // margin (a DMA channel in BLASTER that the card does not use) gives the effect up.
  const float patience =
      static_cast<float>(length / (static_cast<double>(sampleRate) * channels)) + kTerminalCountPatience;
  portIn(dma.status);  // clears stale terminal-count bits
  ElapsedTime elapsed;
  while ((portIn(dma.status) & dma.terminalCountBit) == 0) {
    if (elapsed.seconds() > patience) {
      portOut(dma.mask, static_cast<uint8_t>(c + 4));
      giveUp("no terminal count on DMA channel " + std::to_string(sbDmaChannel));
      return;
    }
  }
  portIn(cardPort(kDspReadStatus));
}

void playWaveFile(std::string_view fileName) {
  gaveUp = false;
  sbBasePort = readBlasterSetting();
  if (sbBasePort == -2) stopWith("Bad DMA Channel specified!");
  if (sbBasePort == -1) stopWith("No Port Base Address Given!");
  if (sbBasePort == 0) stopWith("No BLASTER Environment Variable Set!");
  if (resetDsp() == 0) stopWith("SoundBlaster Card Would Not Reset!");
  const WaveInfo info = readWaveHeader(fileName);
  // Departure: a rate or channel count of 0 or less would make the time constant a
  // division by nothing; such a header is refused like any other bad one.
  if (info.valid == 0 || info.sampleRate <= 0 || info.channels <= 0) stopWith("Bad Wave File Format");

  writeDsp(0xD1);
  openFile(fileName, FileMode::Binary, kWaveFile);
  seekFile(kWaveFile, info.dataOffset);
  int16_t blockNumber = 0;
  // Departure: a data length beyond the end of the file is taken as the bytes that are
  // there: a header that claims more would play zeros for hours, and the game would wait.
  const int64_t present = fileLength(kWaveFile) - info.dataOffset;
  int32_t remaining = present < info.dataLength ? static_cast<int32_t>(std::max<int64_t>(present, 0)) : info.dataLength;
  // Departure: a data length of 0 or less starts no block (it would start a transfer of
  // 65536 bytes).
  while (remaining > 0 && !gaveUp) {
    ++blockNumber;
    const int32_t length = remaining > kBlockBytes ? kBlockBytes : remaining;
    remaining -= length;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    readBytes(kWaveFile, bytes.data(), bytes.size());
    const FarPointer buffer = allocateConventional(bytes.size());
    copyToConventional(buffer, bytes.data(), bytes.size());
    playWaveBlock(buffer, length, info.sampleRate, info.byteRate, info.channels, blockNumber);
    releaseConventional(buffer);
  }
  portOut(0x20, 0x20);
  closeFile(kWaveFile);
  writeDsp(0xD3);
}

}  // namespace vostrakane::sound
