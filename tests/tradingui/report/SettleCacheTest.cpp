/*
 * Runs the cache against real files in a temporary folder: a statement is stored, expanded again
 * and compared byte for byte. The other tests feed it sources with nothing to keep and cache files
 * with a broken header or stream. Those must count as misses that leave the caller's output alone,
 * and storing again over the same path must mend them.
 */
#include "support/TempFolder.h"
#include "tradingui/report/SettleCache.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(SettleCache, StoresAndLoadsAStatement)
{
    TempFolder dir;
    std::string statement;
    for (int i = 0; i < 2000; ++i)
        statement += "\xb3\xc9\xbd\xbb|20260105|SHFE|cu2603|\r\n"; // GBK bytes kept as they are
    dir.Write("temp", statement);
    std::filesystem::create_directories(dir.Path("user/8001/settle"));
    const std::string cache = SettleCache::PathOf(dir.User() + "/", "8001", "20260105");
    EXPECT_EQ(cache, dir.Path("user/8001/settle/20260105"));
    ASSERT_TRUE(SettleCache::Store(dir.Path("temp"), cache));
    // 2000 rows of 28 bytes make 56000 bytes, so the cache file has to stay below 5600; a plain
    // copy of the statement would fail here.
    EXPECT_LT(dir.Read("user/8001/settle/20260105").size(), statement.size() / 10);

    ASSERT_TRUE(SettleCache::Expand(cache, dir.Path("out")));
    EXPECT_EQ(dir.Read("out"), statement);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("user/8001/settle")))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "no working files left behind";
}

TEST(SettleCache, EmptyOrMissingStatementsAreNeverCached)
{
    TempFolder dir;
    dir.Write("empty", "");
    EXPECT_FALSE(SettleCache::Store(dir.Path("empty"), dir.Path("c1")));
    EXPECT_FALSE(SettleCache::Store(dir.Path("none"), dir.Path("c2")));
    EXPECT_FALSE(dir.Exists("c1"));
    EXPECT_FALSE(dir.Exists("c2"));
}

TEST(SettleCache, DamagedCachesAreMissesAndGetReplaced)
{
    TempFolder dir;
    dir.Write("s", "statement text");
    ASSERT_TRUE(SettleCache::Store(dir.Path("s"), dir.Path("good")));
    const std::string good = dir.Read("good");
    // Rewrites the length in the first four bytes, lowest byte first, and keeps the stream. The
    // real length is 14, so 5 and 20 are wrong in both directions while the stream itself is
    // whole.
    auto withLength = [&](uint32_t n) {
        std::string f = good;
        for (int i = 0; i < 4; ++i)
            f[size_t(i)] = char((n >> (8 * i)) & 0xff);
        return f;
    };
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"short header", good.substr(0, 3)},
        {"cut stream", good.substr(0, good.size() - 3)},
        {"damaged stream", good.substr(0, 6) + std::string(good.size() - 6, 'x')},
        {"length too small", withLength(5)},
        {"length too large", withLength(20)},
        {"over 16 MiB", withLength(SettleCache::kMaxStatementBytes + 1)},
        {"zero length", withLength(0)},
    };
    for (const Case& c : cases) {
        dir.Write("bad", c.bytes);
        // Known content in the target shows that a failed Expand has not emptied or half written
        // it.
        dir.Write("out", "before");
        std::string text;
        EXPECT_FALSE(SettleCache::Load(dir.Path("bad"), text)) << c.name;
        EXPECT_FALSE(SettleCache::Expand(dir.Path("bad"), dir.Path("out"))) << c.name;
        EXPECT_EQ(dir.Read("out"), "before") << c.name;
        // Fetched again: the new statement replaces the damaged file.
        ASSERT_TRUE(SettleCache::Store(dir.Path("s"), dir.Path("bad"))) << c.name;
        ASSERT_TRUE(SettleCache::Load(dir.Path("bad"), text)) << c.name;
        EXPECT_EQ(text, "statement text");
    }
}
