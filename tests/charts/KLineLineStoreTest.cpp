// The stores of drawn lines and reference lines that every K-line pane
// shares: the bytes at their offsets, what comes back on the next view, and
// damaged files that must neither crash a pane nor lose other entries.
#include "KLineFixture.h"
#include "charts/kline/LineStores.h"
#include "charts/lines/Line.h"
#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "support/FullDisk.h"
#include "support/ProcessorTime.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Checks the drawn-line and reference-line stores from both sides against a pane opened over
// generated bars. In one direction a test puts lines into the chart, saves, and compares raw bytes
// of the file; in the other it writes records by hand, damaged ones included, and loads them into
// the pane. A drawn-line store is an 8-byte header, four magic characters and a 32-bit count,
// followed by records of 368 bytes. Records are written straight from LKEEPER in memory, so a
// change to that struct's layout changes the file format these tests pin down.
class KLineLineStoreTest : public KLineChartTest {
protected:
    void SetUp() override
    {
        KLineChartTest::SetUp();
        // The second instrument gives tests a record that must not match the open chart. 120 bars
        // leave room for the anchors that AddSegment puts on slots 10 and 40.
        WriteDays("cffex", "IF1405", 120, 390000);
        WriteDays("cffex", "IF1406", 120, 391000);
    }
    // A placed two-point segment in an area of the chart.
    TLine* AddSegment(TTechForm* chart, int area, float p0, float p1)
    {
        TLine* line = CreateLineObject(LK_SEGMENT);
        line->SetContext(chart->LineContextFor(area));
        // State 1 marks a line as fully placed, the same value a line has after its last press in
        // the mouse tests.
        line->State = 1;
        line->Color = 0x0000FF;
        // The pixel fields stay 0 because time and price are what the store keeps; the last field
        // is the Set flag that a loaded anchor must show again.
        line->Anchors[0] = LinePoint{0, 0, chart->slotTimes[10], p0, 1};
        line->Anchors[1] = LinePoint{0, 0, chart->slotTimes[40], p1, 1};
        // Goes straight into the chart's array, past the mouse handlers, so nothing reaches the
        // file until the test calls SaveDrawnLines.
        chart->lines[chart->lineCount++] = line;
        return line;
    }
    std::string Store() const
    {
        // The result of the read is not checked here; callers compare the size or content of what
        // comes back.
        std::string bytes;
        ReadFileWhole(DrawnLineStorePath(), bytes);
        return bytes;
    }
    static LKEEPER Record(const char* index, int32_t cycle, const char* market, const char* code)
    {
        // Zeroing the record and strncpy's zero padding leave no random bytes in the file. A
        // horizontal line needs a single anchor, so one time and one price are enough.
        LKEEPER r{};
        std::strncpy(r.IndexName, index, sizeof r.IndexName);
        r.Cycle = cycle;
        std::strncpy(r.Market, market, sizeof r.Market);
        std::strncpy(r.Code, code, sizeof r.Code);
        r.Kind = LK_HORIZONTAL;
        r.Times[0] = MakeBarTime(2023, 3, 1);
        r.Prices[0] = 3950;
        r.FontSize = 15;
        return r;
    }
    // The count is passed apart from the records so that a header can lie about them, and cut
    // drops bytes from the end. Three records with a cut of 100 give 8 + 3 * 368 - 100 = 1012
    // bytes: two whole records and 268 bytes of a third. A failed ASSERT leaves this helper but
    // not the calling test.
    static void WriteStore(const char* magic, uint32_t count, const std::vector<LKEEPER>& records, size_t cut = 0)
    {
        std::string bytes(magic, 4);
        bytes.append(reinterpret_cast<const char*>(&count), 4);
        for (const LKEEPER& r : records)
            bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
        bytes.resize(bytes.size() - cut);
        ASSERT_TRUE(WriteFileAtomic(DrawnLineStorePath(), bytes));
    }
};

