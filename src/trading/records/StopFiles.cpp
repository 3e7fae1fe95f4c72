// The stop lists of the positions: shared holders per position, one file
// per position in the investor's "stoporder" folder.
#include "trading/engine/CTradeEngine.h"

#include "platform/File.h"
#include "marketdata/MarketData.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kMagic1[8] = {'k', 't', 's', 't', 'o', 'p', '1', '\0'};
constexpr char kMagic2[8] = {'k', 't', 's', 't', 'o', 'p', '2', '\0'};
constexpr size_t kEntry1 = 48, kEntry2 = 56;

char DirectionChar(char d) { return d == '2' || d == '3' ? d : '1'; }

template <class T>
T Get(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void Put(std::string& out, T v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

StopOrder ReadEntry(const char* p, bool withExpiry)
{
    StopOrder e{};
    e.SetTime.value = Get<uint32_t>(p + 4);
    e.Volume = Get<int32_t>(p + 8);
    e.StopPrice = Get<double>(p + 16);
    e.FloatDistance = Get<double>(p + 24);
    e.ProfitPrice = Get<double>(p + 32);
    e.FloatReference = Get<double>(p + 40);
    e.ExpiryDate = withExpiry ? Get<int32_t>(p + 48) : 0;
    return e;
}

bool SameRowPosition(const InvestorPosition_Lite& a, const InvestorPosition_Lite& b)
{
    return a.Direction == b.Direction && a.HedgeFlag == b.HedgeFlag && EqualsNoCase(a.Code, b.Code);
}

} // namespace

std::string CTradeEngine::StopFilePath(const InvestorPosition_Lite& row) const
{
    const std::string folder = InvestorFolder();
    if (folder.empty() || !IsStopFileCode(row.Code))
        return {};
    return folder + "stoporder\\" + row.Code + DirectionChar(row.Direction) + row.HedgeFlag + ".sto";
}

bool CTradeEngine::AddPositionStop(InvestorPosition_Lite& row, int volume, double stop, double floatDistance,
                                   double profit, double reference, bool expiryToday, int tradeDate)
{
    if (volume <= 0 || (stop <= 0.0001 && profit <= 0.0001))
        return true;
    if (!EnsurePositionStops(row))
        return false;
    return row.Stops->Add(row.Stock, volume, stop, floatDistance, profit, reference, expiryToday, tradeDate);
}

bool CTradeEngine::EnsurePositionStops(InvestorPosition_Lite& row)
{
    if (row.Stops)
        return true;
    row.Stops = new (std::nothrow) StopOrderPointer;
    if (!row.Stops)
        return false;
    // Every row of the position (its older and today's part) shares the list.
    for (int i = 0; i < Positions.GetSize(); ++i) {
        InvestorPosition_Lite& other = Positions.GetData()[i];
        if (&other != &row && !other.Stops && SameRowPosition(other, row)) {
            other.Stops = row.Stops;
            row.Stops->AddRef();
        }
    }
    return true;
}

void CTradeEngine::SummarizePositionStops(const InvestorPosition_Lite& row, double& stop, int& stopVolume,
                                          double& profit, int& profitVolume) const
{
    stop = profit = 0;
    stopVolume = profitVolume = 0;
    if (!row.Stops)
        return;
    const bool longRow = row.Direction == '2';
    for (const StopOrder* e = row.Stops->First; e; e = e->Next) {
        if (e->StopPrice > 0.0001 &&
            (stop == 0 || (longRow ? e->StopPrice > stop : e->StopPrice < stop))) {
            stop = e->StopPrice;
            stopVolume = 0;
        }
        if (e->ProfitPrice > 0.0001 &&
            (profit == 0 || (longRow ? e->ProfitPrice < profit : e->ProfitPrice > profit))) {
            profit = e->ProfitPrice;
            profitVolume = 0;
        }
    }
    for (const StopOrder* e = row.Stops->First; e; e = e->Next) {
        if (stop != 0 && e->StopPrice == stop)
            stopVolume += e->Volume;
        if (profit != 0 && e->ProfitPrice == profit)
            profitVolume += e->Volume;
    }
}

void CTradeEngine::ReleaseAllPositionStops()
{
    for (int i = 0; i < Positions.GetSize(); ++i) {
        InvestorPosition_Lite& r = Positions.GetData()[i];
        if (r.Stops && r.Stops->Release())
            delete r.Stops;
        r.Stops = nullptr;
    }
}

int CTradeEngine::SaveStopOrders(const InvestorPosition_Lite* only, bool log)
{
    int result = 0;
    bool unwritten = false;   // a file that could not be written keeps its last whole content
    for (int i = 0; i < Positions.GetSize() || (only && i == 0); ++i) {
        const InvestorPosition_Lite& r = only ? *only : Positions.GetData()[i];
        const std::string path = StopFilePath(r);
        if (path.empty()) {
            if (r.Stops && r.Stops->First)
                WriteTradeLog(kLogMessage, u8"2|代码不能作为文件名，止损设置未保存："_gbk + r.Code);
            result = 1;
        } else {
            std::string bytes(kMagic2, sizeof kMagic2);
            for (const StopOrder* e = r.Stops ? r.Stops->First : nullptr; e; e = e->Next) {
                if (!e->IsValid())
                    continue;
                Put<int32_t>(bytes, 0);
                Put<uint32_t>(bytes, e->SetTime.value);
                Put<int32_t>(bytes, e->Volume);
                Put<uint32_t>(bytes, 0);
                Put<double>(bytes, e->StopPrice);
                Put<double>(bytes, e->FloatDistance);
                Put<double>(bytes, e->ProfitPrice);
                Put<double>(bytes, e->FloatReference);
                Put<int32_t>(bytes, e->ExpiryDate);
                Put<int32_t>(bytes, 0);
            }
            // A closed position saves its empty list on every fill: a file that
            // already holds these bytes is left alone (no rewrite, no flush to disk).
            std::string held;
            if (!(ReadFileWhole(path, held) && held == bytes) && !WriteFileAtomic(path, bytes)) {
                result = 1;
                unwritten = true;
            }
        }
        if (only)
            break;
    }
    if (log)
        LogStopOrders();
    if (unwritten)
        ShowBox(frame_, u8"写文件失败，止损止盈单无法保存。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
    return result;
}

int CTradeEngine::LoadStopOrders(int today)
{
    const std::string folder = InvestorFolder();
    if (folder.empty())
        return 0;
    const std::string stopFolder = folder + "stoporder\\";
    // Files of positions no longer held go, unless the answer lost rows.
    if (!positionStoreFailed) {
        for (const FindData& f : ListFiles(stopFolder + "*.sto")) {
            const size_t n = f.name.size();
            if (n <= 10)
                continue;
            const std::string code = f.name.substr(0, n - 6);
            const char direction = f.name[n - 6], hedge = f.name[n - 5];
            bool held = false;
            for (int i = 0; i < Positions.GetSize() && !held; ++i) {
                const InvestorPosition_Lite& r = Positions.GetData()[i];
                held = EqualsNoCase(r.Code, code) && DirectionChar(r.Direction) == direction && r.HedgeFlag == hedge;
            }
            if (held)
                continue;
            WriteTradeLog(kLogMessage, u8"1|由于没有持仓，删除"_gbk + code + (direction == '2' ? u8"买"_gbk : u8"卖"_gbk) +
                                           (hedge == '1' ? u8"投机"_gbk : u8"保值"_gbk) + u8"止损设置"_gbk);
            DeleteFile(stopFolder + f.name);
        }
    }
    ReleaseAllPositionStops();
    const std::string legacy = folder + "stopordr.ini";
    std::string bytes;
    const bool hasLegacy = ReadFileWhole(legacy, bytes);
    int result = 0;
    for (int i = 0; i < Positions.GetSize(); ++i) {
        InvestorPosition_Lite& r = Positions.GetData()[i];
        for (int j = 0; j < i && !r.Stops; ++j) {
            InvestorPosition_Lite& earlier = Positions.GetData()[j];
            if (earlier.Stops && SameRowPosition(earlier, r)) {
                r.Stops = earlier.Stops;
                r.Stops->AddRef();
            }
        }
        if (r.Stops)
            continue;
        StopOrderPointer* holder = new (std::nothrow) StopOrderPointer;
        if (!holder)
            return 1;
        if (hasLegacy) {
            char key[48], text[256] = {};
            std::snprintf(key, sizeof key, "%s%c%c", r.Code, DirectionChar(r.Direction), r.HedgeFlag);
            GetPrivateProfileString("Stop", key, "", text, sizeof text, legacy.c_str());
            double v[4] = {};
            int commas = 0;
            const char* p = text;
            for (; commas < 4; ++commas) {
                const char* comma = std::strchr(p, ',');
                if (!comma)
                    break;
                v[commas] = std::atof(p);
                p = comma + 1;
            }
            if (commas == 4) {
                StopOrder e{};
                e.StopPrice = v[0];
                e.FloatDistance = v[0] > 0.0001 ? v[1] : 0;
                e.ProfitPrice = v[2];
                e.FloatReference = v[3];
                SYSTEMTIME now;
                GetLocalTime(&now);
                e.SetTime = CTime32(now);
                e.Volume = r.Volume;
                if (e.IsValid() && e.HasPlainPrices() && !holder->Append(e))
                    result = 1;
            }
        } else {
            std::string file;
            const std::string path = StopFilePath(r);
            if (!path.empty() && ReadFileWhole(path, file) && file.size() >= 8) {
                const bool v2 = std::memcmp(file.data(), kMagic2, 8) == 0;
                const bool v1 = std::memcmp(file.data(), kMagic1, 8) == 0;
                const size_t size = v2 ? kEntry2 : kEntry1;
                for (size_t at = 8; (v1 || v2) && at + size <= file.size(); at += size) {
                    const StopOrder e = ReadEntry(file.data() + at, v2);
                    if ((e.ExpiryDate != 0 && e.ExpiryDate < today) || !IsLots(e.Volume) || !e.HasPlainPrices())
                        continue;
                    if (e.IsValid() && !holder->Append(e))
                        result = 1;
                }
            }
        }
        r.Stops = holder;
    }
    if (hasLegacy)
        DeleteFile(legacy);
    for (int i = 0; i < Positions.GetSize(); ++i) {
        InvestorPosition_Lite& r = Positions.GetData()[i];
        if (!r.Stops)
            continue;
        r.Stops->Sort(r.Direction);
        r.Stops->FitToVolume(r.Stock, r.Code, r.Direction, r.HedgeFlag);
        SaveStopOrders(&r, false);
    }
    LogStopOrders();
    return result;
}

void CTradeEngine::EditPositionStops(int at)
{
    if (at < 0 || at >= Positions.GetSize())
        return;
    const InvestorPosition_Lite row = Positions.GetData()[at];
    if (row.Volume <= 0 || !IsPositionDirection(row.Direction))
        return;
    if (row.Stock.market >= MarketCount) {
        ShowBox(frame_, u8"该商品不存在或不可交易。  "_gbk, u8"提示", MB_ICONINFORMATION);
        return;
    }
    const CContractInfo* k = FindContractByStock(row.Stock);
    char text[96];
    std::snprintf(text, sizeof text, u8"3|手动修改|%s|%c|%c"_gbk.c_str(), row.Code, row.Direction, row.HedgeFlag);
    WriteTradeLog(kLogStops, text);
    RunStopDialog(at, k ? k->PriceTick : 0, k ? k->DefCloseVol : 0);
    std::snprintf(text, sizeof text, u8"4|手动修改|%s|%c|%c"_gbk.c_str(), row.Code, row.Direction, row.HedgeFlag);
    WriteTradeLog(kLogStops, text);
    // Fills may have moved the rows while the dialog was open.
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (r.Stock == row.Stock && r.Direction == row.Direction && r.HedgeFlag == row.HedgeFlag &&
            EqualsNoCase(r.Code, row.Code)) {
            Ui().RefreshPositionStops(i);
            break;
        }
    }
    Ui().ActivateOrderEntry();
}

void CTradeEngine::OnPositionStopsButton(int selected)
{
    if (!stopOrderRight) {
        ShowBox(frame_, u8"您没有使用止损止盈的权限。  "_gbk, u8"警告", MB_ICONWARNING);
        Ui().Activate();
        return;
    }
    if (selected >= 0) {
        EditPositionStops(selected);
        return;
    }
    if (Positions.GetSize() > 0) {
        ShowBox(frame_, u8"请先选中需要修改止损止盈价的商品。  "_gbk, u8"提示", MB_ICONINFORMATION);
        Ui().Activate();
    }
}
