#!/usr/bin/env bash
# The trader's day, the charts: the trend and K-line charts of a contract,
# their right-click menus, indicators chosen by name, a line drawn and
# deleted with the line tools, and a formula of the user's own written,
# shown by name and removed again (so that every run starts alike).
# Usage: day-charts.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
suite=charts
source "$(dirname "$0")/harness.sh"

# crosshair_stays X Y: a click into the chart at (X, Y) gives it the keys;
# Right turns its cross-hair on at a point and moves the pointer there. The
# cross-hair's line across the plot (white or cyan on the pointer's row)
# stays through three seconds of live quotes. Esc turns it off again.
crosshair_stays() {
  local X Y SCREEN WINDOW until
  click "$1" "$2"
  key Right
  eval "$(xdotool getmouselocation --shell)"
  cross_row() { [ "$("$x" range : $((fx + 70)) "$Y" 600 1 0 255 200 255 200 255)" -ge 200 ]; }
  wait_until 20 cross_row || fail "no cross-hair on the pointer's row $Y"
  until=$(($(now_ms) + 3000))
  while [ "$(now_ms)" -lt "$until" ]; do
    cross_row || fail "the cross-hair went with a quote"
    sleep 0.2
  done
  key Escape
}

# The K-line's upper pane: a drawn line is yellow (of what the pane
# shows before, only the fourth moving average and a few figures are).
line_pixels() { "$x" count : $((fx + 90)) $((fy + 75)) 655 240 FFFF00; }
# The palette of line tools opens over the oldest bars of the price chart:
# its buttons by column and row, its check box 自动吸附 below them.
palette() { click $((105 + 26 * $1)) $((107 + 26 * $2)); }
snap_box() { click 105 365; }
# A trend line (两点直线) by two clicks. Without snapping to the bars the
# line goes through the clicked points, so the step that deletes it knows
# where it lies.
draw_line() {
  pixels_before=$(line_pixels)
  snap_box
  palette 0 0
  click 250 260
  xdotool mousemove $((fx + 425)) $((fy + 230)) sleep 0.1
  click 600 200
  wait_until 5 line_drawn || fail "no line: yellow pixels $pixels_before -> $(line_pixels)"
}
line_drawn() { [ "$(line_pixels)" -ge $((pixels_before + 300)) ]; }
# 删除画线, then a click on the line halfway between its points.
delete_line() {
  pixels_before=$(line_pixels)
  palette 0 9
  xdotool mousemove $((fx + 420)) $((fy + 231)) sleep 0.1
  click 425 230
  wait_until 5 line_deleted || fail "the line stays: yellow pixels $pixels_before -> $(line_pixels)"
  snap_box
}
line_deleted() { [ "$(line_pixels)" -le $((pixels_before - 300)) ]; }

# 特色功能 › 指标管理: its 自编 tab lists the user's own formulas; ink in
# the list's first row shows one.
managed=^指标管理$
own_formulas() { click_in "$managed" 130 45; }
own_formula_listed() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$(window_named "$managed")")"
  [ "$("$x" other : $((X + 15)) $((Y + 60)) 200 16 FFFFFF)" -ge 20 ]
}
no_own_formula() { ! own_formula_listed; }
# 新建: a name, a parameter typed into the table's first row (name,
# least, most, default value; the formula uses it, so it compiles only with
# the parameter) and a one-line formula in the editor, 确定; the formula is
# listed among the user's own.
param_cell() {
  click_in ^指标编辑器$ $((458 + 49 * ($1 - 1))) 40
  xdotool type --delay 20 "$2"
  xdotool key Return
}
new_formula() {
  menu 特色功能 5
  click_in "$managed" 330 328
  click_in ^指标编辑器$ 117 21
  xdotool type --delay 20 "$1"
  param_cell 1 "$3"; param_cell 2 "$4"; param_cell 3 "$5"; param_cell 4 "$6"
  click_in ^指标编辑器$ 330 300
  xdotool type --delay 20 "$2"
  click_in ^指标编辑器$ 512 537
  wait_until 10 window_gone_named ^指标编辑器$ ||
    fail "the formula editor stays: $(unexpected_windows "$managed" | tr '\n' ' ')"
  own_formulas
  wait_until 5 own_formula_listed || fail "the new formula is not among the user's own"
  click_in "$managed" 420 397
}
# The user's only formula selected, 删除, Yes; the list is empty again.
remove_formula() {
  menu 特色功能 5
  own_formulas
  wait_until 5 own_formula_listed || fail "no formula of the user's own to remove"
  click_in "$managed" 40 64
  click_in "$managed" 507 328
  answer ^确认$ y
  wait_until 5 no_own_formula || fail "the removed formula is still listed"
  click_in "$managed" 420 397
}

run_steps <<'STEPS'
# name                          | action                 | window             | close          | changes
row 1                           | click 200 89           | -                  | -              | -
Enter: the contract's chart      | key Return             | -                  | -              | view:10
trend chart                     | tool 走势图            | -                  | -              | view:1
trend cross-hair through quotes | crosshair_stays 400 250 | -                 | -              | -
trend chart › right-click menu  | rclick 500 250         | ^kesta$            | Escape         | -
F5: K-line                      | key F5                 | -                  | -              | view:5
K-line cross-hair through quotes | crosshair_stays 400 200 | -                | -              | -
K-line › right-click menu       | rclick 500 200         | ^kesta$            | Escape         | -
indicator KDJ by name           | wizard_type KDJ        | ^智能键盘$         | Return         | 650x100+90+380:5
indicator MACD by name          | wizard_type MACD       | ^智能键盘$         | Return         | 650x100+90+380:5
line tools                      | tool 画线工具          | -                  | -              | 100x300+88+90:10
a trend line by two clicks      | draw_line              | -                  | -              | -
the line deleted                | delete_line            | -                  | -              | -
line tools closed               | tool 画线工具          | -                  | -              | 100x300+88+90:10
formula EDAY with P1: 新建      | new_formula EDAY 'HL2:(HIGH+LOW)/2+P1;' P1 0 100 5 | - | - | -
indicator EDAY by name          | wizard_type EDAY       | ^智能键盘$         | Return         | 650x100+90+380:5
indicator MACD by name again    | wizard_type MACD       | ^智能键盘$         | Return         | 650x100+90+380:5
formula EDAY removed            | remove_formula         | -                  | -              | -
STEPS

close_and_check_exit
echo "charts: trend, K-line, their menus, indicators, a drawn line and a formula of our own"