TEST_F(KLineLineStoreTest, ALineIsStoredAtItsOffsetsAndComesBackOnTheNextView)
{
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    ASSERT_GT(chart->slotCount, 40u);
    AddSegment(chart, 0, 3900.5f, 4010.25f);
    AddSegment(chart, 2, 1.5f, -2.0f);
    SaveDrawnLines(*chart);
    const std::string bytes = Store();
    ASSERT_EQ(bytes.size(), 8u + 2 * 368u);
    EXPECT_EQ(bytes.substr(0, 4), "KSL6");
    uint32_t count;
    // Fields are copied out with memcpy because a pointer into a char buffer promises no alignment
    // for wider types.
    std::memcpy(&count, bytes.data() + 4, 4);
    EXPECT_EQ(count, 2u);
    const char* r = bytes.data() + 8;
    EXPECT_STREQ(r + 0, "K");
    int32_t cycle;
    std::memcpy(&cycle, r + 16, 4);
    EXPECT_EQ(cycle, 8);
    EXPECT_STREQ(r + 20, "cffex");
    EXPECT_STREQ(r + 29, "IF1405");
    uint16_t kind;
    std::memcpy(&kind, r + 50, 2);
    EXPECT_EQ(kind, LK_SEGMENT);
    BarTime t[2];
    float p[2];
    // Two 4-byte times start at 52 and end where the prices begin, 52 + 2 * 4 = 60.
    std::memcpy(t, r + 52, 8);
    std::memcpy(p, r + 60, 8);
    EXPECT_EQ(t[0], chart->slotTimes[10]);
    EXPECT_EQ(t[1], chart->slotTimes[40]);
    EXPECT_FLOAT_EQ(p[0], 3900.5f);
    EXPECT_FLOAT_EQ(p[1], 4010.25f);
    uint32_t color;
    std::memcpy(&color, r + 328, 4);
    EXPECT_EQ(color, 0x0000FFu);
    // Offset 368 is the start of the second record. Its name is that of the indicator in area 2,
    // which is how a line finds its area again on load.
    EXPECT_STREQ(r + 368, "MACD");

    // A new pane of the same instrument and period loads both into their areas.
    TTechForm* again = Open(Find("IF1405", 2300));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->lineCount, 2);
    // Equal to the line count, so one past the last index in lines.
    EXPECT_EQ(again->selectedLine, 2);
    EXPECT_EQ(again->lines[0]->Context.AreaIndex, 0);
    EXPECT_EQ(again->lines[1]->Context.AreaIndex, 2);
    EXPECT_FLOAT_EQ(again->lines[0]->Anchors[1].Price, 4010.25f);
    EXPECT_EQ(again->lines[0]->Anchors[0].Set, 1);

    // The weekly period of the instrument has none; a MACD area changed to
    // KDJ no longer shows its line.
    again->cycle = 9;
    // Loading replaces what the pane holds instead of adding to it: the two lines from before are
    // gone.
    LoadDrawnLines(*again);
    EXPECT_EQ(again->lineCount, 0);
    again->cycle = 8;
    std::strcpy(again->areaIndex[2]->name, "KDJ");
    LoadDrawnLines(*again);
    EXPECT_EQ(again->lineCount, 1);
}

// A view's own entries are those that agree in indicator name, period and instrument. The three
// records differ from each other in code or period, so that just the middle one belongs to the
// open chart.
TEST_F(KLineLineStoreTest, SavingReplacesOnlyTheViewsOwnEntries)
{
    WriteStore("KSL6", 3,
               {Record("K", 8, "cffex", "IF1406"), Record("K", 8, "cffex", "if1405"), Record("K", 9, "cffex", "IF1405")});
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->lineCount, 1) << "the code matches without regard to case";
    AddSegment(chart, 0, 3900, 3950);
    SaveDrawnLines(*chart);
    // The loaded line and the new one are written back beside the two foreign records, 2 + 2 = 4.
    EXPECT_EQ(Store().size(), 8u + 4 * 368u);
    // Deleting writes the store by itself; the bytes are read right after it with no save in
    // between.
    chart->DeleteAllLines();
    const std::string bytes = Store();
    ASSERT_EQ(bytes.size(), 8u + 2 * 368u);
    EXPECT_STREQ(bytes.data() + 8 + 29, "IF1406");
    // Byte 16 of the second record is the low byte of its period, enough for a small value on a
    // little-endian machine.
    EXPECT_EQ(int32_t(uint8_t(bytes[8 + 368 + 16])), 9) << "the weekly line of the instrument stays";
}

