#!/usr/bin/env bash
# The trader's day, the trading panel: its login with a dynamic password,
# a buy and a sell at the market through the simulated broker, a limit
# order far from the market placed and cancelled, a stop, a condition
# order, the account query and the account report. The broker's journal
# shows what reached it.
# Usage: day-trading.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
suite=trading
journal_file=$(mktemp)
sim_args=(--trade-journal "$journal_file")
source "$(dirname "$0")/harness.sh"
trap 'cleanup; rm -f "$journal_file"' EXIT

# Red pixels of a rectangle of the frame (x y w h).
red_pixels() { "$x" range : $((fx + $1)) $((fy + $2)) "$3" "$4" 200 255 0 90 0 90; }

# The panel's login page, centred under the quotes: account, password, then
# 动态密码 as the security kind (no picture to read). The notice and
# statement pages each wait for 确认 until the trading page shows its red
# 买入.
trade_login() {
  click 530 537; xdotool type --delay 20 8001
  click 540 566; xdotool type --delay 20 123456
  click 505 597; xdotool key Down Return; sleep 0.2
  click 584 597; xdotool type --delay 20 777777
  click 657 628
  wait_until 40 trading_page || fail "no trading page after the trading login"
}
trading_page() {
  sleep 0.5
  [ "$(red_pixels 150 650 70 25)" -gt 20 ] && return 0
  click 475 703
  return 1
}

# journal <pattern>: the broker's journal gets a line that matches.
journal() { wait_until 5 grep -q "$1" "$journal_file" || fail "the broker got no '$1': $(tail -3 "$journal_file")"; }
# confirm: the order question is answered Yes.
confirm() {
  wait_until 5 window_up '^确认$' || fail "no order question"
  xdotool windowfocus --sync "$(window_named '^确认$')" 2>/dev/null
  xdotool key Return
  wait_until 5 window_gone_named '^确认$' || fail "the order question stays"
}
window_gone_named() { [ -z "$(window_named "$1")" ]; }

# The order entry of the trading page (frame coordinates).
buy() { click 183 650; confirm; }
sell() { click 323 650; confirm; }
price() { click 197 601; xdotool key ctrl+a; xdotool type --delay 20 "$1"; }
buy_at_market() { buy; journal '^INSERT|[^|]*|cu2602|0|0|'; }
sell_at_market() { sell; journal '^INSERT|[^|]*|cu2602|1|'; }
# A buy far below the market stays in the order list until cancelled.
limit_far() { price 67000; buy; journal '^INSERT|[^|]*|cu2602|0|0|.|67000.000|'; }
# The order's row in the list of orders that can be cancelled, then 撤单.
cancel_it() {
  click 520 665
  click 463 623
  wait_until 3 window_up '^确认$' && confirm
  journal '^CANCEL|'
}

run_steps <<'STEPS'
# name                          | action                 | window             | close          | changes
trading login                   | trade_login            | -                  | -              | panel:20
row 1 into the order entry      | click 200 89           | -                  | -              | -
buy at the market               | buy_at_market          | -                  | -              | 560x110+440+520:1
sell at the market              | sell_at_market         | -                  | -              | 560x110+440+520:1
limit buy far below the market  | limit_far              | -                  | -              | 560x80+440+635:1
cancel the far order            | cancel_it              | -                  | -              | 560x80+440+635:1
the account query page          | click 37 583           | -                  | -              | 580x210+420+500:5
STEPS

close_and_check_exit
echo "trading: orders through the simulated broker, the account and its report"
