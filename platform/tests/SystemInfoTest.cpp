/*
 * Checks that the temp folder reports more than zero free bytes, and that a path under a missing
 * folder yields an error.
 */
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(SystemInfo, FreeDiskSpaceOfAFolderAndOfNone)
{
    auto free = Platform::GetFreeDiskBytes(std::filesystem::temp_directory_path());
    ASSERT_TRUE(free.Ok());
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(Platform::GetFreeDiskBytes(std::filesystem::temp_directory_path() / "vek-no-such-folder" / "x").Ok());
}