// On a full disk a drawn or reference line that cannot be stored says so,
// and the stores keep their last whole content.
TEST_F(KLineLineStoreTest, ALineThatCannotBeStoredSaysSoAndTheStoresStayWhole)
{
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    AddSegment(chart, 0, 3900, 3950);
    SaveDrawnLines(*chart);
    chart->areaIndex[0]->AddRefLine(3800.0, 2);
    SaveRefLines(*chart);
    // Both files are copied while they are whole, to be compared after the failed saves.
    const std::string lines = Store();
    std::string refs;
    ASSERT_TRUE(ReadFileWhole(RefLineStorePath(), refs));
    std::vector<std::string> boxes;
    // The hook answers in place of a real box, which would block the test. Texts arrive in GBK and
    // are converted to match the UTF-8 literals below.
    SetMessageBoxHook([&](const MessageBoxCall& c) {
        boxes.push_back(GbkToUtf8(c.text));
        return IDOK;
    });
    AddSegment(chart, 0, 3910, 3960);
    chart->areaIndex[0]->AddRefLine(3850.0, 2);
    {
        // Writes fail while this object lives; the braces end it before the stores are read again.
        FullDisk full;
        SaveDrawnLines(*chart);
        SaveRefLines(*chart);
    }
    // One box for each store, in the order of the two saves.
    EXPECT_EQ(boxes, (std::vector<std::string>{"写文件失败，画线无法保存。  ", "写文件失败，参考线无法保存。  "}));
    EXPECT_EQ(Store(), lines);
    std::string refsAfter;
    ASSERT_TRUE(ReadFileWhole(RefLineStorePath(), refsAfter));
    EXPECT_EQ(refsAfter, refs);
}

TEST_F(KLineLineStoreTest, DamagedStoresLoseNothingAndCrashNothing)
{
    LKEEPER unterminated = Record("K", 8, "cffex", "IF1405");
    // Filling every byte leaves no terminating zero, so a reader that trusted one would run on
    // into the next field.
    std::memset(unterminated.IndexName, 'K', sizeof unterminated.IndexName);
    std::memset(unterminated.Market, 'c', sizeof unterminated.Market);
    std::memset(unterminated.Code, '1', sizeof unterminated.Code);
    const LKEEPER mine = Record("K", 8, "cffex", "IF1405");
    LKEEPER notANumber = mine, infinite = mine;
    // NaN and infinity are valid bit patterns in a float field, so they have to be refused by
    // value and not by the size of the file.
    notANumber.Prices[0] = std::nanf("");
    infinite.Prices[0] = INFINITY;
    struct Case {
        const char* what;
        const char* magic;
        uint32_t count;
        std::vector<LKEEPER> records;
        size_t cut;
        int loaded;
        // Whether the load is expected to move the store to a file with ".bad" added to its name.
        bool setAside;
    } cases[] = {
        {"a truncated store keeps its whole records", "KSL6", 3, {mine, mine, mine}, 100, 2, false},
        {"a huge count reads only what the file holds", "KSL6", 0xFFFFFFFFu, {mine, mine}, 0, 2, false},
        {"unterminated names match nothing", "KSL6", 2, {unterminated, mine}, 0, 1, false},
        {"an empty store", "KSL6", 0, {}, 0, 0, false},
        {"prices that are no numbers are skipped", "KSL6", 3, {notANumber, mine, infinite}, 0, 1, false},
        {"a wrong magic sets the store aside", "KSL5", 2, {mine, mine}, 0, 0, true},
    };
    // One pane serves all cases, so each expected count also shows that lines from the case before
    // were dropped.
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what an earlier case may have set aside, so the check below speaks for this case
        // alone.
        DeleteFile(DrawnLineStorePath() + ".bad");
        WriteStore(c.magic, c.count, c.records, c.cut);
        const std::string before = Store();
        LoadDrawnLines(*chart);
        EXPECT_EQ(chart->lineCount, c.loaded);
        // Mode 0 asks merely whether the file exists.
        EXPECT_EQ(FileAccess(DrawnLineStorePath() + ".bad", 0), c.setAside);
        if (c.setAside) {
            std::string aside;
            ReadFileWhole(DrawnLineStorePath() + ".bad", aside);
            EXPECT_EQ(aside, before) << "the damaged file is kept whole for the user";
            EXPECT_FALSE(FileAccess(DrawnLineStorePath(), 0));
        }
    }
    // A save after a wrong magic starts a fresh store.
    WriteStore("XXXX", 1, {mine});
    chart->DestroyLines();
    AddSegment(chart, 0, 3900, 3950);
    SaveDrawnLines(*chart);
    EXPECT_EQ(Store().substr(0, 4), "KSL6");
    // One record: the entry behind the unknown magic is not carried over into the new file.
    EXPECT_EQ(Store().size(), 8u + 368u);

    // A store extended by other means: a pane holds at most 128 lines.
    std::vector<LKEEPER> many(129, mine);
    // 129 is one more than a pane takes, so the load has to stop at the limit and not write past
    // the array.
    WriteStore("KSL6", 129, many);
    LoadDrawnLines(*chart);
    EXPECT_EQ(chart->lineCount, kMaxDrawnLines);
}

