// The latency recorder of the test-tools menu: stamps named points ("nodes")
// of each piece of data with the microsecond clock and writes them as CSV,
// one file per data kind. Used on the GUI thread only.
#pragma once

#include "foundation/Time2.h"

#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <string>

struct NameTableEntry;
struct SYSTEMTIME;

class TimeRecorder {
public:
    struct _NodeTimestamp {
        uint32_t sequence;
        uint32_t node;
        const NameTableEntry* instrument;
        MicroTime time;
    };

    // The instrument code written at the start of a row; the market model
    // installs it (this layer does not see the name table's layout).
    using CodeOfFn = std::string (*)(const NameTableEntry*);
    static void SetCodeOf(CodeOfFn fn);

    static TimeRecorder* Instance();

    void Start();
    void Stop();
    void Clear();
    bool IsRecording() const { return recording_; }

    // A new sequence (one CSV row) begins when isNew is set, except for the
    // kind's very first stamp, which is always sequence 0.
    void Stamp(unsigned kind, int isNew, unsigned node);
    void SetStampInstrument(unsigned kind, const NameTableEntry* instrument);

    // Writes "<folder>\Data_<kind>.csv" for every kind with stamps; a file
    // that cannot be opened is skipped.
    void SaveCsv(const std::string& folder);
    static void WriteCsvHeader(unsigned kind, std::ostream& out);

private:
    TimeRecorder() = default;
    void WriteRows(const std::deque<_NodeTimestamp>& stamps, std::ostream& out) const;

    std::map<unsigned, unsigned> sequences_;
    // A deque: appending never moves older stamps, so no stamp pays for a
    // reallocation while latencies are measured.
    std::map<unsigned, std::deque<_NodeTimestamp>> stamps_;
    bool recording_ = false;
};

// One line of the "/latency" log of the real-time link.
struct DataLogUnit {
    int32_t id = 0; // a * 1000 + b
    int32_t timeOfDay = 0; // hhmmssmmm as h * 10^7 + m * 10^5 + s * 10^3 + ms
    int32_t counter1 = 0;
    int32_t counter2 = 0;

    DataLogUnit() = default;
    // From a pushed record of push kind 5 or 6 (size bytes); the fields of a
    // record too short for its kind, or of another kind, stay 0.
    DataLogUnit(const void* record, size_t size, int pushKind, const SYSTEMTIME& received);
};
static_assert(sizeof(DataLogUnit) == 16);
