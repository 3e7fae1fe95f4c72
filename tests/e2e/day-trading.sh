#!/usr/bin/env bash
# The trader's day, the trading panel: its login with a dynamic password,
# a buy and a sell at the market through the simulated broker, a limit
# order far from the market placed and cancelled, a stop on a position and
# a condition order set and removed again, orders the exchange or the broker
# refuses (beyond the daily limit, beyond the funds) and one the panel itself
# refuses (off the tick), an order filled in part and its rest cancelled,
# the account query (with a date and without one) and the account report.
# The broker's journal shows what reached it, its fills log what traded.
# Usage: day-trading.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
# The simulators' trading day is 20261211, while the account report's week
# ends on the machine's day: the trader's day runs on that date, at the true
# time of day, so that the week holds the broker's earlier days whenever the
# suite runs.
if [ -z "${KT_E2E_DATED:-}" ] && command -v faketime >/dev/null; then
  offset=$(( $(date -d "2026-12-11 $(TZ=CST-8 date +%T) +0800" +%s) - $(date +%s) ))
  KT_E2E_DATED=1 FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1 \
    exec faketime -f "$(printf '%+d' "$offset")" bash "$0" "$@"
fi
suite=trading
journal_file=$(mktemp)
fills_file=$(mktemp)
roll_fills=$(mktemp)
# Funds for 400 lots of copper at 75000 (15,000,000 of margin) but not for 500;
# a week of earlier trading days for the account report to add up.
sim_args=(--trade-journal "$journal_file" --trade-fills "$fills_file" --trade-funds 16000000 --trade-history 5)
# The simulators start again on the ports they had (restart_sims below): ports
# under the range the machine gives out for other links and port-0 listeners,
# so that no other test running meanwhile can take one while they are down.
read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || low=32768
first_port=$((low - 12000 + RANDOM % 11990))
sim_args+=(--port "$first_port" --rt-port $((first_port + 1)) --trade-port $((first_port + 2)))
source "$(dirname "$0")/harness.sh"
trap 'cleanup; rm -f "$journal_file" "$fills_file" "$roll_fills"' EXIT

# Red pixels of a rectangle of the frame (x y w h).
red_pixels() { "$x" range : $((fx + $1)) $((fy + $2)) "$3" "$4" 200 255 0 90 0 90; }

