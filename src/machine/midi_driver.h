#pragma once
// The resident MIDI driver, reached through software interrupt 0x81, playing Standard
// MIDI Files on FluidSynth into the audio mixer.
//
//   BX = 0x0500  load the song whose NUL-ended file name is at DX:AX
//   BX = 0x0501  play the loaded song from its start, looping until stopped; a song
//                already playing gives way to it
//   BX = 0x0502  stop: every note is released
// Other request codes change nothing; the registers come back as they went in.
//
// The song is read at the load by the reader the platform gives (the program's file rules
// in its current folder: a regular file only, opened without waiting, at most
// kMaxSongBytes), and its structure is checked (the header chunk, every track chunk whole
// within the file, each event whole within its track, which ends with its end-of-track
// event) before the synthesizer sees it. A song without a single note or controller
// event is taken as one that cannot be read. FluidSynth is used by the audio side only
// and opens no audio device of its own.
//
// The music is rendered ahead of the mixer a period of kPeriod_ms at a time: the
// synthesizer costs much less run for 80 ms at once than for each 10 ms buffer of a
// device (1.3% of a core against 2.2% for one song, on a machine otherwise idle). Requests are kept with their machine
// time and carried out at the first frame of the first period that starts at or after it (so a song starts at most
// kPeriod_ms late), which every host renders alike: what a period holds depends only on requests made before its first
// frame's machine time, and a host pulls that frame only once its time has come. The periods are a whole number of the
// synthesizer's own 64-frame blocks at 48 kHz, so a song's notes fall on the same frames from its start in every run.
//
// Each song that starts plays on the other of two banks of 16 of the synthesizer's
// channels. What is left on the bank it leaves, the last of the song before's release, is
// faded out and ended a second after it starts, when it lies far under the new song: the
// synthesizer would go on rendering those voices for up to ten seconds more, long after
// they can be heard.
//
// The synthesizer is started by the host with a soundfont, at once or on a thread of its
// own, or at the first song the program loads (so a game with the sound off never loads
// the soundfont). Requests made while the soundfont still loads wait for it: the song starts from
// its beginning when the soundfont is ready. Without a started synthesizer the driver
// takes every request and sounds nothing. A song plays once through the synthesizer's
// player, and when the player says it is done the song starts again from its beginning;
// a pass shorter than kShortestPass_ms is filled out with silence first, so that no song
// can keep the synthesizer restarting it. A soundfont that cannot be loaded, or a song
// that cannot be read, is reported once ("midi silent WHY" in the trace and a line on
// standard error) and every request stays harmless.
//
// Traced: "midi load NAME", "midi play", "midi stop", "midi silent WHY".

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "machine/interrupt_table.h"

namespace vostrakane::machine {

class Machine;

class MidiDriver {
 public:
  static constexpr uint8_t kVector = 0x81;
  static constexpr uint16_t kLoadRequest = 0x0500;
  static constexpr uint16_t kPlayRequest = 0x0501;
  static constexpr uint16_t kStopRequest = 0x0502;
  static constexpr size_t kMaxNameLength = 260;
  static constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";
  // No song of the game comes near this size.
  static constexpr size_t kMaxSongBytes = 16 * 1024 * 1024;
  // The shortest time between two starts of a looping song.
  static constexpr int kShortestPass_ms = 1000;
  // The music rendered ahead at a time.
  static constexpr int kPeriod_ms = 80;

  // The bytes of the file a DOS name names, or nothing when it cannot be read.
  using SongReader = std::function<std::optional<std::vector<uint8_t>>(std::string_view dosName)>;
  enum class Loading { Now, Background };

  MidiDriver();
  ~MidiDriver();
  MidiDriver(const MidiDriver&) = delete;
  MidiDriver& operator=(const MidiDriver&) = delete;

  void attach(Machine& machine);
  void serve(Registers& registers);

