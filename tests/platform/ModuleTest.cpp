#include "platform/Module.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Libraries = ProgramFolderTest;

TEST_F(Libraries, LoadsBesideTheProgramAndBindsByName)
{
    // libktfixture.so sits beside the test program.
    void* m = LoadLibrary("KtFixture.DLL");
    ASSERT_NE(m, nullptr);
    auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(m, "ModuleAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(GetProcAddress(m, "Missing"), nullptr);
    EXPECT_EQ(GetModuleHandle("ktfixture.dll"), m);
    EXPECT_TRUE(FreeLibrary(m));

    // With a folder, from the working folder; "X.so" as well as "libX.so".
    fs::copy_file(GetProgramFolder() + "libktfixture.so", dir.Path("user/Plug.so"));
    void* p = LoadLibrary("..\\USER\\plug.dll");
    ASSERT_NE(p, nullptr);
    EXPECT_NE(GetProcAddress(p, "ModuleName"), nullptr);
    FreeLibrary(p);

    // Missing ones take the caller's failure path; system libraries are not searched.
    EXPECT_EQ(LoadLibrary("msimg32.dll"), nullptr);
    EXPECT_EQ(LoadLibrary("c.dll"), nullptr);
    EXPECT_EQ(LoadLibrary(""), nullptr);
    EXPECT_EQ(GetModuleHandle("msimg32.dll"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(CommandLine, SplitsAsWindowsProgramsDo)
{
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"  \"with blank\"  x ", {"with blank", "x"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a\\\"b", {"a\"b"}},
        {"\"c:\\dir\\\\\" next", {"c:\\dir\\", "next"}},
        {"x\\\\y", {"x\\\\y"}},
        {"\"\"", {""}},
        {"a;rm -rf $HOME", {"a;rm", "-rf", "$HOME"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
    EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}

using Processes = ProgramFolderTest;

TEST_F(Processes, StartsWithArgumentsHoldingBlanksAndQuotes)
{
    const std::string line = "\"two words\" say\\\"hi\\\" $(touch x) " + u8"中文"_gbk;
    ProcessHandle* h = CreateProcess("ktargs.exe", line.c_str(), "..\\USER");
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(WaitForProcess(h, 10000));
    uint32_t code = 0;
    ASSERT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, 5u);
    CloseProcess(h);
    EXPECT_EQ(dir.Read("user/args.txt"), "two words\nsay\"hi\"\n$(touch\nx)\n中文\n");
    EXPECT_FALSE(dir.Exists("user/x"));
}

TEST_F(Processes, WaitsReportsAndFails)
{
    ProcessHandle* h = CreateProcess(nullptr, "ktargs --sleep-ms 300", nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(WaitForProcess(h, 10));
    uint32_t code = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(WaitForProcess(h, 10000));
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, 2u);
    CloseProcess(h);
    EXPECT_TRUE(dir.Exists("bin/args.txt")); // ran in the working folder

    EXPECT_EQ(CreateProcess(".\\update.exe", "-x", nullptr), nullptr);
    EXPECT_EQ(CreateProcess(nullptr, "", nullptr), nullptr);
    EXPECT_EQ(CreateProcess("ktargs.exe", "", "..\\nowhere"), nullptr);
    EXPECT_GE(GetProcessorCount(), 1u);
}

} // namespace
