#!/usr/bin/env bash
# Fails when a layer includes a header of a layer above it (or beside it, for the hosts),
# or the program's own logic includes anything but its own layers below and the
# platform's service headers. The order, top down:
#   hosts (sdl, headless; each on its own) > host/common > flow > game > ui > sound
#   > platform > machine
set -u
src=${1:?source folder}
status=0
check() {  # folder, forbidden include pattern, what
  local hits
  hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($2)" "$src/$1" 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "$1 must not include $3:"
    echo "$hits"
    status=1
  fi
}
outside_program='machine/|host/|SDL|vterm|platform/host\.h'
check sound "flow/|game/|ui/|$outside_program" "the layers above it, the machine, a host or SDL"
check ui "flow/|game/|$outside_program" "the layers above it, the machine, a host or SDL"
check game "flow/|$outside_program" "the layers above it, the machine, a host or SDL"
check flow "$outside_program" "the machine, a host or SDL"
check platform 'flow/|game/|ui/|sound/|host/|SDL|vterm' "the program, a host or SDL"
check machine 'platform/|host/|flow/|ui/|game/|sound/|SDL|vterm' "anything above the machine"
check host/common 'host/sdl/|host/headless/|flow/|game/|ui/|sound/|SDL|vterm' "a host, the program or SDL"
check host/headless 'host/sdl/|SDL|vterm' "the SDL host"
check host/sdl 'host/headless/' "the headless host"
[ $status -eq 0 ] && echo "layering: clean"
exit $status
