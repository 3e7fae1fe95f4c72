/*
 * Collects time stamps per data kind while recording is on and writes them out later as CSV rows.
 * Stamp appends to the deque of its kind under the current sequence number, and SetStampInstrument
 * labels the newest stamp of that kind, so it has to follow the Stamp call it belongs to. SaveCsv
 * then turns each deque into rows, one per sequence. The last part decodes pushed records of kinds
 * 5 and 6 into a latency log entry.
 */
#include "foundation/LatencyRecorder.h"

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

TimeRecorder::CodeOfFn g_codeOf = nullptr;

} // namespace

void TimeRecorder::SetCodeOf(CodeOfFn fn) { g_codeOf = fn; }

TimeRecorder* TimeRecorder::Instance()
{
    // The object is not deleted, so it stays usable while other static objects are destroyed at
    // exit.
    static TimeRecorder* instance = new TimeRecorder;
    return instance;
}

void TimeRecorder::Start()
{
    Clear();
    recording_ = true;
}

// The stamps are kept, so SaveCsv can still write them after recording ends.
void TimeRecorder::Stop() { recording_ = false; }

void TimeRecorder::Clear()
{
    sequences_.clear();
    stamps_.clear();
}

void TimeRecorder::Stamp(unsigned kind, int isNew, unsigned node)
{
    if (!recording_)
        return;
    // The first stamp of a kind inserts sequence 0 whatever isNew says: isNew values of 1, 0, 1
    // give the sequences 0, 0, 1.
    auto [it, inserted] = sequences_.try_emplace(kind, 0u);
    if (!inserted && isNew)
        ++it->second;
    _NodeTimestamp stamp{it->second, node, nullptr, {}};
    GetMicroTime(stamp.time, 1);
    stamps_[kind].push_back(stamp);
}

void TimeRecorder::SetStampInstrument(unsigned kind, const NameTableEntry* instrument)
{
    if (!recording_)
        return;
    // Looking up with find avoids an empty deque for an unstamped kind, for which SaveCsv would
    // write a file.
    auto it = stamps_.find(kind);
    if (it != stamps_.end() && !it->second.empty())
        it->second.back().instrument = instrument;
}

void TimeRecorder::WriteCsvHeader(unsigned kind, std::ostream& out)
{
    if (kind != 0)
        return;
    static const char8_t* const lines[] = {
        u8"节点说明:",
        u8"(S)数据所属品种。",
        u8"(0)发生时间: 本机收到此笔数据的时间。表现形式为距离上次启动的时间，供参考。",
        u8"(1)网络层处理: 从能判断出接收到的数据属于实时行情数据开始，将数据放入内存后通知界面开始处理为止。",
        u8"(2)报价界面显示: 在报价界面上显示出此笔数据的变化。",
        u8"(3)止损止盈计算: 完成止损止盈的相关判断，不包括触发后的下单时间。",
        u8"(4)ruv最新价更新: 更新ruv中的下单按钮上的价格，以及重新计算持仓的浮动盈亏等等。",
        u8"(5)预警检测: 遍历所有预警条件，确定是否报警，以及完成报警。",
        u8"(6)走势/闪电/K线界面显示: 完成个股走势/闪电/K线界面上的所有信息更新操作。",
        u8"(7)状态栏/报价排刷新: 主界面底部三个指标，以及报价排窗口的所有信息更新操作。",
    };
    for (const char8_t* line : lines)
        out << GbkLiteral(line) << '\n';
    out << '\n';
}

void TimeRecorder::WriteRows(const std::deque<_NodeTimestamp>& stamps, std::ostream& out) const
{
    uint32_t current = 0;
    int64_t previous = 0;
    bool first = true;
    for (const _NodeTimestamp& s : stamps) {
        // The flag first is needed because current starts at 0, which is also the first sequence
        // number.
        if (s.sequence == current && !first) {
            // Later nodes show the time since the stamp before them, not since the row began:
            // stamps at 1000, 1250 and 1300 add 250 and then 50.
            out << ", (" << s.node << ')' << (s.time.Value() - previous);
        } else {
            // A row opens with the instrument and the formatted arrival time.
            if (!first)
                out << '\n';
            if (s.instrument)
                out << "(S)" << (g_codeOf ? g_codeOf(s.instrument) : std::string()) << ", ";
            out << '(' << s.node << ')' << FormatMicroTime(s.time);
        }
        previous = s.time.Value();
        current = s.sequence;
        first = false;
    }
}

void TimeRecorder::SaveCsv(const std::string& folder)
{
    CreateDirectory(folder);
    for (const auto& [kind, stamps] : stamps_) {
        char name[32];
        std::snprintf(name, sizeof name, "\\Data_%u.csv", kind);
        std::ofstream out(OsPath(folder + name), std::ios::binary | std::ios::trunc);
        if (!out)
            continue;
        WriteCsvHeader(kind, out);
        WriteRows(stamps, out);
    }
}

namespace {

// The offsets used, such as 79, are not aligned for an int32_t, so the bytes are copied instead of
// read through a cast pointer.
int32_t ReadInt32(const void* record, size_t offset)
{
    int32_t v;
    std::memcpy(&v, static_cast<const char*>(record) + offset, sizeof v);
    return v;
}

} // namespace

// For example, 14:05:09.123 gives 140509123.
DataLogUnit::DataLogUnit(const void* record, size_t size, int pushKind, const SYSTEMTIME& received)
    : timeOfDay(received.wHour * 10000000 + received.wMinute * 100000 + received.wSecond * 1000 +
                received.wMilliseconds)
{
    // Offsets of a, b, counter 1 and counter 2 in the pushed record.
    size_t a, b;
    if (pushKind == 5) {
        a = 79;
        b = 83;
    } else if (pushKind == 6) {
        a = 111;
        b = 115;
    } else {
        return;
    }
    // b is the highest offset read, so this check also covers the counters at 71 and 75: kind 5
    // needs 87 bytes, kind 6 needs 119.
    if (!record || size < b + 4)
        return;
    // Unsigned arithmetic lets a large a wrap around instead of overflowing a signed value; a = 12
    // and b = 34 give 12034.
    id = static_cast<int32_t>(static_cast<uint32_t>(ReadInt32(record, a)) * 1000u + static_cast<uint32_t>(ReadInt32(record, b)));
    counter1 = ReadInt32(record, 71);
    counter2 = ReadInt32(record, 75);
}
