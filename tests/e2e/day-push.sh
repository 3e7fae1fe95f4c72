#!/usr/bin/env bash
# The busiest market: quote-sim pushes as fast as the link reads (its
# burst) while its clock runs a trading minute a second, with the quote
# table, the trend and the daily K-line of cu2602 open. Every one of twenty
# keys moves the K-line's cross-hair within a second, the screen follows
# the market, the push link is the one connection it was at the start,
# quote-sim's record of cu2602 shows each of its trades pushed once, and once
# quote-sim halts the market, the tick lists and day volumes of the K-line
# and the trend, read off the screen, show the trades of that record.
# Usage: day-push.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
suite=push
# quote-sim writes down every trade of cu2602 it sends, once sent.
pushed=$(mktemp)
sim_args=(--push-rate burst --clock-step 1 --push-record "cu2602:$pushed")
# The charts' quote pages hold the day volume and the last price alone, so
# that their tick lists show under them.
before_start() { sed -i 's/^DetailItem3\([0-9]\)=.*/DetailItem3\1=7,1/' "$work/cfg/defui.ini"; }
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

# A chart's side panel (frame coordinates: left, top, height down to its
# tabs; read as wide as a tick row) holds the quote row (总手 left, 最新 right), the list's header and
# the tick rows, each row's time, price, volume and open-interest change left
# of the trade's nature. The panel's left edge and the rows' edges are left
# out: a framed row's frame is drawn there.
kline_panel=(750 253 217)
trend_panel=(750 56 414)
tick_row_width=232
# The day volume's place in the quote row: between its label and 最新.
volume_cell=(40 90)
# read_panel <panel>: the side panel into panel_volume and panel_ticks (time
# price volume, one row a line, oldest first); 1 with the reason in panel_error.
read_panel() {
  local -n at=$1
  local bands=() top height row
  panel_volume= panel_ticks= panel_error=
  snap panel
  while read -r top height; do
    [ "$height" -ge 8 ] && bands+=("$top $height")
  done < <("$x" lines "$work/panel.img" $((fx + at[0])) $((fy + at[1])) "$tick_row_width" "${at[2]}")
  [ "${#bands[@]}" -ge 4 ] || { panel_error="${#bands[@]} lines of text in the side panel"; return 1; }
  read -r top height <<<"${bands[1]}"
  panel_volume=$("$x" text "$work/panel.img" $((fx + at[0] + volume_cell[0])) $((top - 2)) "${volume_cell[1]}" \
    $((height + 4)) Arial 14 2>"$work/read.err") || { panel_error="the day volume: $(tail -1 "$work/read.err")"; return 1; }
  for band in "${bands[@]:3}"; do
    read -r top height <<<"$band"
    row=$("$x" text "$work/panel.img" $((fx + at[0])) $((top - 2)) "$tick_row_width" $((height + 4)) Arial 14 \
      2>"$work/read.err") || { panel_error="the tick row at y $top: $(tail -1 "$work/read.err")"; return 1; }
    [[ "$row" =~ ^([0-9][0-9]:[0-9][0-9])\ ([0-9]+)\ ([0-9]+)\ [+-][0-9]+$ ]] ||
      { panel_error="the tick row at y $top reads '$row'"; return 1; }
    panel_ticks+="${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]}"$'\n'
  done
}
# quote-sim's trades of cu2602 as the tick list shows them (time price
# volume), and the day volume it pushed last, from its record. The record
# counts the night's hours past midnight on from 24; the list shows them
# as the wall clock does, 00 to 23.
recorded_ticks() {
  awk '$2 == "trade" && seen { printf "%02d:%s %d %d\n", substr($3, 1, 2) % 24, substr($3, 3, 2), $4, $5 - volume }
       { seen = 1; volume = $5 }' "$pushed"
}
recorded_volume() { awk 'END { print $5 }' "$pushed"; }
# panel_matches <panel> <newer>: the panel shows the recorded trades before
# the newest <newer> ones, as many as it has rows, and the last day volume.
panel_matches() {
  local want n
  read_panel "$1" || return 1
  n=$(grep -c . <<<"$panel_ticks")
  want=$(recorded_ticks | head -n "-$2" | tail -n "$n")
  [ "$panel_ticks" = "$want"$'\n' ] ||
    { panel_error="the tick list shows"$'\n'"$panel_ticks""quote-sim pushed"$'\n'"$want"; return 1; }
  [ "$panel_volume" = "$(recorded_volume)" ] ||
    { panel_error="the day volume shows $panel_volume, quote-sim pushed $(recorded_volume)"; return 1; }
}
panel_rows() { grep -c . <<<"$panel_ticks"; }

"$x" textcheck Arial 14 2>"$work/read.err" ||
  fail "the screen reader does not read its own drawings: $(grep -v XDG_RUNTIME "$work/read.err")"
# The market halts once quote-sim pushed three screens of trades: what it
# sent goes on reaching the screen, and no trade follows it.
enough_trades() { [ "$(grep -c ' trade ' "$pushed")" -ge 40 ]; }
wait_until 30 enough_trades || fail "quote-sim pushed $(grep -c ' trade ' "$pushed") trades of cu2602 in half a minute"
kill -USR1 "$kt_sim_pid"

step_no=$((step_no + 1))
step_name="the K-line's tick list and day volume show quote-sim's last trades"
wait_until 20 panel_matches kline_panel 0 || fail "$panel_error"
echo "ok $suite $step_no $step_name ($(panel_rows) rows, day volume $panel_volume)"

# A double click frames the newest row; each Up key frames the row before,
# and the list scrolls with it: two screens up, the framed row on top.
step_no=$((step_no + 1))
step_name="the K-line's tick list two screens up shows quote-sim's trades"
back=$((2 * $(panel_rows)))
frame_geometry
dclick 880 435
for _ in $(seq 1 "$back"); do key Up; done
wait_until 20 panel_matches kline_panel $((back - $(panel_rows) + 1)) || fail "$panel_error"
echo "ok $suite $step_no $step_name ($(panel_rows) rows $back trades back)"

# The trend's pane zoomed: its list shows a dozen rows.
step_no=$((step_no + 1))
step_name="the trend's tick list and day volume show quote-sim's last trades"
click 600 150
key F7
wait_until 20 panel_matches trend_panel 0 || fail "$panel_error"
echo "ok $suite $step_no $step_name ($(panel_rows) rows, day volume $panel_volume)"

close_and_check_exit
echo "push: keys answered at quote-sim's fastest push"
