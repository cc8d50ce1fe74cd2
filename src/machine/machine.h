#pragma once
// The emulated PC. Each device claims its own ports and vectors when attached (its table
// stands at the top of its .cpp); the machine only attaches the devices and maps the
// video memory window at segment 0xA000.
// A test builds a fresh Machine for every case; nothing here is global.

#include <functional>
#include <string_view>

#include "machine/audio_mixer.h"
#include "machine/clock.h"
#include "machine/conventional_memory.h"
#include "machine/display_adapter.h"
#include "machine/dma_controller.h"
#include "machine/interrupt_controller.h"
#include "machine/interrupt_table.h"
#include "machine/keyboard.h"
#include "machine/midi_driver.h"
#include "machine/mouse_driver.h"
#include "machine/opl2.h"
#include "machine/port_bus.h"
#include "machine/sound_blaster.h"

namespace vostrakane::machine {

class Machine {
 public:
  Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Clock clock;
  PortBus ports;
  InterruptTable interrupts;
  ConventionalMemory memory;
  DisplayAdapter display;
  Keyboard keyboard;
  MouseDriver mouse;
  AudioMixer audio;
  Opl2 opl;
  MidiDriver midi;
  DmaController dma;
  InterruptController pic;
  SoundBlaster soundBlaster;

  // Devices report what they received ("opl 20 01", "midi play", ...) here; a host
  // records it.
  std::function<void(std::string_view)> traceSink;
  void trace(std::string_view event) const {
    if (traceSink) traceSink(event);
  }

  // Set by a device when the program polled it for input (a mouse read); taken by the
  // platform when it ticks.
  void noteInputPoll() { input_polled_ = true; }
  bool takeInputPoll() {
    const bool polled = input_polled_;
    input_polled_ = false;
    return polled;
  }

  // Set by a device when the program read a status that only time can change (the DSP's
  // reset answer, a DMA terminal count, the clock); taken by the platform when it ticks.
  void noteTimePoll() { time_polled_ = true; }
  bool takeTimePoll() {
    const bool polled = time_polled_;
    time_polled_ = false;
    return polled;
  }

 private:
  bool input_polled_ = false;
  bool time_polled_ = false;
};

}  // namespace vostrakane::machine
