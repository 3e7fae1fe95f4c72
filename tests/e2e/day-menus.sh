#!/usr/bin/env bash
# The trader's day, the menus: every item of every top menu, from the
# quote page that the program opens with. An item that opens a window is
# closed again; a toggle is chosen twice so that the next step starts from
# the same screen. The last step leaves through 系统 › 退出系统.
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
板块 › 上海证券                  | menu 板块 6            | -                  | -              | view:1
板块 › 上证A股                   | menu 板块 7            | -                  | -              | view:1
板块 › 行业板块 › first          | menu 板块 8 1          | -                  | -              | view:1
板块 › 概念板块 › first          | menu 板块 9 1          | -                  | -              | view:1
板块 › 自选板块 › first          | menu 板块 10 1         | -                  | -              | view:1
板块 › 上海期货交易所            | menu 板块 2            | -                  | -              | view:1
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
工具 › 循环报价                  | menu 工具 7            | ^循环报价时间设定$ | click 190 104  | -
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
echo "menus: every item visited"
