/*
 * Checks the news index in memory and in its file data/info/news.ntl. Records enter through Add(),
 * are searched from the newest back, and reach the file through Save() or the destructor; a fresh
 * TNewsIndex then reads them with Load(). Because destruction can write the file, inner scopes fix
 * the moment at which it happens.
 */
#include "marketdata/NewsIndex.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

NewsIndexRecord Item(int kind, int number, const char* title, bool mark = false)
{
    NewsIndexRecord r{};
    // The mark takes bit 0 and the kind the bits above it: kind 1 with a mark is stored as 3.
    r.kindAndMark = uint32_t(kind) << 1 | (mark ? 1u : 0u);
    // The stamp is the same for each item, so the tests cannot depend on it for the order of
    // records.
    r.stamp = 930u << 20 | 1212u;
    r.number = number;
    std::strncpy(r.title, title, sizeof r.title - 1);
    return r;
}

class NewsIndexTest : public ProgramFolderTest {};

TEST_F(NewsIndexTest, EmptyIndexFindsNothingAndSavesNothing)
{
    TNewsIndex index;
    NewsIndexRecord out{};
    EXPECT_FALSE(index.Find(0, "x", &out));
    EXPECT_EQ(0, index.GetLatest(0, &out, 1));
    EXPECT_FALSE(index.Save());
    EXPECT_FALSE(dir.Exists("data/info/news.ntl"));
}

TEST_F(NewsIndexTest, FindTakesTheNewestMatchIgnoringCase)
{
    TNewsIndex index;
    index.Add(Item(3, 1, "Rate Cut"));
    index.Add(Item(5, 2, "rate cut"));
    index.Add(Item(3, 3, "other"));
    NewsIndexRecord out{};
    // Kind 0 searches all kinds. Records 1 and 2 both match, and 2 was added later; asking for
    // kind 3 leaves only record 1.
    ASSERT_TRUE(index.Find(0, "RATE CUT", &out));
    EXPECT_EQ(2, +out.number);
    ASSERT_TRUE(index.Find(3, "rate cut", &out));
    EXPECT_EQ(1, +out.number);
    EXPECT_FALSE(index.Find(7, "rate cut", &out));
    EXPECT_FALSE(index.Find(0, "rate", &out));
}

TEST_F(NewsIndexTest, LatestOfAKindComeOldestFirst)
{
    TNewsIndex index;
    for (int i = 0; i < 10; ++i)
        index.Add(Item(i % 2 ? 4 : 6, i, "t"));
    struct Case {
        int kind, n;
        std::vector<int> numbers;
    };
    // Odd numbers have kind 4 and even ones kind 6. The last three of 1, 3, 5, 7, 9 are 5, 7, 9,
    // returned in the order they were added.
    const Case cases[] = {
        {4, 3, {5, 7, 9}},
        {6, 2, {6, 8}},
        {0, 4, {6, 7, 8, 9}},
        {4, 50, {1, 3, 5, 7, 9}},
        {9, 3, {}},
    };
    for (const Case& c : cases) {
        std::vector<NewsIndexRecord> out(size_t(c.n));
        int got = index.GetLatest(c.kind, out.data(), c.n);
        std::vector<int> numbers;
        for (int i = 0; i < got; ++i)
            numbers.push_back(out[size_t(i)].number);
        EXPECT_EQ(c.numbers, numbers) << "kind " << c.kind << " n " << c.n;
    }
}

TEST_F(NewsIndexTest, SaveKeepsTheNewest5000AndAShorterSaveLeavesNoStaleRecords)
{
    {
        TNewsIndex index;
        // Of the numbers 0 to 5999 the newest 5000 begin at 1000.
        for (int i = 0; i < 6000; ++i)
            index.Add(Item(1, i, "n"));
        std::vector<NewsIndexRecord> out(5000);
        ASSERT_EQ(5000, index.GetLatest(0, out.data(), 5000));
        EXPECT_EQ(1000, +out.front().number);
        EXPECT_EQ(5999, +out.back().number);

        ASSERT_TRUE(index.Save());
        EXPECT_FALSE(index.Save()); // nothing new since
    }
    std::string file = dir.Read("data/info/news.ntl");
    // A six-byte file mark is followed by records of 92 bytes each.
    ASSERT_EQ(6u + 5000 * 92, file.size());
    EXPECT_EQ("ktni01", file.substr(0, 6));
    int32_t first;
    // Skips the file mark and the record's first two four-byte fields to reach the number.
    std::memcpy(&first, file.data() + 6 + 8, 4);
    EXPECT_EQ(1000, first);

    // This index starts empty without Load(), so its save replaces the 5000 stored records with
    // one.
    TNewsIndex shorter;
    shorter.Add(Item(2, 42, "only"));
    ASSERT_TRUE(shorter.Save());
    EXPECT_EQ(6u + 92, dir.Read("data/info/news.ntl").size());

    TNewsIndex loaded;
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(1, loaded.Count());
    NewsIndexRecord out{};
    ASSERT_TRUE(loaded.Find(2, "ONLY", &out));
    EXPECT_EQ(42, +out.number);
}

TEST_F(NewsIndexTest, DestructorSavesAddedRecords)
{
    {
        TNewsIndex index;
        index.Add(Item(1, 7, "kept at exit", true));
    }
    TNewsIndex loaded;
    ASSERT_TRUE(loaded.Load());
    NewsIndexRecord out{};
    ASSERT_TRUE(loaded.Find(1, "Kept At Exit", &out));
    EXPECT_TRUE(out.Highlighted());
    EXPECT_EQ(1, out.Kind());
}

TEST_F(NewsIndexTest, ForeignFileIsNotLoaded)
{
    // The length fits exactly one record, so only the differing mark can cause the refusal.
    dir.Write("data/info/news.ntl", std::string("ktni02") + std::string(92, 'a'));
    TNewsIndex index;
    EXPECT_FALSE(index.Load());
    EXPECT_EQ(0, index.Count());
}

} // namespace
