#!/usr/bin/env bash
# The trader's mouse: the flat drop-downs of the trading panel opened by
# their arrow and an item clicked in the list, a time typed into the
# condition dialog's picker, the menus walked with Right and Left, dialogs
# closed with Esc, and a restart in the same program folder that finds the
# layout the trader chose; in that keyboard layout, the focus and the keys
# between 数量, its quick picks, the price and the order area.
# Usage: day-mouse.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
suite=mouse
source "$(dirname "$0")/harness.sh"

# An open list or menu: a pop-up window of the program.
popup() { window_named '^kesta$'; }
list_open() { [ -n "$(popup)" ]; }
list_closed() { [ -z "$(popup)" ]; }
# The pop-up's place: "w h x y".
popup_place() {
  local id name geo
  IFS='|' read -r id name geo <<<"$(visible_windows | grep "^$(popup)|")"
  [[ $geo =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]] || return 1
  echo "${BASH_REMATCH[@]:1}"
}

# arrow_opens X Y: a click on the drop-down's arrow at X,Y of the frame opens
# its list, which is still open well after the button came up.
arrow_opens() {
  click "$1" "$2"
  wait_until 3 list_open || fail "the list did not open"
  sleep 0.6
  list_open || fail "the list closed when the button came up"
}
# pick_by_arrow X Y first|last: the list opened by its arrow, then a click on
# its first or last row picks that item and closes it.
pick_by_arrow() {
  local w h px py
  arrow_opens "$1" "$2"
  read -r w h px py <<<"$(popup_place)" || fail "no place for the list"
  if [ "$3" = first ]; then py=$((py + 8)); else py=$((py + h - 8)); fi
  xdotool mousemove $((px + w / 2)) "$py" sleep 0.05 click 1
  wait_until 3 list_closed || fail "the list stays after a click on its $3 item"
}
# A click on the arrow of an open list closes it for good, and the next
# click opens it again; Esc closes it.
arrow_toggles() {
  arrow_opens "$1" "$2"
  click "$1" "$2"
  wait_until 3 list_closed || fail "a click on the arrow left the list open"
  sleep 0.6
  list_closed || fail "the click that closed the list opened it again"
  arrow_opens "$1" "$2"
  xdotool key Escape
  wait_until 3 list_closed || fail "Esc left the list open"
}

# The trading login with the mouse: account and password typed, 动态密码
# (the last of 安全方式) picked from the list its arrow opens. The notice
# and statement pages each wait for 确认 until the order entry shows: the
# standard layout's red 买入, or (keyboard) the keyboard layout's red 买订立.
trade_login() {
  click 530 537; xdotool key Home shift+End; xdotool type --delay 20 8001
  click 540 566; xdotool type --delay 20 123456
  pick_by_arrow 538 597 last
  click 584 597; xdotool type --delay 20 777777
  click 657 628
  wait_until 40 order_entry_shown "${1:-standard}" || fail "no ${1:-standard} order entry after the trading login"
}
red_pixels() { "$x" range : $((fx + $1)) $((fy + $2)) "$3" "$4" 200 255 0 90 0 90; }
order_entry_shown() {
  sleep 0.5
  if [ "$1" = keyboard ]; then
    [ "$(red_pixels 715 662 80 22)" -gt 20 ] && return 0
  else
    [ "$(red_pixels 150 650 70 25)" -gt 20 ] && return 0
  fi
  click 475 703
  return 1
}

# The condition dialog of the order entry; a time typed into its picker
# after a click on the minutes: the picker shows another time.
conditions=^条件单设置$
picker_pixels() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$(window_named "$conditions")")"
  "$x" snap "$work/$1.img"
  echo "$((X + 140)) $((Y + 96)) 66 16"
}
typed_time() {
  click 366 572
  wait_until 10 window_up "$conditions" || fail "no condition dialog"
  click_in "$conditions" 59 104
  local area
  area=$(picker_pixels before_time)
  click_in "$conditions" 166 104
  xdotool type --delay 60 30
  wait_until 3 time_shown
  import -window root "$shots/mouse-condition-dialog.png" 2>/dev/null
  time_shown || fail "the time typed into the picker did not show"
}
time_shown() {
  picker_pixels after_time >/dev/null
  at_least "$("$x" diff "$work/before_time.img" "$work/after_time.img" $area)" 3
}

