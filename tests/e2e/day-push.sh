#!/usr/bin/env bash
# The busiest market: quote-sim pushes as fast as the link reads (its
# burst) while its clock runs a trading minute a second, with the quote
# table, the trend and the daily K-line of cu2602 open. Every one of twenty
# keys moves the K-line's cross-hair within a second, the screen follows
# the market, and the push link is the one connection it was at the start.
# Usage: day-push.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
suite=push
sim_args=(--push-rate burst --clock-step 1)
source "$(dirname "$0")/harness.sh"

# The program's end of its push link: its local address, one line a link.
pushes_port=$(sed -n 's/^Port2=\([0-9]*\).*/\1/p' "$work/bin/server.ini" | head -1)
push_links() { ss -Htn state established "( dport = :$pushes_port )" 2>/dev/null | awk '{ print $3 }' | sort; }

run_steps <<'STEPS'
side tab 分时K线                 | side 分时K线           | -                  | -              | view:5
STEPS

step_no=$((step_no + 1))
step_name="one push link"
link=$(push_links)
[ "$(echo "$link" | grep -c .)" -eq 1 ] || fail "push links at the start: '$link'"
echo "ok $suite $step_no $step_name"

# The K-line's plot, below the trend and left of the side panel, and its
# cross-hair: the column of white or cyan that runs down most of the plot.
plot=(512 280 230 185)
cross_column() {
  local col n
  read -r col n <<<"$("$x" column : $((fx + plot[0])) $((fy + plot[1])) "${plot[2]}" "${plot[3]}" 0 255 200 255 200 255)"
  [ "$n" -ge $((plot[3] * 3 / 5)) ] && echo "$col"
}
step_no=$((step_no + 1))
step_name="K-line cross-hair on"
frame_geometry
click 740 380
key Right
wait_until 3 cross_column >/dev/null || fail "no cross-hair in the K-line"
[ "${E2E_SHOTS:-}" = 1 ] && import -window root "$shots/$suite-crosshair.png"
echo "ok $suite $step_no $step_name (x $(cross_column))"

# Ten bars left and ten back: each key moves the cross-hair within a second.
for k in $(seq 1 20); do
  step_no=$((step_no + 1))
  direction=Left
  [ "$k" -gt 10 ] && direction=Right
  step_name="key $k: $direction"
  check_alive
  before=$(cross_column)
  [ -n "$before" ] || fail "the cross-hair went"
  started=$(now_ms)
  xdotool key --clearmodifiers "$direction"
  moved() {
    local now
    now=$(cross_column) || return 1
    if [ "$direction" = Left ]; then [ "$now" -lt "$before" ]; else [ "$now" -gt "$before" ]; fi
  }
  wait_until 1 moved || fail "the cross-hair stayed at x $before for a second"
  echo "ok $suite $step_no $step_name ($(($(now_ms) - started)) ms, x $before to $(cross_column))"
done
key Escape

# The market moves on the screen: the trend and the table change within seconds.
step_no=$((step_no + 1))
step_name="the screen follows the market"
snap before
wait_until 10 region_changed view 0.2 || fail "the page did not change while the market moved"
echo "ok $suite $step_no $step_name"

step_no=$((step_no + 1))
step_name="still the same push link"
[ "$(push_links)" = "$link" ] || fail "the push link was made again: '$link' then '$(push_links)'"
echo "ok $suite $step_no $step_name"

close_and_check_exit
echo "push: keys answered at quote-sim's fastest push"
