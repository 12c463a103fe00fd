// The one writer of whole files: the new content under a temporary name in the target's
// folder until it is complete and on disk, then renamed over the target.
#include "files/ReplacingFile.h"

#include "support/FileSizeLimit.h"
#include "support/Gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pellorin::files {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    // The pid plus a counter shared by all instances make each name unique across processes and
    // within one; remove_all clears anything left under that name by an earlier process with the
    // same pid.
    TemporaryFolder()
    {
        static std::atomic<int> counter = 0;
        m_path = fs::temp_directory_path() /
            ("pellorin-files-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        // A test may leave the folder read-only, which would keep its entries.
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Binary mode, so CR LF and NUL come back exactly as on disk.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names in a folder, sorted: a temporary file left behind shows here.
Names Entries(const fs::path& folder)
{
    Names names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Masks off the file type, keeping the permission, setuid, setgid and sticky bits; EXPECT rather
// than ASSERT, as gtest's ASSERT needs a function returning void.
mode_t Permissions(const fs::path& path)
{
    struct stat status { };
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The umask can only be read by setting it, so it is set to 0 and straight back to the old value.
mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Bytes a text-mode write would change: NUL, CR LF, a lone LF, GBK.
const std::string kContent = test::Gbk("序号,关键词\r\n1,手机\n") + std::string("\0\xFF", 2);

TEST(WriteFileReplacing, WritesANewFile)
{
    TemporaryFolder folder;
    const fs::path path = folder.Path() / "list.csv";
    EXPECT_EQ(WriteFileReplacing(path, kContent), std::nullopt);
    EXPECT_EQ(ReadFile(path), kContent);
    // A new file gets 0644 less the umask, e.g. 0644 under umask 022 and 0640 under 027.
    EXPECT_EQ(Permissions(path), 0644 & ~CurrentUmask());
    // Only the target remains, so no temporary file was left behind.
    EXPECT_EQ(Entries(folder.Path()), Names{"list.csv"});
}

TEST(WriteFileReplacing, ReplacesAnExistingFileKeepingItsPermissions)
{
    TemporaryFolder folder;
    const fs::path path = folder.Path() / "list.csv";
    WriteFile(path, "an older and much longer content\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    // The short content must replace the longer one whole, with no old bytes left past its end,
    // and the 0640 set above must stay.
    EXPECT_EQ(WriteFileReplacing(path, "new"), std::nullopt);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(Permissions(path), 0640);
    EXPECT_EQ(Entries(folder.Path()), Names{"list.csv"});

    // Empty content still replaces the file, leaving it empty.
    EXPECT_EQ(WriteFileReplacing(path, ""), std::nullopt);
    EXPECT_EQ(ReadFile(path), "");
}

TEST(WriteFileReplacing, WritesThroughASymbolicLink)
{
    TemporaryFolder folder;
    fs::create_directory(folder.Path() / "real");
    const fs::path file = folder.Path() / "real" / "list.csv";
    const fs::path link = folder.Path() / "link.csv";
    WriteFile(file, "old content");
    fs::create_symlink(fs::path("real") / "list.csv", link);

    // The link stays a link and the file it points to gets the content, with no temporary file
    // left in either folder.
    EXPECT_EQ(WriteFileReplacing(link, "new"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(Entries(folder.Path()), (Names{"link.csv", "real"}));
    EXPECT_EQ(Entries(folder.Path() / "real"), Names{"list.csv"});
}

TEST(WriteFileReplacing, AFailureGivesTheReasonAndLeavesTheFolderAsItWas)
{
    struct Case {
        const char* name;
        // Prepares the case's folder; returns the path to write.
        fs::path (*prepare)(const fs::path& folder);
        // The exact message the call must return, the C library's text for ENOENT, EACCES and
        // EISDIR in turn.
        std::string reason;
        // Marks cases that depend on permission checks, skipped when running as root.
        bool needsPermissionChecks;
    } cases[] = {
        {"FolderMissing", [](const fs::path& folder) { return folder / "missing" / "list.csv"; },
            "No such file or directory", false},
        {"FolderReadOnly",
            [](const fs::path& folder) {
                WriteFile(folder / "list.csv", "old content");
                fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
                return folder / "list.csv";
            },
            "Permission denied", true},
        {"TargetIsAFolder",
            [](const fs::path& folder) {
                fs::create_directory(folder / "list.csv");
                WriteFile(folder / "list.csv" / "inside", "old content");
                return folder / "list.csv";
            },
            "Is a directory", false},
    };
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        // Root writes into read-only folders; the folder case fails for root too.
        if (c.needsPermissionChecks && root)
            continue;
        // Each case gets its own folder, whose destructor restores write permission so the
        // read-only case is removed too.
        TemporaryFolder folder;
        const fs::path path = c.prepare(folder.Path());
        const Names before = Entries(folder.Path());

        EXPECT_EQ(WriteFileReplacing(path, kContent), c.reason) << c.name;
        // Equal entries before and after show no temporary file stayed behind on failure.
        EXPECT_EQ(Entries(folder.Path()), before) << c.name;
        // An existing target keeps its old content, and a folder in the target's place keeps its
        // one entry.
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(ReadFile(path), "old content") << c.name;
        } else if (fs::is_directory(path)) {
            EXPECT_EQ(Entries(path), Names{"inside"}) << c.name;
        }
    }
}


TEST(ReplacingFile, PiecesShowUnderTheNameOnlyOnceCommitted)
{
    TemporaryFolder folder;
    const fs::path path = folder.Path() / "new.rar";
    WriteFile(path, "old version");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0); // not the 0644 a download once forced

    ReplacingFile file(path);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Write("new "));
    // An empty write succeeds and adds nothing.
    EXPECT_TRUE(file.Write(""));
    EXPECT_TRUE(file.Write("version"));
    // Until Commit the target still holds its old bytes.
    EXPECT_EQ(ReadFile(path), "old version");
    const Names during = Entries(folder.Path());
    // Two entries while writing: the target and one temporary file, which sorts first because '.'
    // comes before 'n'.
    ASSERT_EQ(during.size(), 2u);
    EXPECT_TRUE(during[0].starts_with(".new.rar.")) << during[0]; // hidden, beside the target

    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(file.Error(), 0);
    EXPECT_EQ(ReadFile(path), "new version");
    // Commit keeps the target's 0600 rather than the mode a new file gets.
    EXPECT_EQ(Permissions(path), 0600);
    EXPECT_EQ(Entries(folder.Path()), Names{"new.rar"});
    EXPECT_FALSE(file.Write("more")) << "a committed file takes nothing more";
}

TEST(ReplacingFile, NoHalfFileWithoutCommitOrAfterAFailedWrite)
{
    TemporaryFolder folder;
    const fs::path path = folder.Path() / "new.rar";
    WriteFile(path, "old version");
    {
        ReplacingFile abandoned(path); // a download that was cancelled
        ASSERT_TRUE(abandoned.Write("half of the new"));
    }
    // Destroying an uncommitted file leaves the old target and removes its temporary file.
    EXPECT_EQ(ReadFile(path), "old version");
    EXPECT_EQ(Entries(folder.Path()), Names{"new.rar"});

    const fs::path fresh = folder.Path() / "fresh.rar";
    const std::string piece(4096, 'x');
    // Runs once over an existing target and once over one not yet there; for the new one no file
    // may appear at all.
    for (const fs::path& target : {path, fresh}) {
        SCOPED_TRACE(target.filename().string());
        ReplacingFile file(target);
        {
            const test::FileSizeLimit limit(3 * piece.size()); // the disk fills up part way
            // The limit allows 3 × 4096 = 12288 bytes, less than the 20480 of five pieces, and the
            // loop stops at the first failed write.
            bool written = true;
            for (int i = 0; i < 5 && written; ++i)
                written = file.Write(piece);
            EXPECT_FALSE(written);
        }
        // The limit's scope has ended, so this is the error the file kept: EFBIG, the error for
        // exceeding the file size limit.
        EXPECT_EQ(file.Error(), EFBIG);
        EXPECT_FALSE(file.Write(piece)) << "a failed file takes nothing more";
        // Neither Write nor Commit is taken after a failure, and the folder holds only new.rar
        // with its old content.
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(ReadFile(path), "old version");
        EXPECT_EQ(Entries(folder.Path()), Names{"new.rar"});
    }
}

} // namespace
} // namespace pellorin::files