# The condition-order page: its second tab chosen, the tabs stay at the
# left (the chosen tab's orange top stands there).
orange() { "$x" range : $((fx + $1)) $((fy + $2)) "$3" "$4" 200 255 110 175 20 90; }
condition_tabs() {
  click 42 568
  click 523 512
  sleep 0.5
  import -window root "$shots/mouse-condition-page-fired.png" 2>/dev/null
  [ "$(orange 405 500 200 8)" -gt 10 ] || fail "the chosen tab's top is not at the left (orange $(orange 405 500 200 8))"
  click 440 512
  click 37 508
}

# The menu bar: Right in an open menu moves to the next menu, Left back, and
# round the bar's ends.
popup_x() { local w h px py; read -r w h px py <<<"$(popup_place)" && echo "$px"; }
popup_at() { [ "$(popup_x)" = "$1" ]; }
# A menu is open at another place than $1.
popup_left() { local now; now=$(popup_x); [ -n "$now" ] && [ "$now" != "$1" ]; }
menu_walk() {
  local mx first next last
  mx=$(menu_x 系统)
  [ -n "$mx" ] || fail "no menu 系统 on the menu bar"
  xdotool mousemove "$((fx + mx))" "$((fy + 13))" sleep 0.05 click 1
  wait_until 5 popup_open || fail "the menu 系统 did not open"
  first=$(popup_x)
  xdotool key Right
  wait_until 3 popup_left "$first"
  next=$(popup_x)
  [ -n "$next" ] && [ "$next" -gt "$first" ] || fail "Right did not open the next menu ($first, then ${next:-none})"
  xdotool key Left
  wait_until 3 popup_at "$first" || fail "Left did not come back to 系统"
  xdotool key Left
  wait_until 3 popup_left "$first"
  last=$(popup_x)
  [ -n "$last" ] && [ "$last" -gt "$next" ] || fail "Left in the first menu did not go round to the last"
  xdotool key Right
  wait_until 3 popup_at "$first" || fail "Right in the last menu did not go round to the first"
  xdotool key Escape
  wait_until 3 list_closed || fail "Esc left the menu open"
}

# 参数设置: 键盘下单 ticked, 确定, the warning answered.
keyboard_layout() {
  click 37 598
  click_in ^交易参数设置$ 24 63
  click_in ^交易参数设置$ 599 423
  answer ^警告$ Return
}

# The drawing-tool palette over a K-line: none of its light buttons on the
# quote panel beside the chart, whose bid and ask prices it covered.
palette_clear() {
  click 200 89; tool 日线; sleep 1.5
  tool 画线工具
  wait_until 5 palette_shown || fail "no drawing-tool palette"
  import -window root "$shots/mouse-line-palette.png" 2>/dev/null
  local covered
  covered=$("$x" range : $((fx + 750)) $((fy + 75)) 270 240 225 255 225 255 225 255)
  [ "$covered" -lt 50 ] || fail "the palette covers the quote panel ($covered light pixels)"
  tool 画线工具
  side 综合报价
}
palette_shown() { [ "$("$x" range : $((fx + 28)) $((fy + 55)) 990 440 225 255 225 255 225 255)" -gt 2000 ]; }

