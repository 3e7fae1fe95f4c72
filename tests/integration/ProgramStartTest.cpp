// The real program file started in a program folder of its own: a pending
// update hands over to the updater and no window is made.
#include "platform/Module.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace {

namespace fs = std::filesystem;

class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path build(KT_BUILD_DIR);
        fs::copy_file(build / "bin" / "kesta", dir.Path("bin/kesta"));
        fs::copy(build / "cfg", dir.Cfg(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // The clock check asks a time server on this machine only.
        std::ifstream in(dir.Path("cfg/Setting.ini"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string ini = text.str();
        const std::pair<std::string, std::string> lines[] = {{"TimeServer=", "127.0.0.1"}, {"TimeServerPort=", "9"}};
        for (const auto& [key, value] : lines) {
            const size_t at = ini.find("\n" + key);
            if (at == std::string::npos)
                continue;
            const size_t end = ini.find_first_of("\r\n", at + 1);
            ini.replace(at + 1, (end == std::string::npos ? ini.size() : end) - at - 1, key + value);
        }
        dir.Write("cfg/Setting.ini", ini);
    }

    // Runs the program with the time zone it expects and no display; its exit code.
    int Run()
    {
        const std::string command = "TZ=CST-8 QT_QPA_PLATFORM=offscreen " + dir.Path("bin/kesta");
        ProcessHandle* p = CreateProcess("/usr/bin/env", command.c_str(), dir.Bin().c_str());
        if (!p)
            return -1;
        uint32_t code = 0;
        const bool ended = WaitForProcess(p, 20000);
        GetExitCodeProcess(p, &code);
        CloseProcess(p);
        return ended ? static_cast<int>(code) : -2;
    }

    TempFolder dir;
};

TEST_F(ProgramStartTest, APendingUpdateStartsTheUpdaterWithTheProgramsNameAndEndsAtOnce)
{
    dir.Write("bin/update/update.ini", "[Update]\r\nResult=1\r\n");
    dir.Write("bin/filecopy", "#!/bin/sh\nd=$(dirname \"$0\")\necho \"$@\" > \"$d/args.tmp\" && mv \"$d/args.tmp\" \"$d/updater-args\"\n");
    chmod(dir.Path("bin/filecopy").c_str(), 0755);
    EXPECT_EQ(Run(), 0);
    for (int i = 0; i < 200 && !dir.Exists("bin/updater-args"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(dir.Read("bin/updater-args"), "-start:kesta\n");
    // The update file is the updater's: the program never writes it.
    EXPECT_EQ(dir.Read("bin/update/update.ini"), "[Update]\r\nResult=1\r\n");
}

}  // namespace
