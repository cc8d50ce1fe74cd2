#!/usr/bin/env bash
# The loudness table of the game's sound: measure_mix.sh [BUILD_FOLDER] (build unless told).
#
# Records headless runs of the game folder and measures them with tools/measure_mix:
#   - the whole game of tools/mix/whole_game.vks with FM effects and with digitized ones,
#     each with its music and again without (no soundfont), for every effect over the
#     music under it and the whole run's peak;
#   - the game of tools/mix/songs.vks with music alone, each song for a whole loop;
#   - the title song with its lead alone and with its band alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runner=$build/src/vostrakane-headless
measure=$build/tools/measure_mix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# record NAME STAT SCRIPT [SOUNDFONT]: a run of a copy of the game folder.
record() {
  local name=$1 stat=$2 script=$3
  rm -rf "$work/$name.game"
  cp -r "$build/game" "$work/$name.game"
  printf '%s\r\n%s\r\n' "${stat% *}" "${stat#* }" >"$work/$name.game/stat.dat"
  if [ $# -gt 3 ]; then export VOSTRAKANE_SOUNDFONT=$4; else unset VOSTRAKANE_SOUNDFONT; fi
  "$runner" --data "$work/$name.game" --script "$script" --out "$work/$name" --audio "$work/$name.wav" 2>/dev/null
}

for kind in "FM:1" "digitized:2"; do
  device=${kind#*:}
  record mix$device "1 $device" "$root/tools/mix/whole_game.vks"
  record alone$device "1 $device" "$root/tools/mix/whole_game.vks" /nonexistent
  echo "## A whole game with ${kind%:*} effects"
  echo
  "$measure" effects "$work/mix$device.game" "$work/mix$device.wav" "$work/mix$device/trace.log" \
    "$work/alone$device.wav" "$work/alone$device/trace.log"
  echo
done

echo "## The songs, music alone"
echo
record songs "1 3" "$root/tools/mix/songs.vks"
"$measure" songs "$work/songs.game" "$work/songs.wav" "$work/songs/trace.log"
echo

# The title song's lead alone and its band alone: the other parts at volume 0.
printf 'key Enter\nwait 40\n' >"$work/title.vks"
for part in lead band; do
  rm -rf "$work/$part.game"
  cp -r "$build/game" "$work/$part.game"
  if [ $part = lead ]; then
    sed -E '/^part /{/^part Lead /!s/volume [0-9]+/volume 0/}' "$root/data/songs/rock2.score" >"$work/$part.score"
  else
    sed -E '/^part Lead /s/volume [0-9]+/volume 0/' "$root/data/songs/rock2.score" >"$work/$part.score"
  fi
  "$build/tools/make_song" "$work/$part.score" "$work/$part.game/sndlab/rock2.mid"
  printf '1\r\n3\r\n' >"$work/$part.game/stat.dat"
  unset VOSTRAKANE_SOUNDFONT
  "$runner" --data "$work/$part.game" --script "$work/title.vks" --out "$work/$part" --audio "$work/$part.wav"
done
echo "## The title song's lead over its band"
echo
"$measure" parts "$work/lead.game" rock2.mid "$work/lead.wav" "$work/lead/trace.log" "$work/band.wav" \
  "$work/band/trace.log"
