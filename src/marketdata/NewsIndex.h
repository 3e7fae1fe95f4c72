// The process-wide index of news items, in arrival order, saved at exit to
// "..\data\info\news.ntl": the magic "ktni01" and then the newest records.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct NewsIndexRecord {
    uint32_t kindAndMark; // bit 0 highlighted, bits 1-31 the news kind (1-128)
    uint32_t stamp;       // bits 0-19 the date (last four digits mmdd), bits 20-31 hhmm
    int32_t number;
    char title[80];

    int Kind() const { return int(kindAndMark >> 1); }
    bool Highlighted() const { return (kindAndMark & 1) != 0; }
};
#pragma pack(pop)
static_assert(sizeof(NewsIndexRecord) == 92);
static_assert(offsetof(NewsIndexRecord, stamp) == 4);
static_assert(offsetof(NewsIndexRecord, number) == 8);
static_assert(offsetof(NewsIndexRecord, title) == 12);

class TNewsIndex {
public:
    static constexpr int kMaxSaved = 5000;
    static constexpr const char* kPath = "..\\data\\info\\news.ntl";

    TNewsIndex() = default;
    ~TNewsIndex();
    TNewsIndex(const TNewsIndex&) = delete;
    TNewsIndex& operator=(const TNewsIndex&) = delete;

    // Appends a record (the news feed's entry point); false when memory fails.
    bool Add(const NewsIndexRecord& record);
    // Replaces the records with those of the file; false when it is missing or
    // foreign. A trailing partial record is ignored.
    bool Load();
    // Writes the newest records when some were added since the last save.
    bool Save();

    // Newest first; kind 0 matches any kind; titles compare ignoring case.
    bool Find(int kind, const char* title, NewsIndexRecord* out) const;
    // The newest n records of the kind, copied oldest first; how many.
    int GetLatest(int kind, NewsIndexRecord* out, int n) const;

    bool IsBusy() const { return busy_ != 0; }
    int Count() const { return count_; }

private:
    static bool Matches(const NewsIndexRecord& r, int kind) { return kind == 0 || r.Kind() == kind; }

    uint8_t dirty_ = 0;
    uint8_t busy_ = 0;
    NewsIndexRecord* records_ = nullptr;
    int capacity_ = 0;
    int count_ = 0;
};

extern TNewsIndex NewsIndex;
