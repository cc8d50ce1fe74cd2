#!/usr/bin/env bash
# Fails when a layer includes a header of a layer above it, or the program's own logic
# includes anything but its own and the platform's service headers.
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
for layer in flow ui game sound; do
  check "$layer" 'machine/|host/|SDL|platform/host\.h' "the machine, a host or SDL"
done
check platform 'host/|SDL' "a host or SDL"
check machine 'platform/|host/|flow/|ui/|game/|sound/|SDL' "anything above the machine"
[ $status -eq 0 ] && echo "layering: clean"
exit $status
