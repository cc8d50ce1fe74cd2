#!/usr/bin/env bash
# Sets everything up, builds and starts the game in a window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd "$root/build/game"
# The digitized effects read the card's settings from BLASTER, as on a PC.
export BLASTER="${BLASTER:-A220 I5 D1 T3}"
exec "$root/build/src/vostrakane" "$@"
