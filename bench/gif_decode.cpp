// Decoding a picture: the picture viewer (header, colour registers, background fill and
// the decoding into the frame buffer) against giflib's decoder reading the same file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program/ui/picture/gif_fixtures.h"
#include "program/ui/picture_viewer.h"
#include "support/folders.h"
#include "support/headless_runs.h"

namespace {

using vostrakane::testing::Bench;
using vostrakane::testing::TempDirectory;
namespace gif = vostrakane::testing::gif;

// A folder with the built logo and a full screen of 256-colour noise.
const TempDirectory& pictures() {
  static const TempDirectory dir;
  return dir;
}

// Both benchmarks call this before their timed loops, so whichever runs first fills the folder and
// later calls return at once.
void preparePictures() {
  static bool done = false;
  if (done) return;
  done = true;
  const TempDirectory& dir = pictures();
  std::filesystem::copy_file(vostrakane::testing::gameDirectory() / "logo4.gif", dir.path() / "logo4.gif",
                             std::filesystem::copy_options::overwrite_existing);
  dir.write("noise.gif", gif::encodeWithGiflib(gif::noisePicture(320, 200, 256, 2024)));
}

void viewer(benchmark::State& state, const char* name) {
  preparePictures();
  Bench bench("", pictures().path());
  // The timing loop sits inside a single call, so what the call does before and after the lambda
  // stays out of the figure.
  bench.call([&] {
    for (auto _ : state) vostrakane::ui::showGifPicture(name);
  });
  // An item is a pixel: 320 * 200 counts 64,000 for each iteration, whichever file is decoded.
  state.SetItemsProcessed(state.iterations() * 320 * 200);
}

void giflib(benchmark::State& state, const char* name) {
  preparePictures();
  const std::string path = (pictures().path() / name).string();
  // Opening, decoding and closing are all timed, so each iteration starts again from the file.
  for (auto _ : state) {
    int error = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &error);
    if (file == nullptr || DGifSlurp(file) != GIF_OK) {
      state.SkipWithError("giflib cannot read the picture");
      // SkipWithError only marks the run as failed; the break keeps the lines below from using a
      // null file or missing images.
      break;
    }
    // RasterBits holds colour indexes in memory, so this figure includes no drawing to a screen.
    benchmark::DoNotOptimize(file->SavedImages[0].RasterBits);
    DGifCloseFile(file, &error);
  }
  state.SetItemsProcessed(state.iterations() * 320 * 200);
}

}  // namespace

BENCHMARK_CAPTURE(viewer, logo, "logo4.gif")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(giflib, logo, "logo4.gif")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(viewer, noise, "noise.gif")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(giflib, noise, "noise.gif")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
