#include "views/Alarm.h"

#include "foundation/RecordMerge.h"
#include "foundation/UserFolder.h"
#include "foundation/UserMessages.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "platform/Text.h"
#include "views/AlarmWin.h"
#include "views/Alartfm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <set>

TAlarm* Alarm = nullptr;

namespace {

constexpr char kMagic03[6] = {'K', 'T', 'A', 'S', '0', '3'};
constexpr char kMagic04[6] = {'K', 'T', 'A', 'S', '0', '4'};
constexpr size_t kHeader = 10;
constexpr size_t kOldRecord = 52;
constexpr const char* kBeep = "BEP";
constexpr const char* kDefaultSound = ".\\alarm.wav";
constexpr unsigned kBeepHz = 597;
constexpr unsigned kBeepMs = 500;

// Group types whose fifth limit is the open interest, not the turnover.
bool ComparesOpenInterest(uint8_t groupType)
{
    return (groupType >= 100 && groupType <= 131) || groupType == 201 || groupType == 204;
}

bool SoundFileExists(const char* path)
{
    return path[0] && FileAccess(path, 0);
}

void PostToFrame(UINT msg)
{
    if (HWND frame = Frame()->FrameWindow())
        PostMessage(frame, msg, 0, 0);
}

} // namespace

bool IsLimitSet(float limit)
{
    return !std::isnan(limit);
}