# The keyboard layout (its pane at the right of the panel): the quick picks
# under 数量 are known by their buttons' dark blue frames, the order area
# by its light orange while it has the focus.
picks_shown() { [ "$("$x" range : $((fx + 747)) $((fy + 575)) 96 42 0 10 50 70 105 125)" -gt 100 ]; }
picks_gone() { ! picks_shown; }
area_lit() { [ "$("$x" range : $((fx + 707)) $((fy + 624)) 266 90 245 255 215 229 130 148)" -gt 500 ]; }
area_white() { ! area_lit; }
volume_x=780 volume_y=538 price_x=800 price_y=562
# The contract list opened by its arrow shows whole codes: a flat box's
# list was as narrow as the box's text part, its items cut beside the
# scroll bar ("cu…02" for both cu2602 and cu2702).
contract_list_whole() {
  local w h px py
  arrow_opens 790 513
  read -r w h px py <<<"$(popup_place)" || fail "no place for the list"
  [ "$w" -gt 120 ] || fail "the contract list is $w pixels wide: its codes are cut"
  import -window root "$shots/mouse-keyboard-contract-list.png" 2>/dev/null
  xdotool key Escape
  wait_until 3 list_closed || fail "Esc left the contract list open"
}
# After an idle pause the order area takes the keys; a click into 数量
# takes them back and the area goes white again.
idle_area() {
  click 200 89
  wait_until 8 area_lit || fail "the idle order area did not light"
  click "$volume_x" "$volume_y"
  wait_until 2 area_white || fail "the order area stays lit with the focus in 数量"
  import -window root "$shots/mouse-keyboard-volume.png" 2>/dev/null
}
# The price keyword list opened, then a click into 数量: the keys typed
# there reach it, and the quick picks it opened close with the change.
keys_after_price_list() {
  click "$price_x" "$price_y"
  click "$volume_x" "$volume_y"
  wait_until 2 picks_shown || fail "no quick picks under 数量"
  snap volume_before
  xdotool key Home shift+End; xdotool type --delay 40 75
  wait_until 2 volume_typed || fail "the keys typed into 数量 did not show"
  wait_until 2 picks_gone || fail "the quick picks stay after a volume was typed"
}
volume_typed() {
  snap volume_after
  at_least "$("$x" diff "$work/volume_before.img" "$work/volume_after.img" $((fx + 747)) $((fy + 529)) 64 18)" 3
}
# The quick picks close once the focus goes to the price: by the key Down,
# and by a click on the part of the price field they leave free.
picks_close_on_price() {
  click "$volume_x" "$volume_y"
  wait_until 2 picks_shown || fail "no quick picks under 数量"
  xdotool key Down
  wait_until 2 picks_gone || fail "the quick picks stay over the price after Down"
  click "$volume_x" "$volume_y"
  wait_until 2 picks_shown || fail "no quick picks under 数量"
  click 862 "$price_y"
  wait_until 2 picks_gone || fail "the quick picks stay over the price after a click on it"
  import -window root "$shots/mouse-keyboard-price-list.png" 2>/dev/null
  xdotool key Escape
}

run_steps <<'STEPS'
# name                              | action                     | window           | close   | changes
trading login, 动态密码 by the arrow | trade_login                | -                | -       | panel:20
row 1 into the order entry          | click 200 89               | -                | -       | -
限价/市价: the last by the arrow     | pick_by_arrow 323 573 last | -                | -       | 50x14+255+566:5
限价/市价: the first by the arrow    | pick_by_arrow 323 573 first| -                | -       | 50x14+255+566:5
投机: the first by the arrow         | pick_by_arrow 323 517 first| -                | -       | -
the arrow closes its open list      | arrow_toggles 237 545      | -                | -       | -
a time typed into the picker        | typed_time                 | ^条件单设置$      | Escape  | -
the condition page's tabs at the left | condition_tabs         | -                | -       | -
the menus walked by Right and Left  | menu_walk                  | -                | -       | -
止损止盈 of a position, Esc          | click 470 553; click 803 511 | ^止损止盈设置$  | Escape  | -
参数设置, Esc                        | click 37 598               | ^交易参数设置$    | Escape  | -
the keyboard layout chosen          | keyboard_layout            | -                | -       | panel:5
the palette clear of the quote panel| palette_clear              | -                | -       | -
STEPS

close_and_check_exit

# Again in the same program folder, refreshed from the build as scripts/run
# refreshes it: the trader's layout choice is still there.
kt_program_folder "$build" "$work" || fail "the program folder was not refreshed"
start_program
run_steps <<'STEPS'
the keyboard layout at the login    | trade_login keyboard       | -                | -       | panel:20
the contract list whole by its arrow| contract_list_whole        | -                | -       | -
the idle order area, then 数量       | idle_area                  | -                | -       | -
keys after the price list into 数量  | keys_after_price_list      | -                | -       | -
the quick picks close on the price  | picks_close_on_price       | -                | -       | -
STEPS
close_and_check_exit
echo "mouse: drop-downs by their arrows, a typed time, the menus by Right and Left, Esc, settings kept, the keyboard layout by mouse and keys"
