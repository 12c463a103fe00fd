#pragma once

#include <string>
#include <string_view>

namespace pellorin::update {

// A file under a temporary name in its folder until it is complete: Keep gives it its final
// name in one step, replacing a file of that name; otherwise it is removed when this object
// goes. So a broken download never shows under the final name.
class PartFile {
public:
    explicit PartFile(const std::string& folder);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // The errno of the last failure.
    int Error() const { return m_error; }

    bool Write(std::string_view bytes);
    // Closes the file and renames it to finalPath, in the same folder.
    bool Keep(const std::string& finalPath);

private:
    std::string m_path;
    int m_fd = -1;
    int m_error = 0;
    bool m_created = false;
    bool m_kept = false;
};

} // namespace pellorin::update
