#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Nothing in the suite needs a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
