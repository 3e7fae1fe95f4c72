/*
 * Exercises layered ini settings: a default under cfg, a user file that overrides it, and a backup
 * of the defaults that reveals at startup which of them changed. Tests write small ini files
 * through dir, call the manager with backslash paths relative to the working folder, then check
 * the values returned or the files left behind. A numeric kind selects the file, and several kinds
 * can name the same one. Cached values and UserFolder outlive a single call, so the fixture resets
 * both before each test.
 */
#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "platform/Ini.h"
#include "support/FullDisk.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint8_t kSetting = 4; // Setting.ini
// Names the same file as kind 4, which lets the cache tests fill an entry through one kind and
// read it through the other.
constexpr uint8_t kSettingToo = 0;
constexpr uint8_t kUserSetting = 7; // usersetting.ini, named by one kind only

class ConfigureMgrTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        // Cached reads keep the first value they saw, so an entry left by an earlier test would
        // hide the files this one writes.
        mgr.ClearCaches();
    }
    ConfigureMgr& mgr = *ConfigureMgr::Instance();
};

TEST_F(ConfigureMgrTest, LayersAndPathsOfEachKind) {
    struct Case {
        uint8_t kind;
        const char* file;
    } cases[] = {{0, "Setting.ini"},     {4, "Setting.ini"}, {1, "clrfont.ini"}, {2, "clrfont.ini"},
                 {5, "clrfont.ini"},     {3, "defui.ini"},   {6, "defui.ini"},   {7, "usersetting.ini"},
                 {8, "Trading.ini"}};
    for (const auto& c : cases) {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(ConfigureMgr::DefaultPath(c.kind), std::string("..\\cfg\\") + c.file);
        EXPECT_EQ(ConfigureMgr::BackupPath(c.kind), std::string("..\\cfg\\backup\\") + c.file);
        EXPECT_EQ(ConfigureMgr::UserPath(c.kind), std::string("..\\user\\") + c.file);
    }
    // 9 is the first number past the last kind and 255 the largest a uint8_t holds. Such a kind
    // must give an empty path, not the bare user folder.
    for (uint8_t kind : {9, 10, 255}) {
        EXPECT_EQ(ConfigureMgr::FileName(kind), "");
        EXPECT_EQ(ConfigureMgr::UserPath(kind), "");
    }
}

