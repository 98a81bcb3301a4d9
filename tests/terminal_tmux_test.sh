#!/usr/bin/env bash
# The terminal front-end in a real terminal: tramblex runs in a shell inside
# tmux, keys are typed with send-keys and the screen is read with
# capture-pane. A session through the menu (its text and colours), a fit,
# the transformed-data plot in block characters and its picture saved by
# the print-screen key, TRAMFORE's prompt answered, and Q; then a second
# session cut short by Ctrl-C in the middle of TRAMFORE. Both times the
# terminal must be back as it was and the block and the state file a
# matched pair.
# Usage: terminal_tmux_test.sh TRAMBLEX TRAMFORE OUT_DIR
# Exit 77 (skipped) only when there is no tmux.
set -uo pipefail

tramblex=$(realpath "$1") tramfore=$(realpath "$2") out=$3
budget=40  # seconds for everything; a pass takes a few

if ! command -v tmux >/dev/null; then
  echo "tmux is not installed: skipped"
  exit 77
fi

rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")
cd "$out" || exit 1
deadline=$((SECONDS + budget))
socket="$out/tmux.socket"
tmux_() { tmux -S "$socket" "$@"; }
cleanup() { [ -n "${KEEP_TMUX:-}" ] || tmux_ kill-server 2>/dev/null; }
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- the terminal:" >&2
  tmux_ capture-pane -p -t t >&2
  exit 1
}

screen() { tmux_ capture-pane -p -t t; }
# coloured TEXT: the row that shows TEXT with its colours, as escapes from
# the row's start.
coloured() {
  local row
  row=$(screen | grep -nF -- "$1" | head -n 1 | cut -d: -f1)
  [ -n "$row" ] && tmux_ capture-pane -p -e -t t -S $((row - 1)) -E $((row - 1))
}
shows() { screen | grep -qF -- "$1"; }
# wait_for TEXT: polls the screen until TEXT stands on it, within the budget.
wait_for() {
  until shows "$1"; do
    ((SECONDS < deadline)) || fail "timed out waiting for \"$1\" on the screen"
    sleep 0.05
  done
}
keys() { tmux_ send-keys -t t "$@" || fail "send-keys failed"; }
line() { keys -l "$1" && keys Enter; }
# The terminal's state as tmux keeps it: the alternate screen, the cursor,
# the keypad mode and the wrap at the margin.
modes() { tmux_ display-message -p -t t '#{alternate_on} #{cursor_flag} #{keypad_flag} #{wrap_flag}'; }

# A shell in an 80 x 30 terminal of true colours, with a prompt to look for.
tmux_ -f /dev/null new-session -d -s t -x 80 -y 30 \
  "env -i PATH=/usr/bin:/bin HOME='$out' TERM=screen-256color COLORTERM=truecolor \
   PS1='READY\$ ' bash --norc --noprofile -i" || fail "tmux did not start"
wait_for 'READY$'
line "cd '$out' && stty -g >modes.before && clear"
wait_for 'READY$'
normal_modes=$(modes)
[ "$normal_modes" = "0 1 0 1" ] || fail "the shell's terminal is not as expected: $normal_modes"

# ---- a session ended by Q ----
line "'$tramblex' --display terminal --work work; echo \"EXIT=\$?\""
wait_for 'YOUR CHOICE ?'
wait_for 'NO MODULE HAS RUN YET.'
[ "$(modes)" = "1 1 1 0" ] || fail "the session is not on the alternate screen in raw mode: $(modes)"
# Headings and prompts brown, the rest light green, on black, in true colour.
brown=$'\e[38;2;170;85;0m\e[48;2;0;0;0m'
green=$'\e[38;2;85;255;85m\e[48;2;0;0;0m'
coloured 'MAIN MENU' | grep -qF "${brown} TRAMBLEX  -  MAIN MENU" || fail "the heading is not brown"
coloured 'YOUR CHOICE' | grep -qF "${brown}YOUR CHOICE ?" || fail "the prompt is not brown"
coloured 'POINTS:' | grep -qF "${green} POINTS: 13        X VARIABLES: 1" ||
  fail "the text is not light green"

