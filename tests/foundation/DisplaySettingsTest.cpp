/*
 * Checks how the display settings are read from INI texts into global tables and written back.
 * Most tests write a small file under cfg, and some a second one under user, call a loader and
 * compare the tables; the savers are checked by reading the user file directly. A value in the
 * user file takes the place of the one in cfg. The tables, buffer and reader are shared by the
 * whole process, so a test loads or sets what it needs and puts back what could disturb others.
 * The last fixture repeats the start-up load with the shipped files.
 */
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/HotKey.h"
#include "foundation/UserFolder.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Each entry is a show flag followed by the cycle's name, so 115 means name 15 shown and 0120
// means name 120 hidden.
constexpr const char* kDefaultCycleOrder = "0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X";

class DisplaySettingsTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // Set after the base fixture has made its folders, and in the same relative form that
        // UserValue reads from.
        UserFolder = "..\\user\\";
    }
    std::string UserValue(const char* file, const char* section, const char* key) {
        // The marker text tells a key that was never written from one written with an empty value.
        return GetPrivateProfileString(section, key, "<absent>", std::string("..\\user\\") + file);
    }
    // Pairs of code and show flag in display order, so a single comparison covers both tables.
    std::vector<std::pair<int, int>> Cycles() {
        std::vector<std::pair<int, int>> v;
        for (int i = 0; i < kCycleCount; ++i) v.emplace_back(CycleOrderTable[i], CycleShownTable[i]);
        return v;
    }
};

