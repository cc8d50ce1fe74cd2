#pragma once
// Digitized effects on the Sound Blaster: the card's setting, the DSP, the DMA
// controller and the blocks of samples.

#include <cstdint>
#include <string_view>

#include "platform/io.h"

namespace vostrakane::sound {

// Written by every call; read only here (and by tests).
extern int16_t sbBasePort;    // the card's base port, when positive
extern int16_t sbDmaChannel;  // 0..7, written only when a positive port value was read

// The 8237 ports that serve one DMA channel.
struct DmaChannelPorts {
  uint16_t page;
  uint16_t address;
  uint16_t count;
  uint16_t mask;
  uint16_t mode;
  uint16_t clearFlipFlop;
  uint16_t status;
  uint8_t terminalCountBit;
};
extern const DmaChannelPorts dmaChannelPorts[8];

// Plays the whole WAV file and returns, or prints a message and ends the program.
void playWaveFile(std::string_view fileName);

// > 0: the base port (sbDmaChannel holds a channel 0..7); 0: no usable setting; -1: the
// port value read was 203; -2: the DMA channel is outside 0..7.
int16_t readBlasterSetting();
// -1 when the DSP answered 0xAA in time, else 0.
int16_t resetDsp();
void writeDsp(int value);
void playWaveBlock(platform::FarPointer buffer, int32_t length, int32_t sampleRate, int32_t byteRate, int16_t channels,
                   int16_t blockNumber);
// Returns once at least that much time has passed, midnight or not.
void delaySeconds(float seconds);

// The DSP time constant for a rate: 256 - 1000000 / (sampleRate * channels), rounded to
// the nearest whole number, halves to even.
int timeConstantFor(int32_t sampleRate, int16_t channels);

}  // namespace vostrakane::sound
