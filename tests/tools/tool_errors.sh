#!/usr/bin/env bash
# The tools refuse bad input with a message and a non-zero exit, never with a crash and never by
# guessing: assemble given a folder, an empty text or a program without an end; render_frames given a
# missing, empty, folder or malformed program, a frame number that is not one, or a frame past the end.
# Whatever a message quotes of the input or the arguments comes with its control bytes written as \xNN.
set -uo pipefail
assemble=$1
render_frames=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/folder"
: > "$dir/empty.bin"
head -c 300 /dev/zero > "$dir/short.bin"          # one command and a piece of the next
: > "$dir/empty.txt"
printf '# nothing but a comment\n\n' > "$dir/comment.txt"
printf 'Header "no end"\nTime\n' > "$dir/no_end.txt"
failed=0

# expect NAME STATUS EXPECTED-TEXT COMMAND...: the command exits with STATUS and prints the text on stderr.
expect() {
  local name=$1 want=$2 text=$3
  shift 3
  "$@" > /dev/null 2> "$dir/err"
  local status=$?
  if [ "$status" -ne "$want" ]; then
    echo "$name: exit status $status, expected $want"; failed=1
  fi
  if ! grep -qF -- "$text" "$dir/err"; then
    echo "$name: expected '$text' on stderr, got:"; cat "$dir/err"; failed=1
  fi
}

expect "assemble a folder" 1 "is a folder, not a project file" "$assemble" "$dir/folder" "$dir/out.bin"

# A text without an end is refused and no program is written (not even an empty one).
while read -r text message; do
  rm -f "$dir/out.bin"
  expect "assemble $text" 1 "$message" "$assemble" "$dir/$text" "$dir/out.bin"
  [ ! -e "$dir/out.bin" ] || { echo "assemble $text: wrote a program"; failed=1; }
done <<'EOF'
empty.txt empty.txt: the project holds no command: a program needs at least an End
comment.txt comment.txt: the project holds no command
no_end.txt no_end.txt: the program has no End or ProgramEnd
EOF

# Control bytes and bytes of 0x80 and above in the input are written as \xNN in the message, never sent
# raw. Each case: a name, the first line of the text (printf's escapes) and what the message shows of it.
while read -r name line shown; do
  printf "$line\nEnd\n" > "$dir/$name.txt"
  expect "assemble $name" 1 "unknown operator '$shown'" "$assemble" "$dir/$name.txt" "$dir/out.bin"
  if LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f-\xff]' "$dir/err"; then
    echo "assemble $name: a raw byte reached stderr:"; od -c "$dir/err" | head -5; failed=1
  fi
done <<'CASES'
bell Time\a Time\x07
escape Time\033[2J Time\x1b[2J
latin1 Caf\351 Caf\xe9
csi Time\2332J Time\x9b2J
utf8 Caf\303\251\377 Caf\xc3\xa9\xff
CASES

expect "render_frames a missing program" 1 "missing.bin does not exist" \
  "$render_frames" --project "$dir/missing.bin" 1
expect "render_frames a folder" 1 "is not a program file" "$render_frames" --project "$dir/folder" 1
expect "render_frames an empty program" 1 "is empty: it holds no program" "$render_frames" --project "$dir/empty.bin" 1
expect "render_frames a cut program" 1 "short.bin is not a program file: its 300 bytes end inside a command" \
  "$render_frames" --project "$dir/short.bin" 1
expect "render_frames a backward range" 2 "LAST at least FIRST" "$render_frames" --range 600 0

# An --out folder that is missing is made (render_frames_png.sh); one that cannot be is refused before
# anything is drawn.
expect "render_frames --out a file" 1 "--out $dir/empty.txt is not a folder" \
  "$render_frames" --out "$dir/empty.txt" 0
expect "render_frames --out inside a file" 1 "--out $dir/empty.txt/frames does not exist and cannot be made" \
  "$render_frames" --out "$dir/empty.txt/frames" 0

# Frame numbers are whole numbers from 0 to the last frame; nothing else is read as one.
while read -r arg message; do
  expect "render_frames frame '$arg'" 2 "$message" "$render_frames" --out "$dir" "$arg"
  expect "render_frames --range 0 '$arg'" 2 "$message" "$render_frames" --range 0 "$arg"
done <<'EOF'
abc 'abc' is not a frame number (a whole number from 0 to 4737)
12abc '12abc' is not a frame number
1e3 '1e3' is not a frame number
-5 '-5' is not a frame number
+5 '+5' is not a frame number
0x10 '0x10' is not a frame number
4738 frame 4738 is past the end of the demo: its last frame is 4737
99999999999999999999 frame 99999999999999999999 is past the end of the demo
EOF
# A frame number, an --range argument or an --out folder that quotes control bytes or bytes of 0x80 and
# above is echoed with them written as \xNN. Each case: where the text goes (a frame, the first or the
# last of --range, --out), the text (printf's escapes) and what the message shows of it.
while read -r where text shown; do
  arg=$(printf "$text")
  case $where in
    frame) set -- "$arg" ;;
    first) set -- --range "$arg" 10 ;;
    last) set -- --range 0 "$arg" ;;
    out) : > "$dir/$arg"; set -- --out "$dir/$arg" 0 ;;
  esac
  expect "render_frames $where $text" "$([ "$where" = out ] && echo 1 || echo 2)" "$shown" "$render_frames" "$@"
  if LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f-\xff]' "$dir/err"; then
    echo "render_frames $where $text: a raw byte reached stderr:"; od -c "$dir/err" | head -5; failed=1
  fi
