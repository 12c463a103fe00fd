/*
 * Replaces a file's content in one step: a temporary file beside the target is filled by Write,
 * then flushed and renamed over the target by Commit. Discard removes it when anything fails or
 * Commit never comes. The first errno of any step is kept and every later step checks it, so one
 * failure turns the rest into cleanup.
 */
#include "files/ReplacingFile.h"

#include "files/WriteAll.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pellorin::files {

namespace {

// Creates a new file ".<name>.XXXXXX" beside target for writing. Unlike mkstemp's 0600,
// open()'s mode gives it the permissions a new file usually gets (umask, default ACLs).
int CreateTemporaryFile(const std::filesystem::path& target, std::string& name)
{
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    const std::filesystem::path folder = target.parent_path();
    const std::string prefix = (folder / ("." + target.filename().native())).native() + '.';
    // Up to 100 random six-letter names; only a name already taken tries again, and any other
    // error returns -1 at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (int i = 0; i < 6; ++i)
            name += kLetters[pick(device)];
        // O_EXCL makes the call fail rather than open a file that already exists under that name.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The rename is durable only once the folder's entry is on disk; a failure here loses nothing.
void SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

ReplacingFile::ReplacingFile(const std::filesystem::path& path)
    : m_target(path)
{
    // Through a symbolic link, so that the link stays and its file gets the new content.
    std::error_code linkError;
    if (std::filesystem::is_symlink(path, linkError)) {
        // The temporary file then sits beside the link's file, so the rename happens inside that
        // file's folder.
        m_target = std::filesystem::weakly_canonical(path, linkError);
        if (linkError) {
            Fail(linkError.value());
            return;
        }
    }
    std::string temporary;
    m_fd = CreateTemporaryFile(m_target, temporary);
    if (m_fd < 0) {
        Fail(errno);
        return;
    }
    // Kept before fchmod, so Discard also removes the file when copying the permissions fails.
    m_temporary = std::move(temporary);
    struct stat existing { };
    if (::stat(m_target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(m_fd, existing.st_mode & 07777) != 0)
        Fail(errno);
}

ReplacingFile::~ReplacingFile()
{
    Discard();
}

void ReplacingFile::Discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

void ReplacingFile::Fail(int error)
{
    // Only the first failure counts; an errno of 0 becomes EIO, so Error() is nonzero after any
    // failure.
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
}

bool ReplacingFile::Write(std::string_view bytes)
{
    if (!IsOpen())
        return false;
    if (const int error = WriteAll(m_fd, bytes); error != 0)
        Fail(error);
    return m_error == 0;
}

bool ReplacingFile::Commit()
{
    // The content reaches the disk before the rename, so the name never points at unwritten data.
    if (IsOpen() && ::fsync(m_fd) != 0)
        Fail(errno);
    if (m_fd >= 0 && ::close(m_fd) != 0)
        Fail(errno);
    m_fd = -1;
    if (m_error == 0 && !m_temporary.empty() && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        Fail(errno);
    if (m_error != 0 || m_temporary.empty()) {
        Discard();
        return false;
    }
    // Cleared so that the destructor's Discard does not unlink what is now the target.
    m_temporary.clear();
    SyncFolder(m_target.parent_path());
    return true;
}

std::optional<std::string> WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes)
{
    ReplacingFile file(path);
    if (file.Write(bytes) && file.Commit())
        return std::nullopt;
    return ErrorText(file.Error());
}

std::string ErrorText(int error)
{
    return std::system_category().message(error);
}

} // namespace pellorin::files
