#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz and runs each of them briefly.
#   fuzz.sh [SECONDS]    seconds per target (default 30, or $VOSTRAKANE_FUZZ_SECONDS)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${VOSTRAKANE_FUZZ_SECONDS:-30}}
dir="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOSTRAKANE_FUZZ=ON -DVOSTRAKANE_SANITIZE=ON -DVOSTRAKANE_SDL=OFF -DVOSTRAKANE_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target fuzz_gif fuzz_wave make_gif_seeds vk_game_data

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# The picture viewer: a few small pictures and the logo to start from.
corpus="$dir/fuzz-corpus/gif"
artifacts="$dir/fuzz-artifacts/gif/"
mkdir -p "$corpus" "$artifacts"
"$dir/tests/fuzz/make_gif_seeds" "$corpus"
cp "$dir/game/logo4.gif" "$corpus/logo4.gif"
"$dir/tests/fuzz/fuzz_gif" -max_total_time="$seconds" -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus"

# The digitized effects: the game's six effect files to start from.
corpus="$dir/fuzz-corpus/wave"
artifacts="$dir/fuzz-artifacts/wave/"
mkdir -p "$corpus" "$artifacts"
cp "$dir"/game/sndlab/*.wav "$corpus/"
"$dir/tests/fuzz/fuzz_wave" -max_total_time="$seconds" -max_len=40000 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus"
