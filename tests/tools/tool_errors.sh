#!/usr/bin/env bash
# The tools refuse bad input with a message and a non-zero exit, never with a crash:
# assemble and render_frames given a folder, render_frames given an empty program or a backward range.
set -uo pipefail
assemble=$1
render_frames=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/folder"
: > "$dir/empty.bin"
failed=0

# expect NAME EXPECTED-TEXT COMMAND...: the command exits with 1 or 2 and prints the text on stderr.
expect() {
  local name=$1 text=$2
  shift 2
  "$@" > /dev/null 2> "$dir/err"
  local status=$?
  if [ "$status" -ne 1 ] && [ "$status" -ne 2 ]; then
    echo "$name: exit status $status"; failed=1
  fi
  if ! grep -qF -- "$text" "$dir/err"; then
    echo "$name: expected '$text' on stderr, got:"; cat "$dir/err"; failed=1
  fi
}

expect "assemble a folder" "is a folder, not a project file" "$assemble" "$dir/folder" "$dir/out.bin"
expect "render_frames a folder" "is not a program file" "$render_frames" --project "$dir/folder" 1
expect "render_frames an empty program" "is empty: it holds no program" "$render_frames" --project "$dir/empty.bin" 1
expect "render_frames a backward range" "LAST at least FIRST" "$render_frames" --range 600 0
exit $failed
