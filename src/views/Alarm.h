// The price alarm engine: at most 100 alarms tested against every real-time
// quote, sounds played by a thread of its own, the alarms kept in
// "%sALARM.SET" of the user folder.
#pragma once

#include "foundation/EArray.h"
#include "marketdata/MarketTypes.h"
#include "platform/Time.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RealQuoteRecord;

enum : uint32_t {
    ALARM_PRICE_UP = 0x01,
    ALARM_PRICE_DOWN = 0x02,
    ALARM_CUR_VOLUME = 0x10,
    ALARM_VOLUME = 0x20,
    ALARM_AMOUNT = 0x40,
};

struct AlarmData {
    STKPTR instrument;
    uint32_t triggerFlags;
    float priceUp;      // 价格上限; NaN: not set
    float priceDown;    // 价格下限
    float curVolume;    // 现手上限
    float volume;       // 成交量上限
    float amount;       // 持仓（金额）上限
    char sound[260];
    SYSTEMTIME triggerTime;
};

struct AlarmSoundSlot {
    int32_t pending; // plays still queued; 0 or less: free
    char text[260];  // a wave file or "BEP"
};

// The record of the file (312 bytes; the older version's 52 are its start).
#pragma pack(push, 1)
struct AlarmFileRecord {
    char market[9];
    char code[23];
    float limits[5];
    char sound[260];
};
#pragma pack(pop)
static_assert(sizeof(AlarmFileRecord) == 312);

class TAlarm {
public:
    static constexpr int kMaxAlarms = 100;
    static constexpr int kSlots = 20;
    static constexpr int kQueues = 3;

    // An alarm as this terminal last read or wrote it: its record as this
    // terminal writes it, and the record the file held for it.
    struct HeldRecord {
        std::string held;
        std::string stored;
    };

    TAlarm();
    ~TAlarm();
    TAlarm(const TAlarm&) = delete;
    TAlarm& operator=(const TAlarm&) = delete;

    void ReadAlarmFile();
    // Applies this terminal's changes since its last read or write to the
    // file as it stands; false (and the user told) when it cannot be written.
    bool WriteAlarmFile();
    void CheckAlarms(STKPTR p, const RealQuoteRecord* quote);
    // The alarm's index, or -1 when the list is full.
    int AddAlarm(AlarmData& alarm);
    bool RemoveAlarm(int index);
    void ClearSounds();
    void StartSoundThread();
    void StopSoundThread();
    void OnTimer() {}
    // The day change: every alarm armed again.
    void RearmAll();

    int Count() const { return alarms.GetSize(); }
    AlarmData& At(int i) { return alarms.GetData()[i]; }

    uint8_t soundSwitch = 1;
    uint8_t popupSwitch = 1;
    EArray<AlarmData> alarms{kMaxAlarms};
    // The shortest time one sound takes, and the thread's idle wait (ms).
    int minPlayMs = 500;
    int idleWaitMs = 1000;

private:
    // Under lock_.
    void QueueSound(const char* text);
    bool TakeSound(std::string& text);
    bool QueuesEmpty() const;
    void SoundThread();

    AlarmSoundSlot* slots_ = nullptr;
    AlarmSoundSlot** queues_[kQueues] = {};
    std::mutex lock_;
    std::condition_variable wake_;
    std::thread thread_;
    bool running_ = false; // under lock_
    // The file read was not an alarm file: the next write moves it aside
    // instead of replacing it.
    bool keepBadFile_ = false;
    std::vector<std::string> OwnRecords();
    static std::vector<std::string> OneRecord(const AlarmData& a);
    // Each alarm as this terminal last read or wrote the file.
    std::vector<HeldRecord> lastOwn_;
    // The file's records as this terminal last read or wrote them.
    std::vector<std::string> lastFile_;
};

// The engine of the process: made after login, deleted at close.
extern TAlarm* Alarm;
// "%sALARM.SET" in the user folder.
std::string AlarmFilePath();
bool IsLimitSet(float limit);
float UnsetLimit();