# The panel's login page, centred under the quotes: account, password, then
# 动态密码 as the security kind (no picture to read). The notice and
# statement pages each wait for 确认 until the trading page shows its red
# 买入.
trade_login() {
  # The account box remembers the last account after a restart: typed over.
  click 530 537; xdotool key Home shift+End; xdotool type --delay 20 8001
  click 540 566; xdotool key Home shift+End; xdotool type --delay 20 123456
  # Alt+Down opens the list: the page's key routing keeps Down for its fields.
  click 505 597; xdotool key alt+Down Down Return
  # A click while the list is still open only closes it: typed until the box shows the code.
  wait_until 20 code_typed || fail "the dynamic password never reached its box"
  click 657 628
  wait_until 40 trading_page || fail "no trading page after the trading login"
}
code_typed() {
  click 584 597; xdotool key Home shift+End; xdotool type --delay 20 777777; sleep 0.2
  [ "$(ink 556 591 55 12 FFFFFF)" -ge 40 ]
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
confirm() { answer '^确认$' Return; }

# The order entry of the trading page (frame coordinates).
buy() { click 183 650; confirm; }
sell() { click 323 650; confirm; }
price() { click 197 601; xdotool key Home shift+End; xdotool type --delay 20 "$1"; }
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

# Refused orders: each refusal is told once, in one box and one trade-log
# record, and nothing but the refused insert reaches the broker.
# order_of <price> [lots]: the lots typed (not one of the usual volumes,
# whose list, opened by the click, stays over the price field), then the price.
order_of() {
  if [ -n "${2:-}" ]; then
    click 197 572; xdotool key Home shift+End; xdotool type --delay 20 "$2"; sleep 0.3
  fi
  price "$1"
}
journal_lines() { wc -l <"$journal_file"; }
logged() { iconv -f GBK -t UTF-8 "$work"/user/8001/tradelog/*.phl 2>/dev/null | grep -c -- "$1"; }
# refused <price> <lots as the journal shows them> <the broker's words> [lots to type]
refused() {
  local before
  before=$(journal_lines)
  order_of "$1" "${4:-}"; buy
  answer '^错误$' Return
  journal "^INSERT|[^|]*|cu2602|0|0|.|$1.000|$2\$"
  sleep 1
  [ "$(journal_lines)" -eq $((before + 1)) ] || fail "more than the refused insert reached the broker: $(tail -2 "$journal_file")"
  window_gone_named '^错误$' || fail "the refusal is told twice"
  [ "$(logged "$3")" -eq 1 ] || fail "the trade log tells '$3' $(logged "$3") times"
}
# Off copper's tick of 10: the panel refuses it and sends nothing.
off_tick() {
  local before
  before=$(journal_lines)
  order_of 71951; click 183 650
  answer '^下单出错$' Return
  sleep 1
  [ "$(journal_lines)" -eq "$before" ] || fail "an order off the tick reached the broker: $(tail -1 "$journal_file")"
}
# 400 lots at 75000 take the five offers (at most 300 lots) and rest with
# the rest, which is then cancelled.
partial_fill() {
  order_of 75000 400; buy
  journal '^INSERT|[^|]*|cu2602|0|0|.|75000.000|400$'
  local ref filled
  ref=$(grep '^INSERT|.*|75000.000|400$' "$journal_file" | tail -1 | cut -d'|' -f2)
  wait_until 5 grep -q "^FILL|$ref|" "$fills_file" || fail "nothing of the order filled"
  filled=$(awk -F'|' -v r="$ref" '$2 == r {n += $7} END {print n + 0}' "$fills_file")
  [ "$filled" -gt 0 ] && [ "$filled" -lt 400 ] || fail "$filled of 400 lots filled, not a part"
  cancel_it
}
# The report's fees are those of the broker's fills of its days: the
# statements of the days before the trading day, so none of today's. The
# broker's trading day is that of its fills of the terminal's orders (the
# earlier days' have no ref), and the terminal's must be the same.
report_fees() {
  local page="$work/user/8001/report/toji.html" text shown range day ours expected today first
  text=$(iconv -f GBK -t UTF-8 "$page" | tr -d '\r\n')
  shown=$(grep -o '>手续费</td>[^<]*<td[^>]*>[^<]*' <<<"$text" | head -1 | sed 's/.*>//')
  range=$(grep -o '统计区间: [0-9]*-[0-9]*' <<<"$text" | head -1 | sed 's/.* //')
  day=$(awk -F'|' '$2 != "-" {print $9}' "$fills_file" | sort -u | tail -1)
  ours=$(grep -o 'Date=[0-9]*' "$work/user/8001/ordrtime.ini" | head -1 | cut -d= -f2)
  [ -n "$range" ] && [ -n "$day" ] || fail "no report range '$range' or no fills of today"
  [ "$ours" = "$day" ] || fail "the terminal's trading day is '$ours', the broker's $day"
  fees_of() { awk -F'|' -v from="$1" -v to="$2" '$9 >= from && $9 <= to {f += $8} END {printf "%.2f", f}' "$fills_file"; }
  expected=$(fees_of "${range%-*}" "$(( ${range#*-} < day - 1 ? ${range#*-} : day - 1 ))")
  today=$(fees_of "$day" "$day")
  # The report's week ends on the machine's day, the simulator's trading day
  # is fixed: only while the two are close does the week reach the history.
  first=$(awk -F'|' '$2 == "-" {print $9}' "$fills_file" | sort -u | head -1)
  if [ -n "$first" ] && [ "${range#*-}" -ge "$first" ] && [ "${range%-*}" -lt "$day" ]; then
    awk -v e="$expected" 'BEGIN {exit !(e > 0)}' || fail "no fills of the days before $day in the range $range: $(head -3 "$fills_file")"
  fi
  awk -v a="${shown:-x}" -v b="$expected" 'BEGIN {exit !(a == a + 0 && (a - b) ^ 2 < 0.0001)}' ||
    fail "the report's fees are '$shown', the fills of its days before $day $expected, today's $today (range $range)"
}

# 止损止盈 of the position list, on its first row (the cu2602 bought the
# day before): the dialog lists the product's positions; a stop price
# typed into the row's 止损价 cell and saved shows in the list's 止损/数量
# column.
stops=^止损止盈设置$
stop_dialog() { click 470 553; click 803 511; wait_until 10 window_up "$stops" || fail "no $stops"; }
set_stop() {
  stop_dialog
  click_in "$stops" 195 79
  xdotool key Home shift+End; xdotool type --delay 20 "$1"
  click_in "$stops" 304 352
  wait_until 5 window_gone_named "$stops" || fail "the stop dialog stays after 保存"
}
# 全部删除 (Yes), 保存: the column is empty again.
remove_stop() {
  stop_dialog
  click_in "$stops" 390 214
  answer ^确认$ y
  click_in "$stops" 304 352
  wait_until 5 window_gone_named "$stops" || fail "the stop dialog stays after 保存"
}

# 条件单 of the order entry: 最新价 连续 2 笔 >= a price far above the
# market, so that it waits; the panel's 条件单 page lists it.
conditions=^条件单设置$
condition_far() {
  click 366 572
  click_in "$conditions" 330 51
  xdotool type --delay 20 "$1"
  click_in "$conditions" 312 238
  wait_until 5 window_gone_named "$conditions" || fail "the condition dialog stays after 确定"
  click 42 568
  wait_until 5 condition_listed || fail "the condition order is not listed"
}
condition_listed() { [ "$(ink 418 574 560 14 FFFFFF)" -ge 50 ]; }
no_condition() { ! condition_listed; }
# Its row, 删除, Yes: the list is empty.
remove_condition() {
  click 560 580
  click 598 537
  answer ^提示$ y
  wait_until 5 no_condition || fail "the removed condition order is still listed"
}

# The account query page: 查询 with the trading date that the page fills
# in shows the funds in the memo. With the date emptied, the page asks
# for a date in red (a funds query needs one) and sends nothing; it waits
# out the interval between two queries first.
memo_ink() { ink 118 580 870 130 FFFFFF; }
funds_shown() { [ "$(memo_ink)" -ge 200 ]; }
# 查询 within ten seconds of the panel's last query (the login's lists among
# them) is refused in red; a trader waits the interval out and asks again.
query_refused() { [ "$(red_pixels 115 556 330 14)" -ge 50 ]; }
funds_or_refused() { funds_shown || query_refused; }
ask_funds() {
  click 317 537
  wait_until 10 funds_or_refused || fail "no funds in the query memo"
  if ! funds_shown; then
    sleep 10.5
    click 317 537
    wait_until 10 funds_shown || fail "no funds in the query memo after the interval"
  fi
}
query_funds() {
  ask_funds
  queried=$(now_ms)
}
date_asked() { [ "$(red_pixels 115 556 330 14)" -ge 50 ] && [ "$(memo_ink)" -eq 0 ]; }
query_empty_date() {
  local wait=$((queried + 10500 - $(now_ms)))
  [ "$wait" -gt 0 ] && sleep "$((wait / 1000)).$(printf %03d $((wait % 1000)))"
  click 225 537; xdotool key Home shift+End BackSpace
  click 317 537
  wait_until 5 date_asked || fail "no date asked for: red $(red_pixels 115 556 330 14), memo ink $(memo_ink)"
}
# 交易统计: the account report dialog; 生成报告 fills it.
report=^交易及账户报告$
report_ink() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$(window_named "$report")")"
  "$x" other : $((X + 5)) $((Y + 150)) 400 200 FFFFFF
}
report_made() { [ "$(report_ink)" -ge 2000 ]; }
account_report() {
  click 48 643
  click_in "$report" 69 56
  wait_until 20 report_made || fail "no report after 生成报告 (ink $(report_ink))"
}

# A stop typed into the 止损价 cell and ended with Enter: the dialog stays
# and the cell shows it; so does a 止盈价 left by a click on another cell.
# The text in a cell of the first row: dark on white, or white on the
# selection's colour.
stop_cell_ink() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$(window_named "$stops")")"
  if [ "$("$x" count : $((X + $1 - 4)) $((Y + 72)) 1 1 FFFFFF)" -eq 1 ]; then
    "$x" range : $((X + $1)) $((Y + 70)) 56 16 0 120 0 120 0 120
  else
    "$x" count : $((X + $1)) $((Y + 70)) 56 16 FFFFFF
  fi
}
stop_typed_stays() {
  stop_dialog
  click_in "$stops" 195 79
  xdotool key Home shift+End; xdotool type --delay 20 "$1"; xdotool key Return
  ! wait_until 1 window_gone_named "$stops" || fail "Enter in a cell closed the stop dialog"
  stop_shown() { [ "$(stop_cell_ink 172)" -ge 20 ]; }
  wait_until 3 stop_shown || fail "the typed stop is not in its cell"
  click_in "$stops" 315 79
  xdotool key Home shift+End; xdotool type --delay 20 "$2"
  click_in "$stops" 60 79
  profit_shown() { [ "$(stop_cell_ink 292)" -ge 20 ]; }
  wait_until 3 profit_shown || fail "the typed take-profit left its cell"
  click_in "$stops" 349 352  # 取消: the position keeps its stops
  wait_until 5 window_gone_named "$stops" || fail "the stop dialog stays after 取消"
}

# Digits typed into the order entry's price and volume boxes are the boxes'
# own: no order question opens and the broker's journal gets no order.
no_new_order() {
  ! wait_until 1 window_up '^确认$' || fail "typed digits opened an order question"
  [ "$(grep -c '^INSERT' "$journal_file")" -eq "$orders_before" ] ||
    fail "typed digits sent an order: $(tail -1 "$journal_file")"
}
type_into() { click "$1" "$2"; xdotool key Home shift+End; xdotool type --delay 20 "$3"; }
digits_standard() {
  click 37 508
  orders_before=$(grep -c '^INSERT' "$journal_file")
  type_into 197 573 "2a-"
  type_into 197 601 3400
  no_new_order
}
# 参数设置: 键盘下单 ticked, 确定, the warning answered; row 1 into the
# keyboard layout's entry.
keyboard_layout() {
  click 37 598
  click_in ^交易参数设置$ 24 63
  click_in ^交易参数设置$ 599 423
  answer ^警告$ Return
  click 37 508
  click 200 89
}
# The keyboard layout's price spin, then 3400 typed into the price (its
# "3" is the key of 卖转让 in the button area) and "12" into the volume;
# then the price again after an idle pause that gives the order area the
# keyboard when no box is being typed into.
digits_keyboard() {
  orders_before=$(grep -c '^INSERT' "$journal_file")
  click 878 557
  type_into 805 562 3400
  type_into 780 537 "a-12"
  no_new_order
  click 805 562
  sleep 3.5  # the panel's idle time before the order area takes the keys
  xdotool key Home shift+End; xdotool type --delay 20 3400
  no_new_order
  # The price emptied: it reads its keyword again once left.
  xdotool key Home shift+End BackSpace
}

# A contract box left with a name that is no contract: one box tells it,
# not one more for each move of the focus that follows; a right code then.
wrong_contract_once() {
  type_into 750 513 zz
  click 300 200
  answer '^提示$' Return
  ! wait_until 1 window_up '^提示$' || fail "a second box after the wrong contract"
  type_into 750 513 cu2602
}

# Quit mid-day and start again, the broker running on. After the trading
# login the order entry's position list and working orders (a far buy left
# working) and the queried funds show as they did before the quit, and the
# broker's fills, which the ledger is kept from, got nothing new.
mid_day_view() {
  click 37 508; sleep 2; park; snap before-lists
  import -window root "$shots/$suite-restart-before.png" 2>/dev/null
  click 37 583; sleep 0.5
  ask_funds
  sleep 0.5; park; snap before-funds
  click 37 508
}
lists_changed() { changed_percent 560x200+440+515 before-lists after-lists; }
funds_changed() { changed_percent 870x130+118+580 before-funds after-funds; }
lists_as_before() { park; snap after-lists; at_least 0.20 "$(lists_changed)"; }
funds_as_before() { park; snap after-funds; at_least 0.20 "$(funds_changed)"; }
# After the restart the lists show as before once the login's answers came, and the funds once
# the query's.
same_as_before() {
  local shown
  click 37 508
  wait_until 10 lists_as_before
  shown=$?
  import -window root "$shots/$suite-restart-after.png" 2>/dev/null
  [ "$shown" -eq 0 ] || fail "the lists differ after the restart by $(lists_changed)%: $shots/$suite-restart-after.png"
  click 37 583; sleep 0.5
  ask_funds
  wait_until 5 funds_as_before || fail "the funds differ after the restart by $(funds_changed)%"
  click 37 508
}
restart_mid_day() {
  limit_far
  mid_day_view
  local fills_before
  fills_before=$(cat "$fills_file")
  close_and_check_exit
  start_program
  trade_login
  same_as_before
  [ "$(cat "$fills_file")" = "$fills_before" ] || fail "the restart changed the broker's fills"
  cancel_it
}

run_steps <<'STEPS'
# name                          | action                 | window             | close          | changes
trading login                   | trade_login            | -                  | -              | panel:20
row 1 into the order entry      | click 200 89           | -                  | -              | -
buy at the market               | buy_at_market          | -                  | -              | 560x110+440+520:1
sell at the market              | sell_at_market         | -                  | -              | 560x110+440+520:1
limit buy far below the market  | limit_far              | -                  | -              | 560x80+440+635:1
cancel the far order            | cancel_it              | -                  | -              | 560x80+440+635:1
a buy beyond the daily limit    | refused 99990 1 报单价格超出涨跌停板范围 | -  | -              | -
a buy off the tick              | off_tick               | -                  | -              | -
an opening beyond the funds     | refused 75000 500 资金不足 500 | -          | -              | -
a part filled, the rest cancelled | partial_fill         | -                  | -              | -
a restart mid-day               | restart_mid_day        | -                  | -              | -
stop at 70000 on the position   | set_stop 70000         | -                  | -              | 80x40+820+545:2
the stop removed                | remove_stop            | -                  | -              | 80x40+820+545:2
condition order, far trigger    | condition_far 80000    | -                  | -              | -
the condition order removed     | remove_condition       | -                  | -              | -
the account query page          | click 37 583           | -                  | -              | 580x210+420+500:5
funds query                     | query_funds            | -                  | -              | -
query with an empty date        | query_empty_date       | -                  | -              | -
account report                  | account_report         | ^交易及账户报告$   | wmclose        | -
the report's fees               | report_fees            | -                  | -              | -
typed stop values stay in cells | click 37 508; stop_typed_stays 70000 75000 | - | - | -
digits into the standard entry  | digits_standard        | -                  | -              | -
the keyboard layout chosen      | keyboard_layout        | -                  | -              | panel:5
a wrong contract, one box       | wrong_contract_once    | -                  | -              | -
digits into the keyboard entry  | digits_keyboard        | -                  | -              | -
STEPS

close_and_check_exit

# The three orders' insert times are in ordrtime.ini, and the room they
# were appended through is cut at the exit: the file ends with the last one.
times="$work/user/8001/ordrtime.ini"
kept=$(grep -cE '^[^=]+=[0-9]{2}:[0-9]{2}:[0-9]{2}'$'\r''?$' "$times" 2>/dev/null)
[ "${kept:-0}" -ge 3 ] || fail "ordrtime.ini holds ${kept:-no} insert times, not the three orders'"
[ -n "$(tail -n 1 "$times" | tr -d ' \r')" ] || fail "ordrtime.ini ends with a blank line after the exit"
# ---- A trading day's roll, and a restart on the same program folder ----
# The simulators start again with a broker that keeps its accounts in the
# program folder and a clock that runs a trading day in about a minute. A lot
# of copper is bought and the terminal runs on over the roll, which settles
# the day. Then the terminal and both simulators stop and start again on the
# folder, the clock standing on the new day: the login confirms the rolled
# day's statement, a lot bought now closes by 转今 and the lot of the day
# before by 转让, and the broker's books agree with a ledger of the fills.
state_file="$work/broker.state"
step_name="the simulators again"
# On the ports they had: the program keeps the server list it was given.
restart_sims() {
  local ports broker
  ports=$(sed -n 's/^quote-sim: listening on 127\.0\.0\.1:\([0-9]*\), pushes on \([0-9]*\)$/\1 \2/p' "$work/sim.log")
  broker=$(sed -n 's/^quote-sim: broker on \([0-9]*\)$/\1/p' "$work/sim.log")
  kill "$kt_sim_pid" "$kt_info_pid" 2>/dev/null
  wait "$kt_sim_pid" "$kt_info_pid" 2>/dev/null
  # A running clock sleeps on the true time: the simulators go without the
  # library that dates the program's day (the market keeps its own days).
  local preload=${LD_PRELOAD:-}
  unset LD_PRELOAD
  kt_start_sims "$build" "$work" "$work" --port "${ports% *}" --rt-port "${ports#* }" --trade-port "$broker" \
    --trade-journal "$journal_file" --trade-fills "$roll_fills" --trade-funds 16000000 --trade-state "$state_file" \
    "$@" || fail "the simulators did not start again"
  pids+=("$kt_sim_pid" "$kt_info_pid")
  [ -n "$preload" ] && export LD_PRELOAD=$preload
  kt_program_env "$build"
}
# The state file's line of investor 8001: its field $1 (5 the trading day,
# 8 the day's fees, 10 its closing profit marked to the previous settlement,
# 12 the last statement confirmed).
account_field() { awk -v f="$1" '$1 == "ACCOUNT" && $2 == "38303031" {print $f}' "$state_file" 2>/dev/null; }
# What the account's book of the day holds of cu2602 (hex 637532363032): the
# lots, or (prev) the previous settlement the market gave it.
book_of_cu() {
  awk -v want="$1" '$1 == "ACCOUNT" {on = $2 == "38303031"} $1 == "DAY" {on = 0}
    on && $1 == "HOLDING" {cu = $2 == "637532363032"} on && cu && $1 == "LOT" {n += $3}
    on && $1 == "PREV" && $2 == "637532363032" {prev = $3}
    END {print want == "prev" ? prev : n + 0}' "$state_file"
}
# The broker's fills of cu2602 with a direction and an offset flag.
fills_of() { grep -c "^FILL|[^|]*|cu2602|$1|$2|" "$roll_fills"; }
filled() { [ "$(fills_of ${want_kind% *} ${want_kind#* })" -ge "$want_fills" ]; }
expect_fill() { want_fills=$(($(fills_of "$1" "$2") + 1)) want_kind="$1 $2"; }
# A buy of the entry's lots at the counter price, confirmed; the broker fills it.
buy_filled() {
  expect_fill 0 0
  buy
  wait_until 10 filled || fail "no fill of the buy: $(tail -2 "$roll_fills"); the broker's journal ends: $(tail -4 "$journal_file")"
}
# The same, where the clock runs a trading day in about half a minute: a
# login a loaded machine slowed may reach the buy while the market stands shut
# for the night, or with a 涨停价 of the day before the broker's, and the
# broker refuses it. The refusal is put away (keeping the order for the
# opening declined) and the buy made again.
buy_filled_while_open() {
  local deadline=$(($(now_ms) + 120000 * wait_scale)) refusal
  expect_fill 0 0
  while :; do
    buy
    wait_until 10 filled_or_refused || fail "no fill of the buy: $(tail -2 "$roll_fills"); the broker's journal ends: $(tail -4 "$journal_file")"
    filled && return
    [ "$(now_ms)" -lt "$deadline" ] || fail "the broker refused every buy: $(tail -4 "$journal_file")"
    refusal=$(visible_windows | awk -F'|' '$2 ~ /^(下单出错|错误)$/ {print $2; exit}')
    echo "  $suite: the broker refused the buy ($refusal); again"
    # Escape answers 否 to the question and 确定 to a plain refusal.
    answer '^(下单出错|错误)$' Escape
  done
}
filled_or_refused() { filled || window_up '^(下单出错|错误)$'; }
# close_row <y> <offset flag>: a row of the position list, 快捷转让, the broker
# fills the close with that flag.
close_row() {
  expect_fill 1 "$2"
  click 470 "$1"; click 525 511
  wait_until 3 window_up '^确认$' && confirm
  wait_until 10 filled || fail "no fill of cu2602 1|$2: $(tail -2 "$roll_fills")"
}
no_cu() { [ "$(book_of_cu lots)" -eq 0 ]; }

# The standard entry again, where the steps above left the keyboard one.
find "$work/cfg" -maxdepth 1 -iname consign.ini -exec sed -i 's/^SimpleUI=[0-9]*/SimpleUI=1/' {} +
restart_sims --clock-step 0.02
start_program
step_no=$((step_no + 1)); step_name="a lot bought before the roll"
trade_login
click 200 89
# The clock runs a minute in 0.02 s: on a loaded machine the counter price
# shown may be some minutes old and rest below the market until the day's
# close cancels it. 涨停价 takes the best ask whatever it is.
click 197 601; click 197 670
buy_filled_while_open
day1=$(grep '^FILL|[^|]*|cu2602|0|0|' "$roll_fills" | tail -1 | cut -d'|' -f9)
echo "ok $suite $step_no $step_name ($day1)"
step_no=$((step_no + 1)); step_name="the day rolls under the running terminal"
rolled() { check_alive; [ "$(account_field 5)" -gt "$day1" ] 2>/dev/null; }
wait_until 150 rolled || fail "the broker's day stays $(account_field 5) after the fill of $day1"
echo "ok $suite $step_no $step_name ($(account_field 5))"
close_and_check_exit

restart_sims
start_program
day2=$(account_field 5)
step_no=$((step_no + 1)); step_name="转今 and 转让 after the restart on $day2"
trade_login
# The statement of the last day the broker settled: day1's, or a later day's where a loaded
# machine let the fast clock roll once more before the terminal closed.
settled=$(awk '$1 == "ACCOUNT" {on = $2 == "38303031"} on && $1 == "DAY" && $2 > last {last = $2}
  END {print last + 0}' "$state_file")
[ "$settled" -ge "$day1" ] && [ "$settled" -lt "$day2" ] ||
  fail "the broker's last settled day '$settled' is not one from the fill's $day1 to before $day2"
[ "$(account_field 12)" = "$settled" ] || fail "the login confirmed the statement of '$(account_field 12)', not of $settled"
held=$(book_of_cu lots)
click 200 89
buy_filled
# The position list: yesterday's lots first, then today's.
close_row 573 3
close_row 553 1
wait_until 10 no_cu || fail "the broker still holds $(book_of_cu lots) lots of cu2602 after 转今 and 转让 of $((held + 1))"
echo "ok $suite $step_no $step_name"

# The ledger of the new day's fills, by the exchange's terms (copper: 5
# tonnes a lot, fees 0.5/10,000 of the turnover, 1/10,000 for 转今): each
# fill's fee, the day's fees, and its closing profit: today's lot against its
# own price, yesterday's against the previous settlement the market gave.
step_no=$((step_no + 1)); step_name="the broker's books against the ledger"
prev=$(book_of_cu prev)
ledger=$(awk -F'|' -v d2="$day2" -v prev="$prev" '
  $1 != "FILL" || $3 != "cu2602" || $9 != d2 { next }
  # In cents rounded half up, as the broker charges: a fee on a half cent
  # (72940 a tonne) is 18.24, where printf would give 18.23.
  { n++; rate = $5 == "3" ? 1e-4 : 0.5e-4; fee = sprintf("%.2f", int(rate * $6 * 5 * $7 * 100 + 0.5) / 100)
    if (fee != $8) bad = bad " fill " n " fee " $8 " not " fee
    fees += fee
    if ($5 == "0") bought = $6
    else marked += ($6 - ($5 == "3" ? bought : prev)) * 5 * $7 }
  END { if (n != 3) bad = bad " " n " fills"; printf "%s|%.2f %.2f\n", bad, fees, marked }' "$roll_fills")
[ -n "$prev" ] && [ -z "${ledger%%|*}" ] || fail "the fills differ from the ledger:${ledger%%|*} (previous settlement '$prev')"
broker=$(awk '$1 == "ACCOUNT" && $2 == "38303031" {printf "%.2f %.2f", $8, $10}' "$state_file")
[ "$broker" = "${ledger##*|}" ] || fail "the broker's fees and closing profit are $broker, the ledger's ${ledger##*|}"
echo "ok $suite $step_no $step_name (${ledger##*|})"
close_and_check_exit

echo "trading: orders through the simulated broker, the account and its report, a day's roll and a restart"
