/*
 * Runs the sync folder code against real directory trees: which entries count as a machine's
 * folder or change file, which are reported as skipped, and which are passed over in silence. Each
 * test builds its own TempFolder, plants files, folders, links or a FIFO in it, then calls the
 * listing, the own-folder setup or the name reader. The setup writes the machine name that the
 * reader returns, so one test runs them as a pair.
 */
#include "sync/folder.h"

#include "sync/change_file.h"
#include "tests/store/store_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantorel::sync {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// Replica texts of identifiers whose first byte is 0x0A or 0x0B and whose other fifteen are zero;
// later tests build the first by setting replica[0] = 0x0A.
const char* const kA = "0a000000000000000000000000000000";
const char* const kB = "0b000000000000000000000000000000";

TEST(SyncFolder, ListsEachMachinesChangeFilesAndNamesWhatIsNotOurs)
{
    TempFolder sync;
    const std::filesystem::path a = sync / kA;
    const std::filesystem::path b = sync / kB;
    std::filesystem::create_directory(a);
    std::filesystem::create_directory(b);
    std::filesystem::create_directory(sync / ".stfolder");
    WriteBytes(sync / ".syncthing.0000000000000001.vtsync.tmp", "x");
    WriteBytes(sync / "notes.txt", "x");
    std::filesystem::create_directory(sync / "0A000000000000000000000000000000");
    // The name is a valid replica text and the target a real machine's folder, so following the
    // link would list kA's files again under another machine.
    std::filesystem::create_directory_symlink(a, sync / "0c000000000000000000000000000000");
    WriteBytes(sync / "0d000000000000000000000000000000", "x");
    // Created as 2, 1, 10 but expected as 1, 2, 10, so the listing must sort. The digits are
    // decimal: 0000000000000010 is file 10, not 16.
    for (const char* name : {"0000000000000002.vtsync", "0000000000000001.vtsync", "0000000000000010.vtsync",
                             ".0000000000000011.vtsync.tmp", ".syncthing.0000000000000012.vtsync.tmp", "machine"}) {
        WriteBytes(a / name, "x");
    }
    WriteBytes(a / "0000000000000002.sync-conflict-20260101-120000-ABCDEFG.vtsync", "x");
    WriteBytes(a / "0000000000000003.vtsync~", "x");

    Result<FolderListing> listing = ListSyncFolder(sync.path());
    ASSERT_TRUE(listing) << listing.message();
    ASSERT_EQ(listing->replicas.size(), 2u);
    EXPECT_EQ(ReplicaText(listing->replicas[0].replica), kA);
    EXPECT_EQ(listing->replicas[0].path, a);
    EXPECT_EQ(listing->replicas[0].files, (std::vector<std::uint64_t>{1, 2, 10}));
    EXPECT_EQ(ReplicaText(listing->replicas[1].replica), kB);
    EXPECT_TRUE(listing->replicas[1].files.empty());

    std::vector<std::pair<std::string, std::string>> skipped;
    for (const SkippedName& name : listing->skipped) {
        skipped.emplace_back(name.path.lexically_relative(sync.path()).string(), name.why);
    }
    // Compared as a vector, so order counts: upper case 0A comes before 0a. The .stfolder entry,
    // the dotted temporaries and the machine file are absent because they are passed over without
    // a report.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"0A000000000000000000000000000000", "not a machine's folder"},
        {std::string(kA) + "/0000000000000002.sync-conflict-20260101-120000-ABCDEFG.vtsync",
         "a conflict copy the file sync made; only the machine's own file is read"},
        {std::string(kA) + "/0000000000000003.vtsync~", "not a change file"},
        {"0c000000000000000000000000000000", "not a folder"},
        {"0d000000000000000000000000000000", "not a folder"},
        {"notes.txt", "not a machine's folder"},
    };
    EXPECT_EQ(skipped, expected);
    EXPECT_EQ(listing->more_skipped, 0u);
}

TEST(SyncFolder, TheOwnFolderIsPrivateAndNamesItsMachine)
{
    TempFolder sync;
    ReplicaId replica{};
    replica[0] = 0x0A;
    Result<std::filesystem::path> own = MakeOwnFolder(sync.path(), replica, "laptop");
    ASSERT_TRUE(own) << own.message();
    EXPECT_EQ(*own, sync / kA);
    struct stat info {};
    ASSERT_EQ(::stat(own->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadMachineName(*own), "laptop");
    // Again, as at every start: the name is replaced, nothing else is left.
    ASSERT_TRUE(MakeOwnFolder(sync.path(), replica, "Büro"));
    EXPECT_EQ(ReadMachineName(*own), "Büro");
    // Counts directory entries: the name file alone gives 1, and a temporary left by the second
    // write would give 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*own), std::filesystem::directory_iterator()), 1);
}

TEST(SyncFolder, AnOwnFolderThatIsALinkIsRefused)
{
    TempFolder sync;
    std::filesystem::create_directory(sync / "elsewhere");
    std::filesystem::create_directory_symlink(sync / "elsewhere", sync / kA);
    ReplicaId replica{};
    replica[0] = 0x0A;
    Result<std::filesystem::path> own = MakeOwnFolder(sync.path(), replica, "laptop");
    ASSERT_FALSE(own);
    EXPECT_NE(own.message().find("is not a folder"), std::string::npos) << own.message();
    // Writing through the link before refusing would leave something in its target.
    EXPECT_TRUE(std::filesystem::is_empty(sync / "elsewhere"));
}

TEST(SyncFolder, AMachineNameThatCannotBeShownIsNone)
{
    TempFolder sync;
    // An empty name means the reader yields none, not a repaired text. The limit is inclusive and
    // counts bytes: 255 pass, 256 do not.
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> name;
    } cases[] = {
        {"plain", "desktop\n", "desktop"},
        {"without its newline", "desktop", "desktop"},
        {"empty", "", std::nullopt},
        {"a control character", "desk\033[2Jtop\n", std::nullopt},
        {"not UTF-8", "desk\xfftop\n", std::nullopt},
        {"an overlong encoding", "\xc0\xaf\n", std::nullopt},
        {"longer than 255 bytes", std::string(256, 'x'), std::nullopt},
        {"255 bytes", std::string(255, 'x'), std::string(255, 'x')},
    };
    for (const Case& c : cases) {
        WriteBytes(sync / "machine", c.bytes);
        EXPECT_EQ(ReadMachineName(sync.path()), c.name) << c.what;
    }
    // mkfifo fails on a name that already exists, so the regular file has to go first; the gap
    // also covers a missing name file.
    std::filesystem::remove(sync / "machine");
    EXPECT_EQ(ReadMachineName(sync.path()), std::nullopt);
    ASSERT_EQ(::mkfifo((sync / "machine").c_str(), 0600), 0);
    EXPECT_EQ(ReadMachineName(sync.path()), std::nullopt);  // at once, never waiting for a writer
}

}  // namespace
}  // namespace vantorel::sync