TEST_F(DisplaySettingsTest, CycleOrderTextsGiveEveryCodeOnce) {
    struct Case {
        const char* text;
        std::vector<std::pair<int, int>> head; // (code, shown) from the text
    } cases[] = {
        {"1D,1D,0T", {{8, 1}, {0, 0}}},
        {"115", {{5, 1}}},
        {"2W,x,1Q,0120", {{9, 1}, {13, 0}}}, // any flag but 0 shows; junk is skipped
        {"1240,11,1240,12", {{14, 1}, {1, 1}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dir.Write("cfg/Setting.ini", std::string("[Parameter]\nCycleOrder=") + c.text + "\n");
        LoadCycleOrder();
        // The listed cycles come first in the order of the text, repeats and unknown names
        // dropped, and the other codes follow hidden in rising order. For 1240,11,1240,12 that is
        // 14 and 1 shown, then 0, 2, 3 and so on to 13.
        std::vector<std::pair<int, int>> expected = c.head;
        for (int code = 0; code < kCycleCount; ++code) {
            bool listed = false;
            for (const auto& h : c.head) listed = listed || h.first == code;
            if (!listed) expected.emplace_back(code, 0);
        }
        EXPECT_EQ(Cycles(), expected);
    }
}

TEST_F(DisplaySettingsTest, CycleOrderSavesOnlyWhatDiffersFromTheDefault) {
    dir.Write("cfg/Setting.ini", std::string("[Parameter]\nCycleOrder=") + kDefaultCycleOrder + "\n");
    LoadCycleOrder();
    SaveCycleOrder();
    // A list equal to the default leaves no key in the user file.
    EXPECT_EQ(UserValue("Setting.ini", "Parameter", "CycleOrder"), "<absent>");

    dir.Write("user/Setting.ini", "[Parameter]\nCycleOrder=2D,0T\n");
    LoadCycleOrder();
    SaveCycleOrder();
    // The flag 2 was read as shown and is written back as 1. The 13 cycles missing from the short
    // text are added in code order with flag 0, so the saved list is complete.
    EXPECT_EQ(UserValue("Setting.ini", "Parameter", "CycleOrder"), "1D,0T,01,03,0Y,05,015,030,060,0W,0M,0S,0X,0120,0240");
    LoadCycleOrder();
    EXPECT_EQ(Cycles()[0], std::make_pair(8, 1));
}

TEST_F(DisplaySettingsTest, ThemeColoursAndFontsLoadFromTheirSections) {
    dir.Write("cfg/clrfont.ini", "[Color3]\nCOLOR01=255\nCOLOR68=16777215\n"
                                 "[Font3]\nFONT01=1,14,Arial\nFONT02=0,12\nFONT04=0,13,Courier New\nFONT03=6,-3,"
                                 + Utf8ToGbk("微软雅黑粗体长名字") + "\n");
    dir.Write("user/clrfont.ini", "[Color3]\nCOLOR21=65535\n");
    // Filled beforehand so that a kept value can be told from a loaded one: FONT02 has no face, so
    // style and height must change while the old face stays.
    FontTable[1] = FontEntry{9, "Keep", 99};
    LoadColorScheme(3);
    LoadFontScheme(3);

    EXPECT_EQ(ColorTable[0], 255u);
    // Only this colour is in the user file. Its neighbours still come from cfg, so the two files
    // are merged key by key and not section by section. Key numbers start at 1 and slots at 0.
    EXPECT_EQ(ColorTable[20], 65535u);
    EXPECT_EQ(ColorTable[67], 16777215u);
    EXPECT_EQ(ColorTable[5], 0u); // missing: black

    EXPECT_EQ(FontTable[0].style, 1);
    EXPECT_EQ(FontTable[0].height, 14);
    EXPECT_STREQ(FontTable[0].face, "Arial");
    EXPECT_EQ(FontTable[1].style, 0);
    EXPECT_EQ(FontTable[1].height, 12);
    EXPECT_STREQ(FontTable[1].face, "Keep"); // no face in the text
    EXPECT_EQ(FontTable[2].style, 6);
    EXPECT_EQ(FontTable[2].height, -3);
    EXPECT_STREQ(FontTable[3].face, "Courier New"); // a face name may hold spaces
    // The name has nine characters of two bytes in GBK, 18 in all; seven of them fill the 14 bytes
    // that are kept.
    EXPECT_EQ(GbkToUtf8(FontTable[2].face), "微软雅黑粗体长"); // 14 bytes, whole characters
    EXPECT_EQ(GbkToUtf8(FontTable[16].face), "宋体"); // missing: "0,12,宋体"
    EXPECT_EQ(FontTable[16].height, 12);
}

TEST_F(DisplaySettingsTest, PriceColourAgainstReference) {
    struct Case {
        int32_t price, reference;
        int slot;
    } cases[] = {
        {1005, 1000, 20}, {995, 1000, 18},         {1000, 1000, 19},          {0, 1000, 19},
        {1005, kInvalidPrice, 20}, {kInvalidPrice, 1000, 19}, {-5, 0, 18},
    };
    for (const auto& c : cases) EXPECT_EQ(PriceColorIndex(c.price, c.reference), c.slot) << c.price << " " << c.reference;
}

TEST_F(DisplaySettingsTest, DetailItemKinds) {
    struct Case {
        int marketType, groupType, kind;
    } cases[] = {
        {1, 202, 7}, {0, 102, 8}, {0, 204, 6}, {6, 0, 4}, {0, 1, 1}, {0, 100, 0}, {0, 201, 2},
        {2, 5, 2},   {3, 10, 3},  {4, 0, 5},   {1, 0, 0}, {6, 201, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetailItemKindOf(c.marketType, c.groupType), c.kind) << c.marketType << "/" << c.groupType;

    EXPECT_EQ(GetDetailItemKind(0x00010203), 0); // no market model: futures
    SetInstrumentTypesReader([](int32_t instrument, int& marketType, int& groupType) {
        marketType = instrument & 0xFF;
        groupType = 0;
        return instrument != 0;
    });
    EXPECT_EQ(GetDetailItemKind(3), 3);
    EXPECT_EQ(GetDetailItemKind(0), 0);
    // The reader is global, so it is removed again; otherwise the check for a missing one would
    // fail if the test ran twice in one process.
    SetInstrumentTypesReader(nullptr);
}

TEST_F(DisplaySettingsTest, DetailItemsLoadSaveAndReset) {
    std::string many;
    for (int i = 1; i <= 130; ++i) many += std::to_string(i) + ",";
    // The digit after the 3 in the key is the kind given to the load and save calls. The second
    // list is longer than the table, and the third has an empty field and a code too large for a
    // byte.
    dir.Write("cfg/defui.ini", "[UI]\nDetailItem31=31,30,0,5\nDetailItem32=" + many + "\nDetailItem33=7,,9,300\n");
    uint8_t items[kDetailItemCount];

    LoadDetailItems(1, items, false);
    EXPECT_EQ(items[0], 31);
    EXPECT_EQ(items[1], 30);
    EXPECT_EQ(items[2], 0); // a 0 ends the list

    LoadDetailItems(2, items, false);
    EXPECT_EQ(items[127], 128); // the first 128 codes
    SaveDetailItems(2, items);
    // The cut leaves the codes 1 to 128 without a trailing comma, so saving neither adds the two
    // lost codes nor an empty field.
    EXPECT_EQ(UserValue("defui.ini", "UI", "DetailItem32"), many.substr(0, many.find(",129")));

    LoadDetailItems(3, items, false);
    // The empty field takes up no slot, and 300 is stored as its low byte, 44.
    EXPECT_EQ(std::vector<int>(items, items + 4), (std::vector<int>{7, 9, 300 & 0xFF, 0}));

    LoadDetailItems(0, items, false); // no value: the shipped list
    EXPECT_EQ(items[0], 31);
    EXPECT_EQ(items[25], 14);
    EXPECT_EQ(items[26], 0);

    // The remaining elements are zero, and the first of them ends the list, so just 5,6 is saved.
    uint8_t mine[kDetailItemCount] = {5, 6};
    SaveDetailItems(1, mine);
    EXPECT_EQ(UserValue("defui.ini", "UI", "DetailItem31"), "5,6");
    LoadDetailItems(1, items, false);
    EXPECT_EQ(std::vector<int>(items, items + 3), (std::vector<int>{5, 6, 0}));
    LoadDetailItems(1, items, true); // the dialog's reset skips the user's list
    EXPECT_EQ(items[0], 31);
}

TEST_F(DisplaySettingsTest, BarScratchBufferIsMadeOnceFromTheRecordLimit) {
    dir.Write("cfg/Setting.ini", "[Parameter]\nMaxDataRecords=200\n");
    LoadMaxDataRecords();
    EXPECT_EQ(MaxDataRecords, 200);
    auto* first = static_cast<unsigned char*>(GetBarScratchBuffer());
    ASSERT_NE(first, nullptr);
    // With 200 records the buffer must hold 200 * 48 + 100 = 9700 bytes, so 9699 is the last valid
    // index.
    first[200 * 48 + 99] = 1; // the last byte is ours
    MaxDataRecords = 100000;
    // A later change of the limit neither moves nor resizes a buffer that exists. It has to be
    // freed before a new limit counts.
    EXPECT_EQ(GetBarScratchBuffer(), first);
    FreeBarScratchBuffer();
    MaxDataRecords = -5; // a broken setting still gives a usable buffer
    EXPECT_NE(GetBarScratchBuffer(), nullptr);
    FreeBarScratchBuffer();
}

// The shipped defaults, as the build copies them beside the test programs'
// folder, copied into the test's program folder.
class ShippedDefaultsTest : public DisplaySettingsTest {
protected:
    void SetUp() override {
        DisplaySettingsTest::SetUp();
        const std::filesystem::path build = KT_BUILD_DIR;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so missing defaults are
        // reported once, by path.
        ASSERT_TRUE(std::filesystem::exists(build / "cfg" / "clrfont.ini")) << build;
        std::filesystem::copy(build / "cfg", dir.Cfg(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
};

TEST_F(ShippedDefaultsTest, EveryThemeIsCompleteAndTheStartUpLoadWorks) {
    const std::string file = "..\\cfg\\clrfont.ini";
    for (int theme = 0; theme < 3; ++theme) {
        SCOPED_TRACE(theme);
        // The keys are read straight from the file with an empty fallback, because the loaders
        // would hide a gap behind black or a default font.
        EXPECT_NE(GetPrivateProfileString("Color" + std::to_string(theme), "Name", "", file), ""); // menu caption
        char key[16];
        for (int i = 1; i <= kColorCount; ++i) {
            std::snprintf(key, sizeof key, "COLOR%02d", i);
            EXPECT_NE(GetPrivateProfileString("Color" + std::to_string(theme), key, "", file), "") << key;
        }
        for (int i = 1; i <= kFontCount; ++i) {
            std::snprintf(key, sizeof key, "FONT%02d", i);
            EXPECT_NE(GetPrivateProfileString("Font" + std::to_string(theme), key, "", file), "") << key;
        }
    }

    ConfigureMgr::CreateFolders();
    ConfigureMgr::SyncDefaults();
    // Runs after the folders are made and the defaults brought in, since the checks below look at
    // the tables it fills.
    LoadDisplaySettings();
    EXPECT_EQ(LastTheme, 0);
    EXPECT_EQ(MaxDataRecords, 15000);
    EXPECT_EQ(ColorTable[0], 0u);          // the classic theme: black ground,
    // These are the slots PriceColorIndex returns for a rise and a fall. The low byte of a colour
    // is red and the next one green.
    EXPECT_EQ(ColorTable[20] & 0xFF, 255u); // red rising,
    EXPECT_EQ(ColorTable[18] & 0xFF00, 0xE600u); // green falling
    EXPECT_EQ(Cycles()[1], std::make_pair(1, 1));
    EXPECT_EQ(HotKeyTable[41].command, 42);
    for (uint8_t kind = 0; kind <= 8; ++kind)
        EXPECT_TRUE(std::filesystem::exists(dir.Path("cfg/backup/" + ConfigureMgr::FileName(kind))));
    EXPECT_EQ(GbkToUtf8(ConfigureMgr::Instance()->GetString(4, "StatusBar", "Stock1", "")), "沪,1000,000001,2");
}

} // namespace
