#!/usr/bin/env bash
# The trading side of the real program on a virtual X display: after the
# quote login the trading panel's login page takes an account and a dynamic
# password, the notices are confirmed, the first quote row's contract goes
# into the order entry, 买入 is pressed and confirmed, the broker gets the
# order, and the window is photographed. Then the program is closed.
# Usage: x11-trading.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
journal=$(mktemp)
sim_args=(--trade-journal "$journal")
# The places clicked below are those of a 1024 x 740 window at the origin.
wnd_pos=0,0,0,1024,740
source "$(dirname "$0")/x11-common.sh"
trap 'cleanup; rm -f "$journal"' EXIT

eval "$(xdotool getwindowgeometry --shell "$frame")"
fx=$X fy=$Y
# (No --sync: a move onto the place the pointer already is would wait on.)
at() { xdotool mousemove $((fx + $1)) $((fy + $2)) sleep 0.05 click 1; sleep 0.15; }
# pixels X Y W H TEST: the pixels of a rectangle of the frame, as shown on the screen, whose
# red, green and blue (r, g, b from 0 to 255) pass an awk test. The screen's pixels come with
# the depth of the header's third figure (65535 from the X server).
pixels() {
  import -window root -crop "$3x$4+$((fx + $1))+$((fy + $2))" txt:- 2>/dev/null |
    awk -F'[(,)]' 'NR == 1 { split($0, head, ","); scale = 255 / head[3]; next }
      { r = $3 * scale; g = $4 * scale; b = $5 * scale }
      '"$5"' { n++ }
      END { print n + 0 }'
}
red_pixels() { pixels "$@" 'r > 200 && g < 90 && b < 90'; }
ink_pixels() { pixels "$@" 'r < 250 || g < 250 || b < 250'; }

# The panel's login page, centred under the quotes of the 1024-pixel frame:
# account, password, then 动态密码 as the security kind (no picture to read).
sleep 1
at 530 537
xdotool type --delay 20 "8001"
at 540 566
xdotool type --delay 20 "123456"
# The page's key routing keeps Down for its own fields: Alt+Down opens the list.
at 505 597
xdotool key alt+Down Down Return
# A click while the list is still open only closes it: typed until the box shows the code.
typed=
for _ in $(seq 1 20); do
  at 584 597
  xdotool key Home shift+End
  xdotool type --delay 20 "777777"
  sleep 0.2
  if [ "$(ink_pixels 556 591 55 12)" -ge 40 ]; then
    typed=1
    break
  fi
done
[ -n "$typed" ] || fail "the dynamic password never reached its box"
at 657 628

# The notice and statement pages each wait for 确认; the trading page shows
# the red 买入 caption.
entered=
for _ in $(seq 1 20); do
  sleep 0.8
  kill -0 "$kesta" 2>/dev/null || fail "kesta ended during the trading login"
  if [ "$(red_pixels 150 650 70 25)" -gt 20 ]; then
    entered=1
    break
  fi
  at 475 703
done
[ -n "$entered" ] || fail "no trading page after the trading login"

# The first quote row's contract into the order entry, then 买入 and Yes.
at 200 89
sleep 0.5
at 183 660
question=$(wait_window "^确认$" 50) || fail "no order question"
xdotool windowfocus --sync "$question" 2>/dev/null
xdotool key Return
for _ in $(seq 1 50); do
  grep -q '^INSERT|[^|]*|cu2602|0|0|' "$journal" && break
  sleep 0.1
done
grep -q '^INSERT|[^|]*|cu2602|0|0|' "$journal" || fail "the broker got no order: $(cat "$journal")"
sleep 1
import -window root "$build/screenshots/x11-trading.png" || fail "no screenshot"

close_and_check_exit
echo "order placed through the trading panel, closed with code 0"