TEST_F(ConfigureMgrTest, ReadsPreferNonEmptyUserValueThenDefaultThenCallersDefault) {
    dir.Write("cfg/Setting.ini", "[P]\nboth=10\nemptyUser=20\nonlyDefault=30\nemptyDefault=\ntext=shipped\n");
    dir.Write("user/Setting.ini", "[P]\nboth=11\nemptyUser=\nonlyUser=40\nnotNumber=abc\ntext=mine\n");

    // emptyUser falls through to the default's 20 because an empty user value counts as absent,
    // and emptyDefault falls through to the caller's 5 in the same way. notNumber does not fall
    // through: "abc" is not empty, so it wins and converts to 0 instead of -1. With defaultsOnly
    // the user file is skipped, so onlyUser gives -1.
    struct Case {
        const char* key;
        int32_t def;
        bool defaultsOnly;
        int32_t expected;
    } cases[] = {
        {"both", -1, false, 11},         {"both", -1, true, 10},          {"emptyUser", -1, false, 20},
        {"onlyDefault", -1, false, 30},  {"onlyUser", -1, false, 40},     {"onlyUser", -1, true, -1},
        {"missing", -7, false, -7},      {"notNumber", -1, false, 0},     {"emptyDefault", 5, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(mgr.GetInt(kSetting, "P", c.key, c.def, c.defaultsOnly), c.expected);
    }
    EXPECT_EQ(mgr.GetString(kSetting, "p", "TEXT", "x"), "mine"); // names ignore case
    EXPECT_EQ(mgr.GetString(kSetting, "P", "text", "x", true), "shipped");
    EXPECT_EQ(mgr.GetString(kSetting, "P", "emptyUser", "x"), "20");
    EXPECT_EQ(mgr.GetString(kSetting, "P", "missing", "x"), "x");
    EXPECT_EQ(mgr.GetInt(9, "P", "both", 99), 99);
    EXPECT_EQ(mgr.GetString(12, "P", "both", "d"), "d");
}

TEST_F(ConfigureMgrTest, ReadsWithoutAnyFileGiveTheCallersDefault) {
    EXPECT_EQ(mgr.GetInt(kSetting, "P", "k", 42), 42);
    EXPECT_EQ(mgr.GetString(kSetting, "P", "k", "d"), "d");
    EXPECT_TRUE(mgr.GetIntList(kSetting, "P", "k", "", ",").empty());
}

TEST_F(ConfigureMgrTest, WritesStoreOnlyValuesThatDifferFromTheDefault) {
    dir.Write("cfg/Setting.ini", "[P]\nn=5\nword=not a number\ns=ABC\n");
    dir.Write("user/Setting.ini", "[P]\nn=6\nword=3\ns=xyz\ngone=1\n");
    // Looks at the user file alone, because GetString would hide a removed key behind its default.
    // The marker also tells a missing key from one stored empty, which reads as "".
    auto userHas = [](const char* key) {
        return GetPrivateProfileString("P", key, "<absent>", "..\\user\\Setting.ini") != "<absent>";
    };

    // The user file holds n=6 here. Writing the default's 5 removes that key instead of storing
    // n=5, so a later change of the default can reach the user.
    mgr.WriteInt(kSetting, "P", "n", 5); // equals the default
    EXPECT_FALSE(userHas("n"));
    mgr.WriteInt(kSetting, "P", "n", -12);
    EXPECT_EQ(mgr.GetString(kSetting, "P", "n", ""), "-12");
    mgr.WriteInt(kSetting, "P", "word", 0); // non-numeric default reads as 0
    EXPECT_FALSE(userHas("word"));
    mgr.WriteInt(kSetting, "P", "fresh", 0); // no default at all: stored
    EXPECT_EQ(mgr.GetString(kSetting, "P", "fresh", "x"), "0");

    mgr.WriteString(kSetting, "P", "s", "ABC");
    EXPECT_FALSE(userHas("s"));
    mgr.WriteString(kSetting, "P", "s", "abc"); // case counts
    EXPECT_EQ(mgr.GetString(kSetting, "P", "s", ""), "abc");
    // Empty differs from the default "ABC", so the key is stored, yet reads skip it. A user
    // therefore cannot blank a text that has a non-empty default.
    mgr.WriteString(kSetting, "P", "s", ""); // stored empty, which reads as absent
    EXPECT_TRUE(userHas("s"));
    EXPECT_EQ(mgr.GetString(kSetting, "P", "s", ""), "ABC");
    mgr.WriteString(kSetting, "P", "gone", ""); // no default: the empty value is the default
    EXPECT_FALSE(userHas("gone"));

    mgr.WriteString(9, "P", "s", "v"); // a kind without file writes nothing
    EXPECT_FALSE(dir.Exists("user/P"));
}

// On a full disk every kind of write says it failed and leaves the user file
// as it was, byte for byte; with room again the same write goes through.
TEST_F(ConfigureMgrTest, AWriteOnAFullDiskFailsAndKeepsTheFileWhole) {
    dir.Write("cfg/Setting.ini", "[P]\nn=5\ns=ABC\n");
    // These 20 bytes are the room given to the longer text: "wxyz" for "xyz" makes 21, one too
    // many. The last two cases shrink the file and must still fail with no room at all.
    const std::string before = "[P]\nn=6\ns=xyz\nold=1\n";
    const struct {
        const char* name;
        rlim_t room; // bytes a file may hold
        // Lambdas without captures convert to plain function pointers, so each case can run the
        // identical write twice, first without room and then with it.
        bool (*write)(ConfigureMgr&);
        const char* after; // the user file once the disk has room
    } cases[] = {
        {"a new number", 0, [](ConfigureMgr& m) { return m.WriteInt(kSetting, "P", "fresh", 7); },
         "[P]\nn=6\ns=xyz\nold=1\nfresh=7\n"},
        {"a longer text, one byte short of room", before.size(),
         [](ConfigureMgr& m) { return m.WriteString(kSetting, "P", "s", "wxyz"); }, "[P]\nn=6\ns=wxyz\nold=1\n"},
        {"a number back to its default", 0, [](ConfigureMgr& m) { return m.WriteInt(kSetting, "P", "n", 5); },
         "[P]\ns=xyz\nold=1\n"},
        {"a key deleted", 0,
         [](ConfigureMgr&) { return ConfigureMgr::DeleteKey("P", "old", "..\\user\\Setting.ini"); },
         "[P]\nn=6\ns=xyz\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("user/Setting.ini", before);
        // The counter is not reset between cases, so only its growth from this point is checked.
        const uint32_t failures = ConfigureMgr::WriteFailures();
        {
            // The limit lasts only for this block; the file is restored before it and compared
            // after it.
            FullDisk full(c.room);
            EXPECT_FALSE(c.write(mgr));
        }
        EXPECT_EQ(ConfigureMgr::WriteFailures(), failures + 1);
        EXPECT_EQ(dir.Read("user/Setting.ini"), before);
        EXPECT_TRUE(c.write(mgr));
        EXPECT_EQ(ConfigureMgr::WriteFailures(), failures + 1);
        EXPECT_EQ(dir.Read("user/Setting.ini"), c.after);
    }
}

TEST_F(ConfigureMgrTest, LongValuesAndNameListsAreReadWhole) {
    std::string longValue(5000, 'v');
    std::string ini = "[Big]\nk=" + longValue + "\n";
    std::vector<std::string> sections;
    for (int i = 0; i < 300; ++i) {
        // Names count down while keys count up, so the first of these sections is Section_299 and
        // holds key0, which the key lookup below relies on.
        sections.push_back("Section_" + std::to_string(299 - i)); // not sorted: file order counts
        ini += "[" + sections.back() + "]\nkey" + std::to_string(i) + "=1\n";
    }
    dir.Write("cfg/Setting.ini", ini);

    EXPECT_EQ(ConfigureMgr::ReadProfileString("Big", "k", "", "..\\cfg\\Setting.ini"), longValue);
    EXPECT_EQ(mgr.GetString(kSetting, "Big", "k", ""), longValue);
    // The old entry must vanish, proving that the list is replaced and not appended to.
    std::vector<std::string> names{"stale"};
    ConfigureMgr::GetSectionNames("..\\cfg\\Setting.ini", names);
    sections.insert(sections.begin(), "Big");
    EXPECT_EQ(names, sections);
    ConfigureMgr::GetKeyNames("..\\cfg\\Setting.ini", "Section_299", names);
    EXPECT_EQ(names, std::vector<std::string>{"key0"});
    // names still holds key0 here, so a missing file has to clear the list, not leave it
    // untouched.
    ConfigureMgr::GetKeyNames("..\\cfg\\missing.ini", "Section_299", names);
    EXPECT_TRUE(names.empty());
}

TEST_F(ConfigureMgrTest, ListsDropEmptyItemsAndKeepQuotedText) {
    dir.Write("cfg/Trading.ini", "[L]\ngaps=1,,2,\nempty=\nwords=a 'b c' d\nmixed=7x, -3 ,y\n");
    EXPECT_EQ(mgr.GetIntList(8, "L", "gaps", "", ","), (std::vector<int32_t>{1, 2}));
    // A key present but empty gives an empty list, not the caller's "9". This differs from GetInt,
    // which treats an empty value as missing.
    EXPECT_TRUE(mgr.GetIntList(8, "L", "empty", "9", ",").empty());
    EXPECT_EQ(mgr.GetIntList(8, "L", "missing", "0,1", ","), (std::vector<int32_t>{0, 1}));
    // The quotes keep the space inside 'b c' from splitting it and are themselves removed.
    EXPECT_EQ(mgr.GetStringList(8, "L", "words", "", " "), (std::vector<std::string>{"a", "b c", "d"}));
    // "7x" gives its leading 7, blanks around -3 are ignored, and "y" becomes 0. Only empty items
    // are dropped, not unreadable ones.
    EXPECT_EQ(mgr.GetIntList(8, "L", "mixed", "", ","), (std::vector<int32_t>{7, -3, 0}));
}

TEST_F(ConfigureMgrTest, CachedReadsKeepTheFirstValueAndKindsOfOneFileShareThem) {
    dir.Write("cfg/Setting.ini", "[Cache]\nstr=first\nids=2200,2201\n");
    // This read and the list check after it fill the caches; the writes below change the file but
    // not those entries.
    EXPECT_EQ(mgr.GetStringCached(kSettingToo, "Cache", "str", ""), "first");
    EXPECT_TRUE(mgr.ListContains(kSetting, "Cache", "ids", "", 2201, ","));

    mgr.WriteString(kSetting, "Cache", "str", "second");
    mgr.WriteString(kSetting, "Cache", "ids", "7");
    EXPECT_EQ(mgr.GetString(kSetting, "Cache", "str", ""), "second");
    EXPECT_EQ(mgr.GetStringCached(kSetting, "Cache", "str", ""), "first"); // kind 4 shares kind 0's entry
    EXPECT_TRUE(mgr.ListContains(kSettingToo, "Cache", "ids", "", 2200, ","));
    EXPECT_FALSE(mgr.ListContains(kSettingToo, "Cache", "ids", "", 7, ","));
    // Another file's entry of the same section and key is its own.
    EXPECT_EQ(mgr.GetStringCached(kUserSetting, "Cache", "str", "other"), "other");

    // Clearing is what makes cached reads see the written values, so code that needs a new value
    // at once must clear or use the uncached calls.
    mgr.ClearCaches();
    EXPECT_EQ(mgr.GetStringCached(kSetting, "Cache", "str", ""), "second");
    EXPECT_TRUE(mgr.ListContains(kSettingToo, "Cache", "ids", "", 7, ","));
}

TEST_F(ConfigureMgrTest, CopyToBufferCutsAndTerminates) {
    char buf[21];
    // Filling with 'x' exposes a missing terminator, which a zeroed buffer would hide. Of the 21
    // bytes, 20 carry text and the last ends it.
    std::memset(buf, 'x', sizeof buf);
    ConfigureMgr::CopyToBuffer(buf, sizeof buf, std::string(30, 'a'));
    EXPECT_EQ(std::string(buf), std::string(20, 'a'));
    ConfigureMgr::CopyToBuffer(buf, sizeof buf, "ok");
    EXPECT_STREQ(buf, "ok");
}

TEST_F(ConfigureMgrTest, CreateFoldersMakesConfigBackupAndUserFolders) {
    // The nested path checks that missing parent folders are made too.
    UserFolder = "..\\users\\deep\\trader\\";
    EXPECT_EQ(ConfigureMgr::CreateFolders(), 1);
    EXPECT_TRUE(dir.Exists("cfg/backup"));
    EXPECT_TRUE(dir.Exists("users/deep/trader"));
}

class SyncDefaultsTest : public ConfigureMgrTest {
protected:
    // Reads the user file without the layering, so a key dropped by SyncDefaults shows as
    // "<absent>" and not as its default.
    std::string UserValue(const char* file, const char* key) {
        return GetPrivateProfileString("P", key, "<absent>", std::string("..\\user\\") + file);
    }
};

TEST_F(SyncDefaultsTest, FirstStartCreatesBackupsAndKeepsOverridesOfASingleKindFile) {
    dir.Write("cfg/usersetting.ini", "[P]\nsame=1\n");
    dir.Write("user/usersetting.ini", "[P]\nsame=1\n");
    dir.Write("cfg/Setting.ini", "[P]\nsame=1\nother=2\n");
    dir.Write("user/Setting.ini", "[P]\nsame=1\nother=3\nown=4\n");

    // Nothing has been written under cfg/backup yet, so the folder has to exist before
    // SyncDefaults copies the defaults into it.
    ConfigureMgr::CreateFolders();
    ConfigureMgr::SyncDefaults();

    EXPECT_EQ(dir.Read("cfg/backup/usersetting.ini"), dir.Read("cfg/usersetting.ini"));
    EXPECT_EQ(dir.Read("cfg/backup/Setting.ini"), dir.Read("cfg/Setting.ini"));
    // usersetting.ini has one kind: its first start compares nothing.
    EXPECT_EQ(UserValue("usersetting.ini", "same"), "1");
    // Setting.ini's second kind finds the new backup and drops the redundant override.
    EXPECT_EQ(UserValue("Setting.ini", "same"), "<absent>");
    EXPECT_EQ(UserValue("Setting.ini", "other"), "3");
    EXPECT_EQ(UserValue("Setting.ini", "own"), "4");
}

TEST_F(SyncDefaultsTest, ChangedOrNewDefaultsDropTheUsersValueAndRefreshTheBackup) {
    const std::string backup = "[P]\nchanged=1\nkept=1\nonlyBackup=1\n";
    dir.Write("cfg/backup/Trading.ini", backup);
    dir.Write("cfg/Trading.ini", "[P]\nchanged=2\nkept=1\nadded=5\n");
    // Default against backup decides: changed went from 1 to 2 and added is new, so both user
    // values go. kept is 1 in both, so the user's 9 stays. onlyBackup and onlyUser have no current
    // default and are left alone.
    dir.Write("user/Trading.ini", "[P]\nchanged=9\nkept=9\nadded=9\nonlyBackup=9\nonlyUser=9\n");

    ConfigureMgr::SyncDefaults();

    EXPECT_EQ(UserValue("Trading.ini", "changed"), "<absent>");
    EXPECT_EQ(UserValue("Trading.ini", "added"), "<absent>");
    EXPECT_EQ(UserValue("Trading.ini", "kept"), "9");
    EXPECT_EQ(UserValue("Trading.ini", "onlyBackup"), "9");
    EXPECT_EQ(UserValue("Trading.ini", "onlyUser"), "9");
    EXPECT_EQ(dir.Read("cfg/backup/Trading.ini"), dir.Read("cfg/Trading.ini"));

    // The next start finds nothing changed: the user's values stay.
    mgr.WriteString(8, "P", "changed", "10");
    // The backup now also says changed=2, so the comparison finds no difference and the user's new
    // 10 survives.
    ConfigureMgr::SyncDefaults();
    EXPECT_EQ(UserValue("Trading.ini", "changed"), "10");
}

TEST_F(SyncDefaultsTest, MissingDefaultLeavesBackupAndUserAlone) {
    const std::string backup = "[P]\nk=1\n";
    dir.Write("cfg/backup/defui.ini", backup);
    // The user's value equals the backup's, yet it must stay: without a default file there is
    // nothing to compare it with.
    dir.Write("user/defui.ini", "[P]\nk=1\n");
    ConfigureMgr::SyncDefaults();
    EXPECT_EQ(dir.Read("cfg/backup/defui.ini"), backup);
    EXPECT_EQ(UserValue("defui.ini", "k"), "1");
    // The backup is not used to restore a missing default file.
    EXPECT_FALSE(dir.Exists("cfg/defui.ini"));
}

} // namespace