done <<'CASES'
frame \033[31m '\x1b[31m' is not a frame number
frame 12\a '12\x07' is not a frame number
frame 9\2332J '9\x9b2J' is not a frame number
first \033]0;title\a '\x1b]0;title\x07' is not a frame number
last 4\303\251 '4\xc3\xa9' is not a frame number
out caf\351\033[2J caf\xe9\x1b[2J is not a folder
CASES

# The files the program reads that the working directory cannot give are named, each under what is wrong
# with it: missing when the name is not there, not a regular file when it is a named pipe, a device or a
# folder (none is opened, so a pipe never blocks the run). Each case: what the name is (a pipe, a folder,
# a device, nothing, a file) and the line expected on stderr ("-" for none).
printf 'LoadImage 12 "pictures/x.png"\nEnd\n' > "$dir/reads.txt"
"$assemble" "$dir/reads.txt" "$dir/reads.bin" > /dev/null 2>&1
while read -r kind message; do
  rm -rf "$dir/work"
  mkdir -p "$dir/work/pictures"
  case $kind in
    pipe) mkfifo "$dir/work/pictures/x.png" ;;
    folder) mkdir "$dir/work/pictures/x.png" ;;
    device) ln -s /dev/null "$dir/work/pictures/x.png" ;;
    file) cp "$(dirname "$0")/../fixtures/golden/frame_00195.png" "$dir/work/pictures/x.png" ;;
  esac
  (cd "$dir/work" && timeout 60 "$render_frames" --project ../reads.bin --out . 0 > /dev/null 2> "$dir/err")
  status=$?
  [ "$status" -eq 0 ] || { echo "render_frames reading a $kind: exit status $status"; failed=1; }
  if [ "$message" = - ]; then
    if grep -q "the frames are drawn without" "$dir/err"; then
      echo "render_frames reading a $kind: named a file it can use:"; cat "$dir/err"; failed=1
    fi
  elif ! grep -qF -- "$message" "$dir/err"; then
    echo "render_frames reading a $kind: expected '$message' on stderr, got:"; cat "$dir/err"; failed=1
  fi
done <<'CASES'
nothing 1 file the program reads is missing from the working directory
pipe 1 file the program reads is not a regular file in the working directory
folder 1 file the program reads is not a regular file in the working directory
device 1 file the program reads is not a regular file in the working directory
file -
CASES

# A model that crashes its decoder is drawn without, and named once at the end with the reason; the
# run itself succeeds, as the player's would.
sed 's/Material Stone/Matebial Stone/' "$(dirname "$0")/../../resources/demo/models/pyramid.x" > "$dir/crash.x"
printf 'LoadXMesh 3 "crash.x"\nLoadXMesh 4 "crash.x"\nEnd\n' > "$dir/crash.txt"
"$assemble" "$dir/crash.txt" "$dir/crash.bin" > /dev/null 2>&1
cd "$dir" || exit 1
expect "render_frames a crashing model" 0 \
  "1 file the program reads is unreadable to the decoding process, so the frames are drawn without it: crash.x (the decoder crashed)" \
  "$render_frames" --project crash.bin --out "$dir/crash_frames" 0
cd - > /dev/null || exit 1
expect "render_frames an empty frame" 2 "'' is not a frame number" "$render_frames" ""
ls "$dir"/frame_*.png > /dev/null 2>&1 && { echo "render_frames wrote a frame for a refused number"; failed=1; }
exit $failed
