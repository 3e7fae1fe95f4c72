#!/usr/bin/env bash
# The trader's day, the quote table and the frame's bars: the tool-bar and
# period buttons, the side and exchange tabs, sorting by three columns, the
# table's right-click menu, the keys of the command table and the keyboard
# wizard. Every step starts from the screen the previous one left.
# Usage: day-quotes.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
suite=quotes
source "$(dirname "$0")/harness.sh"

# wizard_whole <code> [<frame top>]: the quote table's first row, then the
# code typed: the keyboard wizard opens wholly on the screen, and Enter
# shows the instrument in the view. With a frame top, the frame is first
# moved so far down that its bottom passes the screen's (the wizard at the
# frame's corner would hang off), and back again afterwards.
wizard_on_screen() {
  local geometry sw sh
  geometry=$(visible_windows | awk -F'|' '$2 == "智能键盘" { print $3 }')
  read -r sw sh <<<"$(xdotool getdisplaygeometry)"
  [[ "$geometry" =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]] || return 1
  local w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} wx=${BASH_REMATCH[3]} wy=${BASH_REMATCH[4]}
  [ "$wx" -ge 0 ] && [ "$wy" -ge 0 ] && [ $((wx + w)) -le "$sw" ] && [ $((wy + h)) -le "$sh" ]
}
wizard_whole() {
  if [ -n "${2:-}" ]; then
    xdotool windowmove "$frame" "$fx" "$2"
    moved_frame() { frame_geometry; [ "$fy" -eq "$2" ]; }
    wait_until 5 moved_frame "$@" || fail "the frame did not move down"
  fi
  side 综合报价
  click 200 89
  snap before
  wizard_type "$1"
  wizard_on_screen || fail "the wizard hangs off the screen: $(visible_windows | grep '|智能键盘|')"
  key Return
  wait_until 5 window_gone_named '^智能键盘$' || fail "the wizard stays after Enter"
  wait_until 10 region_changed view 5 || fail "Enter in the wizard showed no instrument"
  key Escape
  if [ -n "${2:-}" ]; then
    xdotool windowmove "$frame" "$fx" 0
    back_home() { frame_geometry; [ "$fy" -eq 0 ]; }
    wait_until 5 back_home || fail "the frame did not move back"
  fi
}

