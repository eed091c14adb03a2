#!/usr/bin/env bash
# A long headless run of the demo campaign in ONE program run: the menu's
# Start, the pilot's name, the country, the briefing, a flight that climbs,
# flies along the strip and fires gun and rockets, the pause menu's way out
# to the map, Back to the main menu, and again, loop after loop. Built with
# AddressSanitizer (the Debug build), the run ends with LeakSanitizer's
# check; the in-game screen's state lines give the live entities and the
# engine's resources at each mission start and leave, which must not grow
# from one loop to the next.
#
#   scripts/soak.sh [minutes] [stage folder]
#
# Defaults: 30 minutes, build/debug/stage. The run is kept in a folder under
# /tmp whose name is printed; the exit status is 0 only when the program
# ended cleanly (no leak, no sanitizer report), at least two loops ran, and
# the counts stayed flat.
set -euo pipefail

minutes="${1:-30}"
root="$(cd "$(dirname "$0")/.." && pwd)"
stage="${2:-$root/build/debug/stage}"
program="$stage/bin/velmora"
if [[ ! "$minutes" =~ ^[0-9]+$ ]] || (( minutes < 1 )); then
  echo "soak: minutes must be a whole number of at least 1, not '$minutes'" >&2
  exit 2
fi
if [[ ! -x "$program" ]]; then
  echo "soak: no program at $program (build it first)" >&2
  exit 2
fi

work="$(mktemp -d /tmp/velmora-soak-XXXXXX)"
keys="$work/keys.txt"
state="$work/state.txt"
echo "soak: $minutes minutes of $program, files in $work"

# One loop takes `period` frames; at 60 frames a second of game time and
# unpaced frames a loop runs several times faster than real time, so the
# file holds far more loops than the time allows and the run is ended by
# the clock.
period=1100
loops="${SOAK_LOOPS:-20000}"
awk -v period="$period" -v loops="$loops" '
  function tap(frame, key) { printf "%d key %s 1\n%d key %s 0\n", frame, key, frame + 1, key }
  function hold(key, from, to) { printf "%d key %s 1\n%d key %s 0\n", from, key, to, key }
  function click(frame, x, y) {
    # Into the bottom-left corner first, then across to the point (the
    # pointer moves 1.5 pixels per unit).
    printf "%d mouse x -100000\n%d mouse y 100000\n%d mouse x -100000\n", frame, frame + 2, frame + 4
    printf "%d mouse x %d\n%d mouse y %d\n", frame + 6, int(x / 1.5 + 0.5), frame + 6, int((y - 768) / 1.5 - 0.5)
    printf "%d mouse button 0 1\n%d mouse button 0 0\n", frame + 8, frame + 10
  }
  BEGIN {
    for (i = 0; i < loops; ++i) {
      f = i * period
      # Main menu Start, the name page Next, the country, the briefing.
      tap(f + 60, "DIK_RETURN"); tap(f + 120, "DIK_RETURN"); tap(f + 180, "DIK_RETURN"); tap(f + 240, "DIK_RETURN")
      # Climb, fly along the strip, fire the gun and two rockets.
      hold("DIK_UP", f + 300, f + 420); hold("DIK_LEFT", f + 420, f + 520)
      hold("DIK_SPACE", f + 440, f + 600); tap(f + 480, "DIK_RETURN"); tap(f + 560, "DIK_RETURN")
      # The pause menu: its third entry leaves the mission for the map.
      tap(f + 660, "DIK_ESCAPE"); tap(f + 695, "DIK_DOWN"); tap(f + 730, "DIK_DOWN"); tap(f + 765, "DIK_RETURN")
      # The map: Back, and Yes to its question, for the main menu.
      click(f + 830, 352, 722); tap(f + 890, "DIK_LEFT"); tap(f + 920, "DIK_RETURN")
      # The pointer back to the centre of the screen, between the main
      # menu buttons, where the map looks for the country under it.
      printf "%d mouse x -100000\n%d mouse y 100000\n%d mouse x -100000\n", f + 950, f + 952, f + 954
      printf "%d mouse x %d\n%d mouse y %d\n", f + 956, 341, f + 956, -256
    }
  }' > "$keys"

mkdir -p "$work/home" "$work/data" "$work/pictures"
set +e
HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_PICTURES_DIR="$work/pictures" USER=pilot \
  VELMORA_VIDEO=null VELMORA_AUDIO=null VELMORA_FRAME_RATE=60 \
  VELMORA_INPUT="$keys" VELMORA_MISSION_STATE="$state" \
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizers/ubsan.supp" \
  LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp" \
  timeout --preserve-status -s TERM -k 120 "$((minutes * 60))" "$program" -nointro >"$work/stdout.txt" 2>"$work/stderr.txt"
status=$?
set -e

# The program ends through its normal shutdown on the clock's SIGTERM, so
# its own exit status tells: 0, or the sanitizer's report.
ok=1
if (( status != 0 )); then
  echo "soak: the program ended with status $status (see $work/stderr.txt)"
  ok=0
fi
if grep -q "ERROR: \(Address\|Leak\)Sanitizer\|runtime error:" "$work/stderr.txt"; then
  echo "soak: sanitizer report:"
  grep -m5 "ERROR: \|SUMMARY: \|runtime error:" "$work/stderr.txt" || true
  ok=0
fi

# The counts at each start and leave. The first loop fills the caches the
# menu and the mission share; from the second loop on every start, and
# every leave, must show the same counts.
if ! awk '
  {
    ent = ""; res = ""
    for (i = 2; i <= NF; ++i) {
      if ($i ~ /^entities=/) ent = substr($i, 10)
      if ($i ~ /^resources=/) res = substr($i, 11)
    }
    if ($1 != "start" && $1 != "leave") next
    if (ent == "" || res == "") { print "soak: a state line without counts: " $0; bad = 1; next }
    n[$1]++
    if (n[$1] == 2) { e0[$1] = ent; r0[$1] = res }
    if (n[$1] > 2 && (ent + 0 > e0[$1] + 0 || res + 0 > r0[$1] + 0)) {
      printf "soak: %s %d: entities=%s resources=%s, loop 2 had entities=%s resources=%s\n", $1, n[$1], ent, res, e0[$1], r0[$1]
      bad = 1
    }
    last[$1] = "entities=" ent " resources=" res
  }
  END {
    printf "soak: %d missions started, %d left; last start %s; last leave %s\n", n["start"], n["leave"], last["start"], last["leave"]
    if (n["start"] < 3) { print "soak: fewer than three loops ran"; bad = 1 }
    exit bad
  }' "$state"; then
  ok=0
fi

if (( ok )); then
  echo "soak: passed"
  exit 0
fi
echo "soak: FAILED"
exit 1