float UnsetLimit()
{
    uint32_t bits = 0xFFFFFFFF;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string AlarmFilePath()
{
    return UserFolder + "ALARM.SET";
}

TAlarm::TAlarm()
{
    ReadAlarmFile();
    slots_ = new (std::nothrow) AlarmSoundSlot[kSlots]();
    bool ok = slots_ != nullptr;
    for (auto& q : queues_) {
        q = ok ? new (std::nothrow) AlarmSoundSlot*[kSlots]() : nullptr;
        ok = ok && q;
    }
    if (!ok) {
        for (auto& q : queues_) {
            delete[] q;
            q = nullptr;
        }
        delete[] slots_;
        slots_ = nullptr;
        ShowBox(nullptr, u8"内存不足，价格预警系统无法正常运行。  "_gbk, u8"警告", MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    StartSoundThread();
}

TAlarm::~TAlarm()
{
    StopSoundThread();
    WriteAlarmFile();
    for (auto& q : queues_)
        delete[] q;
    delete[] slots_;
}

namespace {

// An alarm's instrument in the file: its market and code.
std::string AlarmKey(const std::string& record)
{
    const auto* r = reinterpret_cast<const AlarmFileRecord*>(record.data());
    return std::string(r->market, strnlen(r->market, sizeof r->market)) + '\0' +
           std::string(r->code, strnlen(r->code, sizeof r->code));
}

// How many of the records name the instrument.
size_t CountKey(const std::vector<std::string>& records, const std::string& key)
{
    return std::count_if(records.begin(), records.end(), [&](const std::string& r) { return AlarmKey(r) == key; });
}

// The file after this terminal's own changes. The file keeps no identity for
// an alarm, so an alarm is its whole record: one this terminal removed or
// changed since `before` leaves the file in the form the file had it, its new
// form joins at the end, and every other record, however many share its
// instrument, stays as `now` holds it. When the other terminal changed that
// same alarm meanwhile (`lastFile` is the file as this terminal last read or
// wrote it), this terminal's change wins; that is known only when the other
// replaced exactly one record of the instrument, else both forms stay.
std::vector<std::string> MergeOwnAlarms(const std::vector<std::string>& now, const std::vector<std::string>& lastFile,
                                        const std::vector<TAlarm::HeldRecord>& before,
                                        const std::vector<std::string>& mine)
{
    std::map<std::string, int> kept;
    for (const std::string& r : mine)
        ++kept[r];
    std::vector<std::string> removed, held;
    for (const TAlarm::HeldRecord& b : before) {
        held.push_back(b.held);
        auto it = kept.find(b.held);
        if (it != kept.end() && it->second > 0)
            --it->second;
        else
            removed.push_back(b.stored);
    }
    std::vector<std::string> gone = RecordsWithout(removed, now);
    if (!gone.empty()) {
        const std::vector<std::string> theirAdded = RecordsWithout(now, lastFile);
        const std::vector<std::string> theirRemoved = RecordsWithout(lastFile, now);
        std::set<std::string> paired;
        for (const std::string& r : gone) {
            const std::string key = AlarmKey(r);
            if (std::find(theirRemoved.begin(), theirRemoved.end(), r) == theirRemoved.end() ||
                CountKey(theirRemoved, key) != 1 || CountKey(theirAdded, key) != 1 || !paired.insert(key).second)
                continue;
            for (const std::string& t : theirAdded)
                if (AlarmKey(t) == key)
                    removed.push_back(t);
        }
    }
    std::vector<std::string> out = RecordsWithout(now, removed);
    for (std::string& r : RecordsWithout(mine, held))
        out.push_back(std::move(r));
    return out;
}

// The records of a file of ours, each in the current size; an older file's
// records are widened (no sound). False for a file of another kind.
bool AlarmFileRecords(const std::string& bytes, std::vector<std::string>& records, uint32_t* switches = nullptr)
{
    records.clear();
    if (bytes.size() < 6)
        return true;
    size_t recordSize;
    if (std::memcmp(bytes.data(), kMagic04, 6) == 0)
        recordSize = sizeof(AlarmFileRecord);
    else if (std::memcmp(bytes.data(), kMagic03, 6) == 0)
        recordSize = kOldRecord;
    else
        return false;
    if (bytes.size() < kHeader)
        return true;
    if (switches)
        std::memcpy(switches, bytes.data() + 6, 4);
    for (size_t at = kHeader; at + recordSize <= bytes.size(); at += recordSize) {
        std::string r(sizeof(AlarmFileRecord), '\0');
        std::memcpy(r.data(), bytes.data() + at, recordSize);
        records.push_back(std::move(r));
    }
    return true;
}

} // namespace

// The alarms this terminal holds, as the file stores them.
std::vector<std::string> TAlarm::OwnRecords()
{
    std::vector<std::string> records;
    for (int i = 0; i < Count(); ++i)
        for (std::string& r : OneRecord(At(i)))
            records.push_back(std::move(r));
    return records;
}

// An alarm's record; none when its instrument no longer resolves.
std::vector<std::string> TAlarm::OneRecord(const AlarmData& a)
{
    NameTableEntry* e = GetCodeRecord(a.instrument);
    TMarketData* market = e ? GetMarket(a.instrument.market) : nullptr;
    if (!e || !market)
        return {};
    AlarmFileRecord r{};
    std::strncpy(r.market, MarketInfoTable[a.instrument.market].folder, sizeof r.market - 1);
    std::strncpy(r.code, e->code, sizeof r.code - 1);
    const float limits[5] = {a.priceUp, a.priceDown, a.curVolume, a.volume, a.amount};
    std::memcpy(r.limits, limits, sizeof limits);
    std::memcpy(r.sound, a.sound, sizeof r.sound);
    r.sound[sizeof r.sound - 1] = 0;
    return {std::string(reinterpret_cast<const char*>(&r), sizeof r)};
}

void TAlarm::ReadAlarmFile()
{
    alarms.RemoveAll();
    keepBadFile_ = false;
    lastOwn_.clear();
    lastFile_.clear();
    std::string bytes;
    if (!ReadFileWhole(AlarmFilePath(), bytes))
        return;
    std::vector<std::string> stored;
    uint32_t switches = 3;
    if (!AlarmFileRecords(bytes, stored, &switches)) {
        keepBadFile_ = true; // the next write moves it aside first
        return;
    }
    if (stored.empty())
        return;
    lastFile_ = stored;
    soundSwitch = switches & 1;
    popupSwitch = (switches >> 1) & 1;
    const bool withSound = std::memcmp(bytes.data(), kMagic04, 6) == 0;
    // Records not taken (a market or code that is not loaded, beyond the
    // limit) count as removed by this terminal, as they always did.
    std::vector<std::string> dropped;
    for (size_t i = 0; i < stored.size(); ++i) {
        AlarmFileRecord r;
        std::memcpy(&r, stored[i].data(), sizeof r);
        r.market[sizeof r.market - 1] = 0;
        r.code[sizeof r.code - 1] = 0;
        r.sound[sizeof r.sound - 1] = 0;
        TMarketData* market = i < size_t(kMaxAlarms) ? FindMarketByName(r.market) : nullptr;
        NameTableEntry* e = market ? FindCodeInMarketData(r.code, market) : nullptr;
        if (!e) {
            dropped.push_back(stored[i]);
            continue;
        }
        AlarmData a{};
        a.instrument.market = e->market;
        a.instrument.group = e->group;
        a.instrument.index = e->index;
        a.priceUp = r.limits[0];
        a.priceDown = r.limits[1];
        a.curVolume = r.limits[2];
        a.volume = r.limits[3];
        a.amount = r.limits[4];
        if (withSound && SoundFileExists(r.sound))
            std::memcpy(a.sound, r.sound, sizeof a.sound);
        alarms.Add(a);
        // The alarm as this terminal will write it, and as the file holds it
        // (another case, bytes after a terminator, a sound since forgotten).
        const std::vector<std::string> own = OneRecord(a);
        lastOwn_.push_back({own.empty() ? stored[i] : own[0], stored[i]});
    }
    for (const std::string& r : dropped)
        lastOwn_.push_back({r, r});
}

bool TAlarm::WriteAlarmFile()
{
    const std::string path = AlarmFilePath();
    // Another terminal on this user folder may have written its alarms since
    // this one read the file: only this terminal's changes are applied.
    FolderLock lock(path);
    if (keepBadFile_) {
        // A file of another kind is not ours to destroy.
        MoveFile(path, path + ".bad");
        keepBadFile_ = false;
    }
    std::string held;
    std::vector<std::string> now;
    if (ReadFileWhole(path, held))
        AlarmFileRecords(held, now);
    std::vector<std::string> mine = OwnRecords();
    const std::vector<std::string> merged = MergeOwnAlarms(now, lastFile_, lastOwn_, mine);
    std::string bytes(kMagic04, 6);
    const uint32_t switches = (soundSwitch ? 1u : 0u) | (popupSwitch ? 2u : 0u);
    bytes.append(reinterpret_cast<const char*>(&switches), 4);
    for (const std::string& r : merged)
        bytes += r;
    if (!WriteFileAtomic(path, bytes)) {
        ShowBox(nullptr, u8"写文件失败，预警设置无法保存。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
        return false;
    }
    lastOwn_.clear();
    for (const std::string& r : mine)
        lastOwn_.push_back({r, r});
    lastFile_ = merged;
    return true;
}

void TAlarm::CheckAlarms(STKPTR p, const RealQuoteRecord* quote)
{
    if (!quote || quote->last == 0)
        return;
    NameTableEntry* e = GetCodeRecord(p);
    if (!e)
        return;
    TMarketData* market = GetMarket(p.market);
    const MarketGroup* group = market ? market->Group(e->group) : nullptr;
    const uint8_t groupType = group ? group->type : 0;

    bool triggered = false;
    bool needDefault = false;
    int pendingFiles = 0;
    const char* files[kMaxAlarms];
    for (int i = 0; i < Count(); ++i) {
        AlarmData& a = At(i);
        if (a.triggerFlags || a.instrument.market != p.market || a.instrument.index != p.index)
            continue;
        uint32_t flags = 0;
        // A divisor of 0 gives no price to compare.
        if ((IsLimitSet(a.priceUp) || IsLimitSet(a.priceDown)) && e->priceDivisor != 0) {
            const double price = static_cast<double>(quote->last) / e->priceDivisor;
            if (IsLimitSet(a.priceUp) && price >= static_cast<double>(a.priceUp))
                flags |= ALARM_PRICE_UP;
            if (IsLimitSet(a.priceDown) && price <= static_cast<double>(a.priceDown))
                flags |= ALARM_PRICE_DOWN;
        }
        // Both volume limits are typed in the units the quotes show: a share's
        // 现手 counts lots of 100 as its day volume does.
        const double unit = e->volumeUnit ? e->volumeUnit : 1;
        if (IsLimitSet(a.curVolume) && quote->lastVolume / unit >= static_cast<double>(a.curVolume))
            flags |= ALARM_CUR_VOLUME;
        if (IsLimitSet(a.volume) && quote->volume / unit >= static_cast<double>(a.volume))
            flags |= ALARM_VOLUME;
        if (IsLimitSet(a.amount)) {
            const double value = ComparesOpenInterest(groupType) ? static_cast<double>(quote->openInterest)
                                                                 : quote->turnover;
            if (value >= static_cast<double>(a.amount))
                flags |= ALARM_AMOUNT;
        }
        if (!flags)
            continue;
        a.triggerFlags = flags;
        GetLocalTime(&a.triggerTime);
        triggered = true;
        if (!soundSwitch)
            continue;
        if (SoundFileExists(a.sound))
            files[pendingFiles++] = a.sound;
        else
            needDefault = true;
    }
    if (!triggered)
        return;

    if (slots_) {
        std::lock_guard<std::mutex> hold(lock_);
        for (int i = 0; i < pendingFiles; ++i)
            QueueSound(files[i]);
        QueueSound(kBeep);
        if (needDefault)
            QueueSound(kDefaultSound);
    }
    wake_.notify_all();

    if (AlarmWin && AlarmWin->Visible())
        AlarmWin->FillGrid();
    else if (popupSwitch)
        PostToFrame(WM_USER_SHOW_ALARMS);
    if (Alartfm && Alartfm->Visible())
        Alartfm->FillGrid();
    PostToFrame(WM_FRAME_RESUBSCRIBE);
}

int TAlarm::AddAlarm(AlarmData& alarm)
{
    if (Count() >= kMaxAlarms)
        return -1;
    alarm.triggerFlags = 0;
    std::memset(&alarm.triggerTime, 0, sizeof alarm.triggerTime);
    return alarms.Add(alarm);
}

bool TAlarm::RemoveAlarm(int index)
{
    if (index < 0 || index >= Count())
        return false;
    alarms.RemoveAt(index);
    return true;
}

void TAlarm::RearmAll()
{
    for (int i = 0; i < Count(); ++i) {
        At(i).triggerFlags = 0;
        std::memset(&At(i).triggerTime, 0, sizeof At(i).triggerTime);
    }
}

void TAlarm::QueueSound(const char* text)
{
    for (int s = 0; s < kSlots; ++s) {
        AlarmSoundSlot& slot = slots_[s];
        if (slot.pending > 0)
            continue;
        std::strncpy(slot.text, text, sizeof slot.text - 1);
        slot.text[sizeof slot.text - 1] = 0;
        slot.pending = kQueues;
        for (auto& q : queues_) {
            int at = 0;
            while (at < kSlots && q[at])
                ++at;
            if (at < kSlots)
                q[at] = &slot;
        }
        return;
    }
    // Every slot busy: the sound is dropped.
}

bool TAlarm::TakeSound(std::string& text)
{
    for (auto& q : queues_) {
        AlarmSoundSlot* head = q[0];
        if (!head)
            continue;
        std::copy(q + 1, q + kSlots, q);
        q[kSlots - 1] = nullptr;
        text = head->text;
        --head->pending;
        return true;
    }
    return false;
}

bool TAlarm::QueuesEmpty() const
{
    for (const auto& q : queues_)
        if (q[0])
            return false;
    return true;
}

void TAlarm::ClearSounds()
{
    if (!slots_)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    std::memset(static_cast<void*>(slots_), 0, sizeof(AlarmSoundSlot) * kSlots);
    for (auto& q : queues_)
        std::memset(static_cast<void*>(q), 0, sizeof(AlarmSoundSlot*) * kSlots);
}

void TAlarm::StartSoundThread()
{
    if (thread_.joinable() || !slots_)
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        running_ = true;
    }
    thread_ = std::thread([this] { SoundThread(); });
}

void TAlarm::StopSoundThread()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        running_ = false;
    }
    wake_.notify_all();
    StopSounds(); // a player that still runs ends now
    thread_.join();
}

void TAlarm::SoundThread()
{
    using std::chrono::milliseconds;
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait_for(hold, milliseconds(idleWaitMs), [this] { return !running_; });
    while (running_) {
        std::string text;
        if (!TakeSound(text)) {
            wake_.wait_for(hold, milliseconds(idleWaitMs), [this] { return !running_ || !QueuesEmpty(); });
            continue;
        }
        hold.unlock();
        const auto start = std::chrono::steady_clock::now();
        if (text == kBeep)
            Beep(kBeepHz, kBeepMs);
        else if (!text.empty())
            PlaySound(text.c_str(), nullptr, SND_FILENAME | SND_SYNC);
        hold.lock();
        // Each sound takes at least minPlayMs, so repeats stay apart.
        const auto until = start + milliseconds(text.empty() ? idleWaitMs : minPlayMs);
        wake_.wait_until(hold, until, [this] { return !running_; });
    }
}

void CreateAlarmEngine()
{
    if (!Alarm)
        Alarm = new TAlarm();
}

void DeleteAlarmEngine()
{
    delete AlarmWin;
    AlarmWin = nullptr;
    delete Alartfm;
    Alartfm = nullptr;
    delete Alarm;
    Alarm = nullptr;
}
