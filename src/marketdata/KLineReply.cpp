#include "marketdata/KLineReply.h"

#include "foundation/DisplaySettings.h"
#include "foundation/FileHelpers.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/DataRecords.h"
#include "marketdata/MarketData.h"
#include "platform/File.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsDayPeriod(int period) { return period >= 8 && period <= 12; }

// Converts and cleans the reply's bars: day bars lose their time of day and
// only strictly rising times are kept. False when a bar has no year.
bool ConvertBars(const uint8_t* wire, int period, int count, std::vector<KLineBar>& bars)
{
    bars.reserve(size_t(count));
    for (int i = 0; i < count; ++i, wire += kWireBarSize) {
        KLineBar b{};
        std::memcpy(&b.time, wire + 2, sizeof b.time);
        std::memcpy(&b.close, wire + 6, 40);
        b.otherVolume = float(b.volume - double(b.sideVolume));
        if (IsDayPeriod(period))
            b.time &= ~uint32_t(0x7FF);
        if (BarTimeYear(b.time) == 0)
            return false;
        if (!bars.empty() && b.time <= bars.back().time)
            continue;
        bars.push_back(b);
    }
    return true;
}

std::vector<KLineBar> MergeRuns(const std::vector<KLineBar>& old, const std::vector<KLineBar>& fresh)
{
    std::vector<KLineBar> out;
    out.reserve(old.size() + fresh.size());
    if (old.empty() || fresh.back().time < old.front().time) {
        out = fresh;
        out.insert(out.end(), old.begin(), old.end());
    } else if (old.back().time < fresh.front().time) {
        out = old;
        out.insert(out.end(), fresh.begin(), fresh.end());
    } else {
        size_t i = 0, j = 0;
        while (i < old.size() && j < fresh.size()) {
            if (old[i].time < fresh[j].time) {
                out.push_back(old[i++]);
            } else {
                if (old[i].time == fresh[j].time)
                    ++i; // the new bar replaces the old one
                out.push_back(fresh[j++]);
            }
        }
        out.insert(out.end(), old.begin() + long(i), old.end());
        out.insert(out.end(), fresh.begin() + long(j), fresh.end());
    }
    return out;
}

// The market clock as a UTC file time, seconds 0.
bool MarketNowAsFileTime(uint8_t market, int64_t& micros)
{
    if (market >= MarketCount || !Markets[market])
        return false;
    const TMarketData& m = *Markets[market];
    CTimeFields calendar;
    CTimeFields::NightToCalendar(calendar, m.clock, m.GetFridayNightEnd());
    BarTime local;
    calendar.ToBarTime(local);
    const BarTime utc = CReferMgr::Instance().MarketToUtcTime(market, local);
    SYSTEMTIME st{};
    st.wYear = uint16_t(BarTimeYear(utc));
    st.wMonth = uint16_t(BarTimeMonth(utc));
    st.wDay = uint16_t(BarTimeDay(utc));
    st.wHour = uint16_t(BarTimeHour(utc));
    st.wMinute = uint16_t(BarTimeMinute(utc));
    return SystemTimeToFileTime(st, &micros);
}

} // namespace

void MergeKLineReply(const char* path, const uint8_t* wireBars, int period, int count, uint8_t market)
{
    if (!path || !path[0] || !wireBars || count <= 0)
        return;
    std::vector<KLineBar> fresh;
    if (!ConvertBars(wireBars, period, count, fresh) || fresh.empty())
        return;

    std::string folder(path);
    const size_t cut = folder.find_last_of("\\/");
    if (cut != std::string::npos) {
        folder.resize(cut);
        MakeDirPath(folder.c_str());
    }
    std::vector<KLineBar> old;
    {
        // A file that is there but cannot be opened keeps its history: no merge.
        const int h = FileOpen(path, kFileRead | kFileWrite | kFileCreate);
        if (h < 0)
            return;
        const int64_t n = std::max<int64_t>(FileSize(h), 0) / int64_t(sizeof(KLineBar));
        const int64_t keep = std::min<int64_t>(n, std::max<int32_t>(MaxDataRecords, 0));
        old.resize(size_t(keep));
        const bool ok = FileSeek(h, (n - keep) * int64_t(sizeof(KLineBar)), 0) >= 0 &&
                        FileRead(h, old.data(), old.size() * sizeof(KLineBar)) ==
                            int64_t(old.size() * sizeof(KLineBar));
        FileClose(h);
        if (!ok)
            return; // a short read leaves the file as it was
    }

    const std::vector<KLineBar> merged = MergeRuns(old, fresh);
    // Replaced whole: a failed write leaves the old bars in place, and an
    // empty file made by the open above goes again.
    if (!WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(merged.data()),
                                                merged.size() * sizeof(KLineBar)))) {
        if (old.empty())
            DeleteFile(path);
        return;
    }
    int64_t stamp;
    if (MarketNowAsFileTime(market, stamp))
        SetFileWriteTime(path, stamp);
}