TEST_F(KLineLineStoreTest, ATextOfADamagedSizeComesBackInTheDefaultSizeAtOnce)
{
    std::vector<LKEEPER> texts;
    // Four sizes out of range and one good one. INT32_MIN is the special case among them: its
    // negation does not fit in an int32_t.
    for (int32_t size : {INT32_MIN, 100000, 10000, -401, 24}) {
        LKEEPER r = Record("K", 8, "cffex", "IF1405");
        r.Kind = LK_TEXT;
        std::strcpy(r.Text, "note");
        std::strcpy(r.FontFace, "Arial");
        r.FontSize = size;
        texts.push_back(r);
    }
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    // Written after the pane is open, so that the timed load below is the first to see these
    // records.
    WriteStore("KSL6", uint32_t(texts.size()), texts);
    // Processor time: a busy machine's waits do not count against the drawing.
    const double start = ThreadProcessorSeconds();
    LoadDrawnLines(*chart);
    // Drawing is timed together with loading, since the cost of a huge font would show when the
    // text is painted.
    chart->RenderChart();
    EXPECT_LT(ThreadProcessorSeconds() - start, 3.0);
    ASSERT_EQ(chart->lineCount, 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(chart->lines[i]->FontSize, 15) << i;
    EXPECT_EQ(chart->lines[4]->FontSize, 24) << "a sound size stays";
}

TEST_F(KLineLineStoreTest, ReferenceLinesKeepUpToSixteenValuesPerInstrument)
{
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    CKtIndex* main = chart->areaIndex[0];
    ASSERT_NE(main, nullptr);
    for (double v : {3800.0, 3900.5, 4000.25})
        main->AddRefLine(v, 2);
    SaveRefLines(*chart);
    std::string bytes;
    ASSERT_TRUE(ReadFileWhole(RefLineStorePath(), bytes));
    // A record is 48 bytes of key and settings and then sixteen doubles, 48 + 16 * 8 = 176.
    ASSERT_EQ(bytes.size(), 8u + 176u);
    EXPECT_EQ(bytes.substr(0, 4), "KSR1");
    const char* r = bytes.data() + 8;
    EXPECT_STREQ(r, "cffex");
    EXPECT_STREQ(r + 9, "IF1405");
    // The 2 given to AddRefLine comes back here as a single byte.
    EXPECT_EQ(r[30], 2);
    double values[4];
    std::memcpy(values, r + 48, sizeof values);
    EXPECT_EQ(values[1], 3900.5);
    // Tested with isnan because NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(values[3])) << "the end marker follows the last value";

    // Emptied first, so the count after the load can come from the file alone.
    main->refLineCount = 0;
    LoadRefLines(*chart);
    EXPECT_EQ(main->refLineCount, 3u);
    // Sixteen values leave no room for a marker and all come back.
    for (int i = 0; i < 16; ++i)
        main->AddRefLine(3000 + i, 0);
    // Three values were there already, so 13 of the 16 new ones fit and the rest are turned away.
    ASSERT_EQ(main->refLineCount, 16u);
    SaveRefLines(*chart);
    main->refLineCount = 0;
    LoadRefLines(*chart);
    EXPECT_EQ(main->refLineCount, 16u);
    ASSERT_TRUE(ReadFileWhole(RefLineStorePath(), bytes));
    EXPECT_EQ(bytes.size(), 8u + 176u) << "the instrument keeps one record";

    // Another instrument has none: the previous ones are cleared.
    chart->Attr.Instrument = Find("IF1406", 2300);
    // The area still holds sixteen lines here; finding no record must clear them, or they would
    // show on the wrong instrument.
    LoadRefLines(*chart);
    EXPECT_EQ(main->refLineCount, 0u);
}

}  // namespace