  // Without a reader no song can be read.
  void setSongReader(SongReader reader) { reader_ = std::move(reader); }
  // Starts the synthesizer with the soundfont (once; later calls are ignored).
  void startSynth(const std::filesystem::path& soundfont, Loading loading);
  // Starts it so when the program first loads a song.
  void startSynthAtFirstSong(const std::filesystem::path& soundfont, Loading loading);
  bool synthStarted() const { return synth_state_.load(std::memory_order_acquire) != SynthState::Off; }
  // Waits until the soundfont has loaded or failed; true when it is ready.
  bool waitUntilReady();

  // The figure beside the driver's cost: FluidSynth alone, with the soundfont and the
  // settings the driver plays with, rendering `song` (looped as the driver loops it) as
  // fast as it can in large blocks: the CPU seconds it took on the calling thread for the
  // `seconds` of sound that follow the song's first `from_seconds`, or -1 when the
  // soundfont or the song cannot be loaded. The stretch is rendered in `parts` equal
  // parts, each after `before_part` (given the part's number, from 0) has returned.
  static double synthAloneCpuSeconds(const std::vector<uint8_t>& song, const std::filesystem::path& soundfont,
                                     double from_seconds, double seconds, int parts = 1,
                                     const std::function<void(int)>& before_part = {});

  // The mixer source.
  void render(float* stereo, size_t frames, int rate_hz, int64_t start_ns);

  // The program's side: the song loaded last (empty when none or it could not be read)
  // and whether a song was asked to play and not stopped since.
  const std::string& loadedSong() const { return loaded_name_; }
  bool playing() const { return playing_; }
  // The audio side: the song it sounds now (empty when none) and how many it started.
  std::string soundingSong() const;
  uint64_t songsStarted() const;
  // The frames of the sounding song the synthesizer has rendered since it started (the
  // same stretch of the song can be rendered again alone, to compare the two's cost).
  int64_t songFramesRendered() const { return song_frames_.load(std::memory_order_relaxed); }

 private:
  enum class SynthState { Off, Loading, Ready, Failed };
  struct Song {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  struct Command {
    int64_t time_ns = 0;
    std::shared_ptr<const Song> song;  // play this one; none: stop
  };
  struct Synth;

  std::string readName(const Registers& registers) const;
  void load(const std::string& name);
  void request(std::shared_ptr<const Song> song);
  void reportSilent(const std::string& why);
  void checkSynth();
  void loadSynth(std::filesystem::path soundfont);
  void apply(const Command& command);
  void startPass();
  // The synthesizer's player starts `song` from its beginning, a new pass.
  static void restartPlayer(Synth& synth, const std::vector<uint8_t>& song);
  // Whether the song's pass is over, so that the song comes round again.
  static bool passIsOver(Synth& synth);
  // A song that starts takes the other bank of channels; what is left there ends at once,
  // and what is left on the bank it leaves fades out a while later, a step each slice.
  void changeBank();
  void fadeLeftovers();
  void endBank(int first_channel);
  void setBankExpression(int first_channel, int level);
  // Renders frames of the synthesizer into `stereo` (written, not added); false when it
  // is quiet and was not run (`stereo` is left as it was).
  bool renderSynth(float* stereo, size_t frames);
  // The mixer's question: nothing asked for and nothing sounding.
  bool quiet() const;
  // Carries out the requests due by start_ns and renders the period that starts there.
  void renderPeriod(int rate_hz, int64_t start_ns);

  Machine* machine_ = nullptr;
  SongReader reader_;
  std::shared_ptr<const Song> loaded_;
  std::string loaded_name_;
  bool playing_ = false;
  std::set<std::string> reported_;

  std::atomic<SynthState> synth_state_{SynthState::Off};
  std::string synth_failure_;  // written before the state turns Failed
  std::thread loader_;
  std::optional<std::filesystem::path> first_song_soundfont_;  // started at the first load
  Loading first_song_loading_ = Loading::Background;
  std::unique_ptr<Synth> synth_;
  std::atomic<int64_t> song_frames_{0};

  mutable std::mutex mutex_;
  std::vector<Command> pending_;
  std::string sounding_;
  uint64_t started_ = 0;
};

}  // namespace vostrakane::machine
