#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pellorin::files {

// The new content of a file, written under a temporary name in the file's folder (a hidden
// ".name.XXXXXX") and renamed over the file in one step once it is complete and on disk. Until
// then the file keeps its old content; a failure, or an object that goes without Commit(),
// removes the temporary file and leaves the folder as it was.
//
// A symbolic link at the path is written through: the link stays, its file gets the content.
// An existing file keeps its permissions; a new one gets 0644 less the umask.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::filesystem::path& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The temporary file is open and nothing has failed yet.
    bool IsOpen() const { return m_fd >= 0 && m_error == 0; }
    // The errno of the first failure; 0 without one.
    int Error() const { return m_error; }

    // Appends bytes to the new content. False once anything failed.
    bool Write(std::string_view bytes);
    // Puts the new content on disk and in the file's place. False, with the file and its
    // folder as they were, when anything failed. Once only.
    bool Commit();

private:
    void Fail(int error);
    void Discard(); // closes and removes the temporary file

    std::filesystem::path m_target;
    std::string m_temporary; // empty once it is gone or became the file
    int m_fd = -1;
    int m_error = 0;
};

// Replaces the file at path by bytes through a ReplacingFile. Returns std::nullopt on success,
// otherwise the system's reason (such as "Permission denied").
std::optional<std::string> WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes);

// The system's text for an errno value.
std::string ErrorText(int error);

} // namespace pellorin::files
