// Fonts: face names mapped to the installed fonts, and GDI's size rules.
#include "platform/Gdi.h"
#include "platform/Text.h"
#include "platform/qt/GdiCore.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstdint>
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

namespace {

// A damaged or hostile height (a stored font record, INT_MIN) must not cost
// more than a screenful of text.
constexpr int kMaxFontPixels = 2048;

// The largest em size whose cell (ascent + descent) fits cell pixels: a guess
// from the metrics at one size, checked around it, and a bisection when off.
int PixelsForCell(const QFont& font, int cell)
{
    auto cellAt = [&](int px) {
        QFont probe = font;
        probe.setPixelSize(px);
        QFontMetrics fm(probe);
        return fm.ascent() + fm.descent();
    };
    const int top = std::min(cell, kMaxFontPixels);
    const int guess = std::clamp(int(cell * 100.0 / std::max(cellAt(100), 1) + 0.5), 1, top);
    int lo = std::max(1, guess - 2), hi = std::min(top, guess + 2);
    if (cellAt(lo) > cell)
        lo = 1;
    if (hi < top && cellAt(hi + 1) <= cell)
        hi = top;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (cellAt(mid) <= cell)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

}  // namespace

QFont MakeQFont(const LOGFONT& lf)
{
    QFont font(QString::fromLatin1(MappedFontFamily(lf.lfFaceName)));
    font.setStyleStrategy(lf.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias : QFont::PreferDefault);
    font.setHintingPreference(QFont::PreferFullHinting);
    int pixels = 12;
    if (lf.lfHeight < 0)
        pixels = int(std::min<int64_t>(-int64_t(lf.lfHeight), kMaxFontPixels));
    else if (lf.lfHeight > 0)
        pixels = PixelsForCell(font, lf.lfHeight);
    font.setPixelSize(std::max(pixels, 1));
    int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 900);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfWidth > 0) {
        QFontMetrics fm(font);
        int average = std::max(fm.averageCharWidth(), 1);
        font.setStretch(int(std::clamp<int64_t>(int64_t(lf.lfWidth) * 100 / average, 1, 4000)));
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
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    const size_t units = GbkToUtf16(text, reinterpret_cast<char16_t*>(out.data()));
    if (units == std::string_view::npos)
        return QString::fromStdString(GbkToUtf8(text));
    out.truncate(static_cast<qsizetype>(units));
    return out;
}