run_steps <<'STEPS'
# name                          | action                 | window             | close          | changes
tool-bar tip 起始页 hides        | hover 44 40            | -                  | -              | -
tool-bar tip 预警设置 hides      | hover 268 40           | -                  | -              | -
sort by 最新                     | dclick 360 66          | -                  | -              | 100x40+318+56:1
sort by 涨跌                     | dclick 420 66          | -                  | -              | 100x40+380+56:1
sort by 成交量                   | dclick 785 66          | -                  | -              | 100x40+757+56:1
# Back to the table's own order, so that row 1 is a futures contract
# whatever the simulated volumes are at this hour.
sort by 序                       | dclick 45 66           | -                  | -              | 300x40+28+78:1
quote table › right-click menu   | rclick 200 89          | ^kesta$            | Escape         | -
row 1                           | click 200 89           | -                  | -              | -
Down                            | key Down               | -                  | -              | 990x60+28+78:0.5
Up                              | key Up                 | -                  | -              | 990x60+28+78:0.5
PageDown                        | key Next               | -                  | -              | -
PageUp                          | key Prior              | -                  | -              | -
Enter: trend chart              | key Return             | -                  | -              | view:10
F5: K-line                      | key F5                 | -                  | -              | view:5
F5: trend chart                 | key F5                 | -                  | -              | view:5
Esc: back to the table          | key Escape             | -                  | -              | view:10
F10: background page            | key F10                | -                  | -              | view:10
后退 from the background page    | tool 后退              | -                  | -              | view:10
F12: trading panel hides        | key F12                | -                  | -              | panel:50
F12: trading panel shows        | key F12                | -                  | -              | panel:50
keyboard wizard: cu2603          | wizard_type cu2603     | ^智能键盘$         | Return         | view:5
Esc from the wizard's chart     | key Escape             | -                  | -              | view:10
-: 循环报价                      | key minus              | ^循环报价时间设定$ | click 190 104  | -
tool 新闻                        | tool 新闻              | -                  | -              | view:50
tool 起始页                      | tool 起始页            | -                  | -              | view:50
tool 背景资料                    | tool 背景资料          | -                  | -              | view:10
tool 后退                        | tool 后退              | -                  | -              | view:10
tool 数据刷新                    | tool 数据刷新          | -                  | -              | -
tool 放大                        | tool 放大              | -                  | -              | view:1
tool 缩小                        | tool 缩小              | -                  | -              | view:1
tool 显示风格 (1 of 3)           | tool 显示风格          | -                  | -              | view:30
tool 显示风格 (2 of 3)           | tool 显示风格          | -                  | -              | view:30
tool 显示风格 (3 of 3)           | tool 显示风格          | -                  | -              | view:30
tool 预警设置                    | tool 预警设置          | ^预警系统$         | wmclose        | -
period 走势图                    | tool 走势图            | -                  | -              | view:10
period 闪电图 (empty as the trend) | tool 闪电图          | -                  | -              | -
period 日线                      | tool 日线              | -                  | -              | view:10
period 周线                      | tool 周线              | -                  | -              | view:3
period 月线                      | tool 月线              | -                  | -              | view:1
period 季线                      | tool 季线              | -                  | -              | view:0.5
period 任意天                    | tool 任意天            | ^任意天技术分析$   | Escape         | -
period 1分钟                     | tool 1分钟             | -                  | -              | view:3
period 3分钟                     | tool 3分钟             | -                  | -              | view:3
period 5分钟                     | tool 5分钟             | -                  | -              | view:3
period 15分钟                    | tool 15分钟            | -                  | -              | view:3
period 30分钟                    | tool 30分钟            | -                  | -              | view:3
period 60分钟                    | tool 60分钟            | -                  | -              | view:3
period 任意分钟                  | tool 任意分钟          | ^任意分钟技术分析$ | Escape         | -
period 120分钟                   | tool 120分钟           | -                  | -              | view:3
period 240分钟                   | tool 240分钟           | -                  | -              | view:3
period 报价                      | tool 报价              | -                  | -              | view:10
side tab 我的页 (page menu)      | side 我的页            | ^kesta$            | Escape         | -
side tab 分时K线                 | side 分时K线           | -                  | -              | view:5
side tab 期权报价                | side 期权报价          | -                  | -              | view:20
side tab 综合报价                | side 综合报价          | -                  | -              | view:20
tab 大连商品期交所               | tab 大连商品期交所     | -                  | -              | view:0.5
tab 郑州商品期交所               | tab 郑州商品期交所     | -                  | -              | view:0.5
tab 中国金融期交所               | tab 中国金融期交所     | -                  | -              | view:0.5
tab 上海期货交易所               | tab 上海期货交易所     | -                  | -              | view:0.5
# Every kind of view has the keys once; typing into the quote table then
# still opens the keyboard wizard, and Enter shows the instrument.
row 1 into the F10 page, clicked | click 200 89; key F10; click 500 250 | - | -        | view:10
the news, clicked into           | tool 新闻; click 500 300 | -                | -              | view:10
# Left by 后退 (the click gave the browser the focus), the news gives the
# table back on the screen and the typed code to the wizard.
the news from the table, 后退    | side 综合报价; click 200 89; tool 新闻; click 500 300; tool 后退 | - | - | view:10
a code after the news' 后退      | click 200 89; wizard_type cu2603 | ^智能键盘$ | Return         | view:5
Esc from the wizard's chart     | key Escape             | -                  | -              | view:10
81: ranking, clicked into        | side 综合报价; wizard_type 81; key Return; click 500 250 | - | - | -
the T-table, clicked into        | side 期权报价; click 500 250 | -            | -              | view:20
row 1: trend, clicked into       | side 综合报价; click 200 89; key Return; click 400 250 | - | - | view:10
F5: K-line, clicked into         | key F5; click 400 200  | -                  | -              | view:5
the trading login, clicked into  | click 540 537          | -                  | -              | -
a modal box: 循环报价时间设定    | side 综合报价; key minus | ^循环报价时间设定$ | click 190 104 | -
the wizard after every view      | wizard_whole cu2603    | -                  | -              | -
the wizard, frame past the bottom | wizard_whole cu2603 200 | -                 | -              | -
STEPS

close_and_check_exit
echo "quotes: bars, tabs, sorting and keys visited"
