/*
 * Checks where the recovery folder lies and that two lock objects of the same name exclude each
 * other.
 */
#include "platform/InstanceGuard.h"
#include "project/Autosave.h"
#include "platform/InterProcessLock.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

TEST (InstanceGuard, RecoveryFolderAndLockAreTheUsersOwn)
{
    EXPECT_EQ (brenvo::recovery::folder().getFileName(), "obnova");
    EXPECT_TRUE (brenvo::recovery::folder().isAChildOf (brenvo::test::testHome()));

    brenvo::platform::InterProcessLock first (juce::String (brenvo::instanceLockName));
    brenvo::platform::InterProcessLock second (juce::String (brenvo::instanceLockName));
    ASSERT_TRUE (first.enter (0));
    EXPECT_FALSE (second.enter (0));
    // The second object gets in only because the first one gives the lock up here.
    first.exit();
    EXPECT_TRUE (second.enter (0));
    second.exit();
}
