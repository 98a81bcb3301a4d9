#!/usr/bin/env bash
# The desktop window on a virtual X server: types keys into the real window,
# checks that they arrive as the right keys, captures the window from the
# server and compares it pixel for pixel with the headless render of the
# same screen at the same scale, checks the title notice, that the window
# sleeps while it waits, and that closing it ends the program cleanly.
# Usage: window_xvfb_test.sh PROBE COMPARE CLOSE OUT_DIR
# Exit 77 (skipped) only when there is no Xvfb.
set -uo pipefail

probe=$1 compare=$2 close_window=$3 out=$4
scale=2
budget=25  # seconds for everything
title="window_probe $$"

if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed: skipped"
  exit 77
fi
for tool in xdotool xwd setxkbmap; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (the install step brings it)"; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
deadline=$((SECONDS + budget))
xvfb_pid=""
probe_pid=""
cleanup() {
  [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in probe.log probe.err xvfb.log; do
    [ -s "$out/$log" ] && { echo "--- $log:" >&2; cat "$out/$log" >&2; }
  done
  exit 1
}

# wait_until WHAT COMMAND...: polls until COMMAND succeeds, within the budget;
# gives up at once if the probe has ended.
wait_until() {
  local what=$1
  shift
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    if [ -n "$probe_pid" ] && ! probe_running; then
      "$@" && return 0
      fail "the probe ended while waiting for $what"
    fi
    sleep 0.05
  done
}

# Running, not ended (a child that ended stays a zombie until it is waited for).
probe_running() {
  [ -r "/proc/$probe_pid/stat" ] && [ "$(awk '{ print $3 }' "/proc/$probe_pid/stat")" != Z ]
}
has_line() { grep -qxF -- "$1" "$out/probe.log"; }
display_ready() { [ "$(wc -l <"$out/display")" -ge 1 ]; }
find_window() {
  window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}
title_is() { [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$1" ]; }

# Keys go to the focused window through the server's test extension, as
# from a keyboard.
type_text() { xdotool type --delay 20 -- "$1" || fail "xdotool type failed"; }
press() { xdotool key --delay 20 "$@" || fail "xdotool key failed"; }

# capture N: the probe has shown stage N; the window must equal its render.
capture() {
  wait_until "stage $1 on the screen" has_line "shown $1"
  xwd -silent -id "$window" -out "$out/stage-$1.xwd" || fail "xwd could not capture the window"
  "$compare" "$out/stage-$1.xwd" "$out/stage-$1.png" "$out/stage-$1" ||
    fail "stage $1: the window is not the headless render (pictures in $out)"
}

# The main thread's context switches: an idle wait makes almost none.
switches() {
  awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n }' "/proc/$probe_pid/status"
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$out/display" \
  >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until "the X server" display_ready
export DISPLAY=":$(head -n 1 "$out/display")"
export SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY
# A keyboard with accented letters on keys of their own: xdotool would
# otherwise borrow a key for them for an instant, and the window may look
# the key up after it was given back.
setxkbmap -layout fr || fail "cannot set the keyboard layout"

# In a sanitizer build: SDL's X11 and D-Bus libraries keep a little memory
# to the end (some in libraries already unloaded, so it cannot be told
# apart); leaks in our own code are for the unit tests to find.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$probe" --scale "$scale" --title "$title" --out "$out" >"$out/probe.log" 2>"$out/probe.err" &
probe_pid=$!
wait_until "the probe's first screen" has_line ready
wait_until "the window" find_window
xdotool windowfocus --sync "$window" || fail "cannot focus the window"

# Text screen: characters (two outside ASCII), function keys, Backspace, Esc.
type_text "Ab 7é§"
press F5 BackSpace F3 Escape Return
capture 1

before=$(switches)
sleep 1
after=$(switches)
((after - before < 20)) || fail "the waiting window woke $((after - before)) times in a second"

# Graphics, palette 1: F12 stands in for print-screen and shows a notice.
type_text "xY=1"
press F12
wait_until "the print-screen key" has_line "key 288 <PrtSc>"
wait_until "the notice in the title" title_is "$title - saved probe.png"
press Return
capture 2
wait_until "the notice to leave the title" title_is "$title"

# Graphics, palette 0, with the print-screen key itself.
type_text "3"
press Print F11 Return
capture 3

codes=$(awk '$1 == "key" { printf "%s ", $2 }' "$out/probe.log")
expected="65 98 32 55 130 21 261 8 259 27 13 120 89 61 49 288 13 51 288 267 13 "
[ "$codes" = "$expected" ] || fail "keys arrived as: $codes; expected: $expected"

"$close_window" "$window" || fail "cannot ask the window to close"
wait_until "the probe to end" has_line closed
probe_ended() { ! probe_running; }
wait_until "the probe to exit" probe_ended
wait "$probe_pid"
status=$?
probe_pid=""
[ "$status" -eq 0 ] || fail "the probe ended with status $status after the window closed"
echo "window test passed at scale $scale on display $DISPLAY ($((after - before)) wakeups in a second of waiting)"
