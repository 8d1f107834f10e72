/*
 * Runs the GoogleTest suite inside a temporary HOME, installed before and removed after it.
 */
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

int main (int argc, char** argv)
{
    brenvo::test::installTestHome();
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    brenvo::test::removeTestHome();
    return result;
}
