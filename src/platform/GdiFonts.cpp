// Fonts: face names mapped to the installed fonts, and GDI's size rules.
#include "platform/Gdi.h"
#include "platform/Text.h"
#include "platform/qt/GdiCore.h"

#include <QFontMetrics>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

const char* const kCjkFamily = "WenQuanYi Micro Hei";
const char* const kSansFamily = "DejaVu Sans";
const char* const kSerifFamily = "DejaVu Serif";
const char* const kMonoFamily = "DejaVu Sans Mono";

bool AnyOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (EqualsNoCase(name, n))
            return true;
    return false;
}

}  // namespace

const char* MappedFontFamily(LPCSTR faceName)
{
    std::string face = GbkToUtf8(faceName ? faceName : "");
    if (face.empty())
        return kCjkFamily;  // the program's texts are Chinese
    for (unsigned char c : face)
        if (c >= 0x80)
            return kCjkFamily;  // 宋体, 黑体, 楷体, 微软雅黑 and the like
    if (AnyOf(face, {"SimSun", "NSimSun", "SimHei", "KaiTi", "FangSong", "Microsoft YaHei",
                     "MingLiU", "PMingLiU", "SimSun-ExtB"}))
        return kCjkFamily;
    if (AnyOf(face, {"Fixedsys", "Terminal", "Courier", "Courier New", "Lucida Console", "Consolas",
                     "System Fixed"}))
        return kMonoFamily;
    if (AnyOf(face, {"Times New Roman", "Times", "Georgia", "MS Serif"}))
        return kSerifFamily;
    return kSansFamily;  // Tahoma, Arial, System, MS Sans Serif, Verdana, ...
}

QFont MakeQFont(const LOGFONT& lf)
{
    QFont font(QString::fromLatin1(MappedFontFamily(lf.lfFaceName)));
    font.setStyleStrategy(lf.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias : QFont::PreferDefault);
    font.setHintingPreference(QFont::PreferFullHinting);
    int pixels = 12;
    if (lf.lfHeight < 0) {
        pixels = -lf.lfHeight;
    } else if (lf.lfHeight > 0) {
        // A positive height is the cell (ascent + descent): the largest em size
        // whose cell fits it.
        auto cellAt = [&](int px) {
            QFont probe = font;
            probe.setPixelSize(px);
            QFontMetrics fm(probe);
            return fm.ascent() + fm.descent();
        };
        pixels = std::max(1, static_cast<int>(lf.lfHeight * 100.0 / std::max(cellAt(100), 1) + 0.5));
        while (cellAt(pixels + 1) <= lf.lfHeight)
            ++pixels;
        while (pixels > 1 && cellAt(pixels) > lf.lfHeight)
            --pixels;
    }
    font.setPixelSize(std::max(pixels, 1));
    int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 900);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfWidth > 0) {
        QFontMetrics fm(font);
        int average = std::max(fm.averageCharWidth(), 1);
        font.setStretch(std::clamp(lf.lfWidth * 100 / average, 1, 4000));
    }
    return font;
}

QString ToQString(const char* gbk, int length)
{
    if (!gbk)
        return QString();
    std::string_view text = length < 0 ? std::string_view(gbk) : std::string_view(gbk, length);
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    return QString::fromStdString(GbkToUtf8(text));
}
