#!/usr/bin/env bash
# The trader's day, the charts: the trend and K-line charts of a contract,
# their right-click menus, indicators chosen by name and the line tools.
# Usage: day-charts.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
suite=charts
source "$(dirname "$0")/harness.sh"

run_steps <<'STEPS'
# name                          | action                 | window             | close          | changes
row 1                           | click 200 89           | -                  | -              | -
Enter: the contract's chart      | key Return             | -                  | -              | view:10
trend chart                     | tool 走势图            | -                  | -              | view:1
trend chart › right-click menu  | rclick 500 250         | ^kesta$            | Escape         | -
F5: K-line                      | key F5                 | -                  | -              | view:5
K-line › right-click menu       | rclick 500 200         | ^kesta$            | Escape         | -
indicator KDJ by name           | wizard_type KDJ        | ^智能键盘$         | Return         | 650x100+90+380:5
indicator MACD by name          | wizard_type MACD       | ^智能键盘$         | Return         | 650x100+90+380:5
line tools                      | tool 画线工具          | -                  | -              | 100x300+810+45:10
STEPS

close_and_check_exit
echo "charts: trend, K-line, their menus, indicators and the line tools"
