/*
 * Helpers shared by the history tests: a temporary folder unique to each instance and removed with
 * its contents, byte-exact file reading and writing, and builders for a single-site Check and a
 * Result row filled with fixed test values.
 */
#pragma once

#include "history/HistoryRecords.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pellorin::history::test {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellorin-history-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and creates the folder; on failure the run is
        // aborted, there being no folder to use.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // Not copyable: each copy's destructor would remove the same folder.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const char* name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline Check SingleSiteCheck(const Text& site, UtcSeconds started)
{
    Check check;
    check.started = started;
    check.mode = CheckMode::SingleSite;
    check.searchBase = "http://127.0.0.1/s?wd=";
    check.sites = {site};
    check.settings = "threads=4";
    return check;
}

// Takes site before keyword, while the Result built below lists keyword first; page defaults to
// "ok".
inline Result Row(const Text& site, const Text& keyword, const Text& rank, UtcSeconds finished,
    const Text& landingPage = {}, const std::string& page = "ok")
{
    return {keyword, site, rank, landingPage, page, finished};
}

} // namespace pellorin::history::test
