/*
 * Keeps a file under a temporary hidden name, using POSIX calls. The constructor creates the file
 * with mkostemp, Write appends, and Keep closes the file and renames it. The destructor closes the
 * file and removes it unless Keep succeeded. m_error holds the errno of whichever step failed
 * last.
 */
#include "update/PartFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellorin::update {

PartFile::PartFile(const std::string& folder)
    : m_path(folder + "/.pellorin-update-XXXXXX")
{
    // mkostemp replaces the X's of m_path in place, so m_path names the real file afterwards.
    m_fd = mkostemp(m_path.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    m_created = true;
    fchmod(m_fd, 0644); // an ordinary file of the user's, not mkstemp's private one
}

PartFile::~PartFile()
{
    if (m_fd >= 0)
        close(m_fd);
    // m_created keeps the destructor from unlinking the unreplaced template name after a failed
    // create.
    if (m_created && !m_kept)
        unlink(m_path.c_str());
}

bool PartFile::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(m_fd, bytes.data(), bytes.size());
        // A write interrupted by a signal is retried.
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes carries no errno, so it is recorded as EIO.
        if (written <= 0) {
            m_error = written < 0 ? errno : EIO;
            return false;
        }
        // Partial writes go on with the rest of the bytes.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool PartFile::Keep(const std::string& finalPath)
{
    const int fd = m_fd;
    // m_fd is cleared before close, so the destructor never closes the descriptor twice. After a
    // failed close or rename, m_kept stays false and the destructor removes the temporary file.
    m_fd = -1;
    if (close(fd) != 0 || std::rename(m_path.c_str(), finalPath.c_str()) != 0) {
        m_error = errno;
        return false;
    }
    m_kept = true;
    return true;
}

} // namespace pellorin::update
