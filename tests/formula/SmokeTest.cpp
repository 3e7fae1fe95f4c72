/*
 * Passes once an index compiles one constant line; nothing is calculated.
 */
#include <gtest/gtest.h>
#include "formula/KtIndex.h"
TEST(Smoke, Compiles) { CKtIndex k; EXPECT_TRUE(k.Compile("X:1+2;", true)); }
