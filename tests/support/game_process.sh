# Sourced by the shell tests that start the game: $work, a temporary folder removed on
# exit together with the game's process ($pid, when set); and `fail MESSAGE`, which says
# why, shows the files of $work named in fail_files, and exits.
work=$(mktemp -d)
pid=
fail_files=()
cleanup() {
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "${fail_files[@]}"; do [ -f "$work/$f" ] && sed "s|^|  $f: |" "$work/$f" >&2; done
  exit 1
}
