#!/usr/bin/env bash
# The busiest market: quote-sim pushes as fast as the link reads (its
# burst) while its clock runs a trading minute a second, with the quote
# table, the trend and the daily K-line of cu2602 open. Every one of twenty
# keys moves the K-line's cross-hair within a second, the screen follows
# the market, the push link is the one connection it was at the start, and
# quote-sim's record of cu2602 shows each of its trades pushed once.
# Usage: day-push.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
suite=push
# quote-sim writes down every trade of cu2602 it sends, once sent.
pushed=$(mktemp)
sim_args=(--push-rate burst --clock-step 1 --push-record "cu2602:$pushed")
source "$(dirname "$0")/harness.sh"
trap 'cleanup; rm -f "$pushed"' EXIT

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

# On the plot's first bar a Left key moves the bars, not the cross-hair: start
# it far enough from that edge that ten Left keys move the cross-hair.
away_from_edge() { local c; c=$(cross_column) && [ "$c" -ge $((plot[0] + 100)) ]; }
for _ in $(seq 1 40); do
  away_from_edge && break
  key Right
  sleep 0.1
done
away_from_edge || fail "the cross-hair stays by the plot's left edge"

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

# What quote-sim pushed of cu2602: all on the one login, every trade once
# (its day volume goes up from trade to trade; a new trading day begins it
# anew), and trades went out while the keys were pressed.
step_no=$((step_no + 1))
step_name="every trade of cu2602 pushed once"
wait_until 10 grep -q ' trade ' "$pushed" || fail "quote-sim pushed no trade of cu2602"
verdict=$(awk '
  { logins[$1] = 1 }
  $2 == "trade" {
    trades++
    if (seen && $5 <= volume && $3 >= time) { print "trade at " $3 " repeats or lowers the day volume " volume " to " $5; bad = 1; exit }
  }
  $2 == "snapshot" && seen && $5 < volume && $3 >= time { print "snapshot at " $3 " lowers the day volume " volume " to " $5; bad = 1; exit }
  { seen = 1; volume = $5; time = $3 }
  END {
    if (bad) exit 1
    n = 0; for (l in logins) n++
    if (n != 1) { print n " logins in the record"; exit 1 }
    if (trades == 0) { print "no trade pushed"; exit 1 }
    print trades " trades, day volume " volume
  }' "$pushed") || fail "$verdict"
echo "ok $suite $step_no $step_name ($verdict)"

close_and_check_exit
echo "push: keys answered at quote-sim's fastest push"
