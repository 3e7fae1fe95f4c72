/*
 * Decides whether an update notice is due and writes its text. PrepareVersionNotice compares the
 * recorded version with the running one, records the new one, and has BuildVersionNotice compose
 * the GBK text for the file.
 */
#include "shell/VersionNotice.h"

#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <cstdio>

// Our own placeholder for the maker's update log page.
const char kUpdateLogAddress[] = "https://update.kesta.example/helponline5/sjsm/updatelog.htm";

namespace {

constexpr char kVersionIni[] = "..\\cfg\\Version.ini";
constexpr char kNoticeFile[] = ".\\update.txt";

// n must not be negative: the cast would turn it into a huge length.
std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string Breaks(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "\r\n";
    return s;
}

// Splits the number by decimal places, the last four digits being the third part: 52130045 gives
// 5.213.45, without leading zeros.
std::string Dotted(uint32_t v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%u.%u.%u", v / 10000000, v % 10000000 / 10000, v % 10000);
    return text;
}

}  // namespace

std::string BuildVersionNotice(uint32_t version, uint32_t previous, int year, int month, int day)
{
    const std::string link = std::string(kUpdateLogAddress) + "#v" + std::to_string(version);
    std::string t = "URL:" + link;
    // previous only chooses between the welcome and the update text; its value is not shown.
    if (previous == 0) {
        t += Breaks(3) + Blanks(36) + u8"欢迎使用"_gbk + Breaks(3);
        t += Blanks(6) + u8"欢迎使用衡远，您的衡远版本号为 "_gbk + Dotted(version) + u8"。要查看新增功能，请点击 "_gbk +
             Breaks(2) + Blanks(2);
        t += link;
        t += u8" 。您也可以"_gbk + Breaks(2) + Blanks(2) +
             u8"稍后点击主菜单的“帮助”并选择“关于”，在版权声明窗口中点击软件版本号查看"_gbk + Breaks(2) + Blanks(2) +
             u8"衡远的升级记录。"_gbk + Breaks(3);
    } else {
        t += Breaks(3) + Blanks(34) + u8"软件更新提示"_gbk + Breaks(2);
        t += Blanks(6) + u8"欢迎使用衡远。您的衡远软件已完成升级，升级后的版本号为 "_gbk + Dotted(version) + u8"。"_gbk +
             Breaks(2) + Blanks(2) + u8"要查看本次升级增加的功能，请点击："_gbk + Breaks(2) + Blanks(2);
        t += link;
        t += Breaks(2) + Blanks(2) + u8"您也可以稍后点击主菜单的“帮助”并选择“关于”，在版权声明窗口中点击软件版"_gbk +
             Breaks(2) + Blanks(2) + u8"本号查看衡远的升级记录。"_gbk + Breaks(3);
    }
    t += Blanks(44) + u8"岚川公司"_gbk + Breaks(2) + Blanks(66);
    char date[32];
    std::snprintf(date, sizeof date, "%u-%02u-%02u\r\n", unsigned(year), unsigned(month), unsigned(day));
    return t + date;
}

bool PrepareVersionNotice(uint32_t version, bool& firstRun)
{
    const uint32_t recorded = static_cast<uint32_t>(GetPrivateProfileInt("General", "AppVersion", 0, kVersionIni));
    // An older program leaves a newer record alone. Here firstRun is not set, so callers may read
    // it only after true.
    if (recorded != 0 && recorded >= version)
        return false;
    firstRun = recorded == 0;
    // Recorded before the file is written, so the notice is not due again for this version even if
    // that write fails.
    WritePrivateProfileString("General", "AppVersion", std::to_string(version).c_str(), kVersionIni);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // A notice that cannot be written is still shown (the dialog reads what is there).
    WriteFileAtomic(kNoticeFile, BuildVersionNotice(version, recorded, now.wYear, now.wMonth, now.wDay));
    return true;
}
