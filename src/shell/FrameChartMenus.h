// The items of the 分析 and 特色功能 menus that follow the active chart as
// the menus open: ex-rights, overlay axis, main axis, reversal and the
// indicator lists.
#pragma once

class TMenuItem;

struct FrameChartMenus {
    TMenuItem* N70 = nullptr;  // 特色功能
    TMenuItem* N82 = nullptr;  // 特色功能's 选择指标(&I)
    TMenuItem* IndicatorMenu = nullptr;  // 分析's 选择指标(&I)
    TMenuItem* ExRightsMenu = nullptr;
    TMenuItem* ExRights[3] = {};  // 不除权, 前复权, 后复权
    TMenuItem* OverlayAxis = nullptr;
    TMenuItem* OverlayRelative = nullptr;
    TMenuItem* OverlayAbsolute = nullptr;
    TMenuItem* AxisItems[3] = {};  // 数值, 百分比, 对数坐标
    TMenuItem* AxisPercent = nullptr;
    TMenuItem* G1 = nullptr;  // 坐标反转(&E)
    TMenuItem* CtrlR1 = nullptr;
    TMenuItem* S2 = nullptr;
};
