// The friend's key to the friend's changed picture, through the seat server on loopback:
// a WebSocket client sends a key; the benchmark's own thread plays the game's, polling
// the seat's input once a millisecond as the window pumps its events, draws a change for
// the key and publishes it; the time ends when the client has the update's Frame. The
// game's own time from a key to its drawing is not in it. The keys come 50 a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/seat/seat_client.h"
#include "host/seat/seat_server.h"

namespace {

using namespace vostrakane::host::seat;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void BM_SeatKeyToPicture(benchmark::State& state) {
  SeatServer server;
  server.start("127.0.0.1", 0);
  std::vector<Rgb> colours(16, Rgb{0, 0, 0});
  for (int i = 0; i < 16; ++i) colours[i] = {static_cast<uint8_t>(i * 16), 0, 0};
  MemoryPicture picture(640, 350, colours);
  testing::SeatClient client(server.port(), "/seat?join=" + server.joinCode());
  // The join's whole picture.
  const auto until = Clock::now() + 5s;
  bool joined = false;
  while (!joined && Clock::now() < until) {
    server.publish(picture, {});
    joined = client.nextOf(static_cast<uint8_t>(ServerMessage::Frame), 5ms).has_value();
  }
  if (!joined) {
    state.SkipWithError("the client did not join");
    return;
  }
  SeatInput key;
  key.usage = 0x2C;  // Space
  uint8_t colour = 1;
  std::vector<double> times_ms;
  for (auto _ : state) {
    times_ms.clear();
    for (int i = 0; i < 200; ++i) {
      key.down = !key.down;
      const Clock::time_point start = Clock::now();
      client.send(pageMessage(key));
      bool drawn = false;
      bool seen = false;
      const auto limit = start + 2s;
      while (!seen && Clock::now() < limit) {
        if (!drawn && server.pollInput()) {
          picture.fill({200, 100, 24, 14}, colour);
          colour = static_cast<uint8_t>(colour % 15 + 1);
          drawn = true;
        }
        server.publish(picture, {});
        seen = drawn && client.nextOf(static_cast<uint8_t>(ServerMessage::Frame), 1ms).has_value();
        if (!drawn) std::this_thread::sleep_for(1ms);
      }
      if (!seen) {
        state.SkipWithError("no picture came back within 2 s");
        return;
      }
      times_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      // Keys at a fast typist's pace, well inside the seat's rate limit.
      std::this_thread::sleep_until(start + 20ms);
    }
  }
  std::sort(times_ms.begin(), times_ms.end());
  state.counters["keys"] = static_cast<double>(times_ms.size());
  state.counters["median_ms"] = times_ms[times_ms.size() / 2];
  state.counters["p90_ms"] = times_ms[times_ms.size() * 9 / 10];
  state.counters["max_ms"] = times_ms.back();
}
BENCHMARK(BM_SeatKeyToPicture)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
