#!/usr/bin/env bash
# The trader's day, the menus 系统, 查看, 页面 and 板块: every item, from
# the quote page that the program opens with. An item that opens a window
# is closed again; a toggle is chosen twice so that the next step starts
# from the same screen. The last step leaves through 系统 › 退出系统. The
# other menus are in day-tools.sh: the two run side by side.
# Usage: day-menus.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
suite=menus
source "$(dirname "$0")/harness.sh"

run_steps <<'STEPS'
# name                          | action                 | window             | close          | changes
系统 › 窗口放大                  | menu 系统 2            | -                  | -              | -
系统 › 窗口放大 again            | menu 系统 2            | -                  | -              | -
系统 › 全屏显示                  | menu 系统 3            | -                  | -              | screen:10
系统 › 全屏显示 again            | menu 系统 3            | -                  | -              | screen:10
系统 › 联动                      | menu 系统 4            | -                  | -              | -
系统 › 联动 again                | menu 系统 4            | -                  | -              | -
查看 › 闪电图优先                | menu 查看 1            | -                  | -              | -
查看 › 闪电图优先 again          | menu 查看 1            | -                  | -              | -
查看 › 走势图优先                | menu 查看 2            | -                  | -              | -
查看 › 走势图优先 again          | menu 查看 2            | -                  | -              | -
查看 › 报价网格                  | menu 查看 3            | -                  | -              | -
查看 › 报价网格 again            | menu 查看 3            | -                  | -              | -
查看 › 工具栏                    | menu 查看 4            | -                  | -              | toolbar:20
查看 › 工具栏 again              | menu 查看 4            | -                  | -              | toolbar:20
查看 › 状态栏                    | menu 查看 5            | -                  | -              | status:20
查看 › 状态栏 again              | menu 查看 5            | -                  | -              | status:20
查看 › 报价排                    | menu 查看 6            | -                  | -              | view:2
查看 › 报价排 again              | menu 查看 6            | -                  | -              | view:2
查看 › 显示风格 › 明亮白底       | menu 查看 7 2          | -                  | -              | view:50
查看 › 显示风格 › 经典黑底       | menu 查看 7 1          | -                  | -              | view:50
查看 › 时区设定 › 交易所         | menu 查看 8 1          | -                  | -              | -
查看 › 时区设定 › 交易所 again   | menu 查看 8 1          | -                  | -              | -
页面 › 新建页面                  | menu 页面 1            | -                  | -              | view:5
页面 › 保存页面 (empty pane)     | menu 页面 2            | ^提示$             | Return         | -
页面 › 另存页面 (empty pane)     | menu 页面 3            | ^提示$             | Return         | -
页面 › 窗口内容 › 报价           | menu 页面 9 1          | -                  | -              | view:5
页面 › 切分窗口 › 下             | menu 页面 7 1          | -                  | -              | view:5
页面 › 关闭窗口                  | menu 页面 8            | -                  | -              | view:5
页面 › 页面管理                  | menu 页面 5            | ^页面管理$         | Escape         | -
页面 › 自动保存页面              | menu 页面 6            | -                  | -              | -
页面 › 自动保存页面 again        | menu 页面 6            | -                  | -              | -
the quote page, new page unsaved | side 综合报价         | ^确认$             | n              | view:5
板块 › 板块设置                  | menu 板块 1            | ^编辑板块$         | Return         | -
板块 › 大连商品期货交易所        | menu 板块 3            | -                  | -              | view:1
板块 › 郑州商品期货交易所        | menu 板块 4            | -                  | -              | view:1
板块 › 中国金融期货交易所        | menu 板块 5            | -                  | -              | view:1
板块 › 广州期货交易所            | menu 板块 6            | -                  | -              | view:1
板块 › 上海证券                  | menu 板块 7            | -                  | -              | view:1
板块 › 上证A股                   | menu 板块 8            | -                  | -              | view:1
板块 › 上证B股                   | menu 板块 9            | -                  | -              | view:1
板块 › 上证国债                  | menu 板块 10           | -                  | -              | view:1
板块 › 深证A股                   | menu 板块 11           | -                  | -              | view:1
板块 › 深证B股                   | menu 板块 12           | -                  | -              | view:1
板块 › 深证国债                  | menu 板块 13           | -                  | -              | view:1
板块 › 创业板                    | menu 板块 14           | -                  | -              | view:1
板块 › 行业板块 › first          | menu 板块 15 1         | -                  | -              | view:1
板块 › 概念板块 › first          | menu 板块 16 1         | -                  | -              | view:1
板块 › 自选板块 › first          | menu 板块 17 1         | -                  | -              | view:1
板块 › 上海期货交易所            | menu 板块 2            | -                  | -              | view:1
STEPS

close_and_check_exit menu
echo "menus: every item of 系统, 查看, 页面 and 板块 visited"
