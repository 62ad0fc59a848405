/*
 * Tests the file-replacement routine in a fresh terminal root for each test. Each failing rename,
 * flush or write is supplied through a scoped injection of the file calls, and each must map to
 * its own error while leaving the old content and no temporary file. Other tests show that a
 * replacement with Durable off never flushes, and that the KeepExisting option and the two share
 * guards refuse. A last test checks that siblings carrying a temporary's name survive. Names()
 * lists the root folder so that any file left behind shows up in the comparisons.
 */
#include "platform/ReplaceFile.h"

#include "platform/FileCalls.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

using Platform::Error;

// Adds a listing of the root folder to the temporary-root fixture.
class ReplaceFileTest : public VekTest::TemporaryTerminalRoot {
protected:
    // Lists only the root's direct entries, because directory_iterator does not descend into
    // subfolders.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Root()))
            names.push_back(entry.path().filename().string());
        // Sorting makes the comparison against an expected vector independent of directory
        // iteration order, which the filesystem leaves unspecified.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Failing file calls: each sets errno the way a failed system call does and returns -1, so the
// code under test sees an ordinary failure.
int FailingRename(const char*, const char*, unsigned)
{
    errno = EIO;
    return -1;
}

int FailingFsync(int)
{
    errno = ENOSPC;
    return -1;
}

int64_t FailingWrite(int, const void*, size_t)
{
    errno = ENOSPC;
    return -1;
}

TEST_F(ReplaceFileTest, ReplacesWholeOrNotAtAllAndLeavesNoTemporary)
{
    Platform::FileCalls renameFails;
    renameFails.Rename = &FailingRename;
    Platform::FileCalls fsyncFails;
    fsyncFails.Fsync = &FailingFsync;
    Platform::FileCalls writeFails;
    writeFails.Write = &FailingWrite;
    // EIO from rename is expected as ReadFault, and ENOSPC from either fsync or write as DiskFull.
    // Each FileCalls overrides one member and leaves the others as constructed.
    const struct {
        const char* Label;
        Platform::FileCalls Calls;
        Error Expected;
    } cases[] = {
        {"rename fails", renameFails, Error::ReadFault},
        {"flush fails", fsyncFails, Error::DiskFull},
        {"write fails", writeFails, Error::DiskFull},
    };
    const std::filesystem::path target = MakeFile("data.bin", "old content");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        {
            // The injection ends with this inner block, before the content and the folder are
            // checked.
            Platform::ScopedFileCalls inject(c.Calls);
            EXPECT_EQ(Platform::ReplaceFile(target, "new").GetError(), c.Expected);
        }
        EXPECT_EQ(ReadHost("data.bin"), "old content");
        // Only the target is listed, so the failed attempt left no temporary file behind.
        EXPECT_EQ(Names(), std::vector<std::string>{"data.bin"});
    }
    // Once every failure case is done and the injection has ended, the same replacement succeeds.
    ASSERT_TRUE(Platform::ReplaceFile(target, "new").Ok());
    EXPECT_EQ(ReadHost("data.bin"), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"data.bin"});
}

TEST_F(ReplaceFileTest, AReplacementThatNeedNotBeDurableNeverFlushes)
{
    // A flush that would fail cannot fail it, since it never flushes.
    const std::filesystem::path target = MakeFile("port", "old");
    Platform::FileCalls fsyncFails;
    fsyncFails.Fsync = &FailingFsync;
    // This injection lasts for the whole test, so the final durable replacement below also meets
    // the failing flush.
    Platform::ScopedFileCalls inject(fsyncFails);
    Platform::ReplaceOptions passing;
    passing.Durable = false;
    ASSERT_TRUE(Platform::ReplaceFile(target, "new", passing).Ok());
    EXPECT_EQ(ReadHost("port"), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"port"});
    // Default options flush, so this call gets ENOSPC, reported as DiskFull, and the content stays
    // at "new".
    EXPECT_EQ(Platform::ReplaceFile(target, "durable").GetError(), Error::DiskFull);
    EXPECT_EQ(ReadHost("port"), "new");
}

TEST_F(ReplaceFileTest, KeepExistingAndTheShareGuardsRefuse)
{
    const std::filesystem::path target = MakeFile("data.bin", "old");
    Platform::ReplaceOptions keep;
    keep.KeepExisting = true;
    // KeepExisting refuses a target that exists, yet creates a target that does not.
    EXPECT_EQ(Platform::ReplaceFile(target, "new", keep).GetError(), Error::FileExists);
    ASSERT_TRUE(Platform::ReplaceFile(Root() / "fresh.bin", "new", keep).Ok());
    EXPECT_EQ(ReadHost("fresh.bin"), "new");

    // The target is held open sharing read and delete, which tells the two guards apart: one
    // refuses any open handle, the other only a handle that does not share deletion.
    Platform::Result<Platform::File> open = Platform::File::OpenHost(target,
        Platform::FileAccess::Read, Platform::FileShare::Read | Platform::FileShare::Delete,
        Platform::FileDisposition::OpenExisting);
    ASSERT_TRUE(open.Ok());
    Platform::ReplaceOptions unlessOpen;
    unlessOpen.Guard = Platform::ReplaceGuard::ExclusiveAccess;
    EXPECT_EQ(Platform::ReplaceFile(target, "new", unlessOpen).GetError(), Error::SharingViolation);
    Platform::ReplaceOptions unlessUnshared;
    unlessUnshared.Guard = Platform::ReplaceGuard::DeleteAccess;
    EXPECT_TRUE(Platform::ReplaceFile(target, "shared", unlessUnshared).Ok()); // shares deletion
    EXPECT_EQ(ReadHost("data.bin"), "shared");
    // fresh.bin from the KeepExisting check is still present, and no temporary is left.
    EXPECT_EQ(Names(), (std::vector<std::string>{"data.bin", "fresh.bin"}));
}

TEST_F(ReplaceFileTest, ASiblingWithATemporarysNameIsNeverTouched)
{
    // Every name this process's next replacements of "a" could pick is taken.
    const std::filesystem::path target = MakeFile("a", "old");
    // Temporary names are built as "." plus the target name, ".vekrep", the process id, "-" and a
    // counter. For target "a" and pid 1234 the prefix is ".a.vekrep1234-".
    const std::string prefix = ".a.vekrep" + std::to_string(::getpid()) + "-";
    // Begin creates a temporary whose name reveals the counter value in use right now.
    Platform::Result<Platform::FileReplacement> probe = Platform::FileReplacement::Begin(target);
    ASSERT_TRUE(probe.Ok());
    const std::string probeName = probe->GetTemporaryPath().filename().string();
    // If the probe's name ends in 7, siblings numbered 8 through 17 are created below, taking the
    // next ten names.
    const uint64_t next = std::stoull(probeName.substr(prefix.size())) + 1;
    for (uint64_t n = next; n < next + 10; ++n)
        MakeFile(prefix + std::to_string(n), "sibling");
    // Overwriting the result with an error drops the unfinished replacement, which must remove its
    // own temporary.
    probe = Platform::Result<Platform::FileReplacement>(Error::InvalidHandle); // abandoned
    EXPECT_FALSE(HostExists(probeName));

    // The replacement has to find a free name without overwriting or removing any of the ten
    // siblings.
    ASSERT_TRUE(Platform::ReplaceFile(target, "new").Ok());
    EXPECT_EQ(ReadHost("a"), "new");
    for (uint64_t n = next; n < next + 10; ++n)
        EXPECT_EQ(ReadHost(prefix + std::to_string(n)), "sibling");
}

} // namespace
