#!/usr/bin/env bash
# The trader's day, the menus 交易, 资讯, 工具, 帮助 and 特色功能: every
# item, from the quote page that the program opens with. An item that
# opens a window is closed again; a toggle is chosen twice so that the
# next step starts from the same screen. The last step leaves through
# 系统 › 退出系统. The other menus are in day-menus.sh: the two run side
# by side.
# Usage: day-tools.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
suite=tools
source "$(dirname "$0")/harness.sh"

run_steps <<'STEPS'
# name                          | action                 | window             | close          | changes
交易 › 衡远交易                  | menu 交易 1            | -                  | -              | panel:50
交易 › 衡远交易 again            | menu 交易 1            | -                  | -              | panel:50
资讯 › 背景资料                  | menu 资讯 2            | -                  | -              | view:10
资讯 › 系统消息 (none sent)      | menu 资讯 3            | -                  | -              | -
the quote page from 背景资料     | side 综合报价          | -                  | -              | view:10
资讯 › 即时新闻                  | menu 资讯 1            | -                  | -              | view:50
the quote page again            | side 综合报价          | -                  | -              | view:10
工具 › 选项                      | menu 工具 1            | ^参数设置$         | Escape         | -
工具 › 数据刷新                  | menu 工具 2            | -                  | -              | -
工具 › 报价栏目                  | menu 工具 3            | ^编辑栏目$         | Escape         | -
工具 › 周期设置                  | menu 工具 4            | ^周期循环次序$     | Escape         | -
工具 › 期权筛选                  | menu 工具 5            | ^期权筛选$         | Escape         | -
工具 › 屏幕截图                  | menu 工具 6            | ^kesta$            | Escape         | -
工具 › 循环报价                  | menu 工具 7            | ^循环报价时间设定$ | Escape         | -
工具 › 行情预警 › 预警设置       | menu 工具 8 1          | ^预警设置$         | wmclose        | -
工具 › 行情预警 › 预警记录       | menu 工具 8 2          | ^预警系统$         | wmclose        | -
工具 › 颜色字体 (no config tool) | menu 工具 9            | ^错误$             | Return         | -
工具 › 我的目录 (no file manager)| menu 工具 10           | ^错误$             | Return         | -
工具 › 计算器 (no calculator)    | menu 工具 11           | ^错误$             | Return         | -
工具 › 网络诊断 (no tool)        | menu 工具 12           | ^错误$             | Return         | -
工具 › 自动升级 (no updater)     | menu 工具 13           | ^提示$             | Return         | -
工具 › 修改密码                  | menu 工具 14           | ^更改登录密码$     | Escape         | -
工具 › 热键定义                  | menu 工具 15           | ^设置快捷键$       | Escape         | -
帮助 › 使用说明 (no manual)      | menu 帮助 1            | ^错误$             | Return         | -
帮助 › 快捷键 (确定)            | menu 帮助 2            | ^快捷键说明$       | click 415 421  | -
帮助 › 免责条款                  | menu 帮助 3            | ^免责公告$         | Return         | -
帮助 › 用户信息                  | menu 帮助 4            | ^用户信息$         | Escape         | -
帮助 › 意见反馈 (no mail program)| menu 帮助 5            | ^错误$             | Return         | -
帮助 › 关于                      | menu 帮助 6            | ^关于$             | Escape         | -
特色功能 › 商品叠加              | menu 特色功能 3        | ^选择商品$         | Escape         | -
特色功能 › 套利分析              | menu 特色功能 4        | ^选择商品$         | Escape         | -
特色功能 › 指标管理              | menu 特色功能 5        | ^指标管理$         | Escape         | -
STEPS

close_and_check_exit menu
echo "tools: every item of 交易, 资讯, 工具, 帮助 and 特色功能 visited"
