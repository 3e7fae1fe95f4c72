#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

#include "platform/App.h"
#include "start/TestForks.h"

int main(int argc, char** argv)
{
    ServeTestsFromForks(argc, argv);
    // Nothing in the suite needs a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The program names its reply files in the temporary folder by request
    // number alone: test programs running side by side each get their own
    // folder, or one takes another's answer.
    std::string own = (std::filesystem::temp_directory_path() / "kt-run-XXXXXX").string();
    const bool isolated = mkdtemp(own.data()) != nullptr;
    if (isolated)
        setenv("TMPDIR", own.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (isolated) {
        std::error_code ignored;
        std::filesystem::remove_all(own, ignored);
    }
    // As the program does: at exit the toolkit's threads of a window test end
    // detached while the leak checker stops every thread.
    CheckLeaksBeforeExit();
    return result;
}
