# Sourced by the install tests that check files: their arguments
#   BUILD_DIR VERSION APP_ID ICON_SIZE...
# (as build, version, app_id and sizes), a temporary folder $work removed at the end, and
# fail MESSAGE.
set -euo pipefail
build=$1
version=$2
app_id=$3
shift 3
sizes=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The files an install puts under its prefix, one path a line, relative to the prefix,
# sorted. The game folder is checked against the build's
# own game folder instead, so that new data files need no change here.
#   expected_files APP_ID SIZE...
expected_files() {
  local app_id=$1
  shift
  {
    echo games/vostrakane
    echo "share/applications/$app_id.desktop"
    echo "share/metainfo/$app_id.metainfo.xml"
    echo share/man/man6/vostrakane.6.gz
    echo share/doc/vostrakane/README.md
    echo share/doc/vostrakane/QUIRKS.md
    echo share/doc/vostrakane/changelog.gz
    echo share/doc/vostrakane/copyright
    local size
    for size in "$@"; do echo "share/icons/hicolor/${size}x${size}/apps/vostrakane.png"; done
  } | LC_ALL=C sort
}

# The width and height of a PNG file, from its header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" $5*16777216 + $6*65536 + $7*256 + $8 }'
}