keys R
wait_for '(Z/N) ?'
keys N
wait_for 'FIT: R = 0.9999118 (WITH INTERCEPT)'
wait_for 'LN(CELLS) ='
wait_for '+ 0.4190215 *HOURS'
wait_for 'TRAMREGR: SOLVED.'

keys V
wait_for 'PRESS ANY KEY NOW TO OBSERVE THE PLOT'
keys x
wait_for 'Y observed'
wait_for 'Press any key to continue...'
# The plot area (rows 3-20 right of the axis) holds the curve and the
# points in block characters.
blocks=$(screen | sed -n '3,20p' | cut -c 10- | grep -o '[▀▄▌▐▖▗▘▝▚▞▙▛▜▟█]' | wc -l)
[ "$blocks" -ge 40 ] || fail "only $blocks block characters in the plot area"
# F12, the print-screen key, through the terminal's own key sequence.
keys F12
wait_for 'SAVED prtsc-0001.png'
[ -s prtsc-0001.png ] || fail "F12 saved no picture"
keys x
wait_for 'TRAMVIEW: TRANSFORMED-DATA PLOT SEEN.'

keys P
wait_for 'X( 1 ) = ?'
line 3
wait_for 'Y (PREDICTED) ='
line //
wait_for '(Y/N) ?'
keys N
wait_for 'TRAMFORE: PREDICTION AND PLOT ENDED.'
keys Q
wait_for 'EXIT=0'
wait_for 'READY$'
[ "$(modes)" = "$normal_modes" ] || fail "the terminal was not put back after Q: $(modes)"
line "stty -g >modes.after && cmp modes.before modes.after && echo MODES-SAME"
wait_for 'MODES-SAME'
grep -qF '"coefficients": [2.874292,0.41902152],' work/block.json || fail "the block has not the fit"
grep -qF '"return_code": 3,' work/block.json || fail "the block is not TRAMFORE's hand-over"

# ---- a session cut short by Ctrl-C in TRAMFORE ----
line "clear; '$tramblex' --display terminal --work work"
wait_for 'YOUR CHOICE ?'
keys R
wait_for '(Z/N) ?'
keys N
wait_for 'TRAMREGR: SOLVED.'
keys P
wait_for 'X( 1 ) = ?'
cp work/block.json block.at-hand-over
cp work/TRAMSTAT.DAT state.at-hand-over
keys -l 4.5
wait_for 'X( 1 ) = ? 4.5'
keys C-c
# The program ends by the signal, as a shell expects of a program that
# Ctrl-C stopped: the shell drops the rest of the line and prompts again.
wait_for 'READY$'
line 'echo "EXIT=$?"'
wait_for 'EXIT=130'
[ "$(modes)" = "$normal_modes" ] || fail "the terminal was not put back after Ctrl-C: $(modes)"
cmp -s work/block.json block.at-hand-over || fail "Ctrl-C changed the block"
cmp -s work/TRAMSTAT.DAT state.at-hand-over || fail "Ctrl-C changed the state file"
# The pair is one: TRAMFORE takes it and reads the state file, and stops
# only at its first wait for a key, which an empty key script does not have.
: >no.keys
cp work/block.json pair-check.json
"$tramfore" --block pair-check.json --drive B=work --keys no.keys >/dev/null 2>pair-check.err
status=$?
[ "$status" -eq 3 ] || fail "TRAMFORE did not take the pair (status $status: $(cat pair-check.err))"
# And the terminal is usable: a command typed there runs and is echoed.
line "stty -g >modes.after && cmp modes.before modes.after && echo STILL-USABLE"
wait_for 'STILL-USABLE'
echo "terminal test passed in $SECONDS s"
