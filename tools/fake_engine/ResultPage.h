#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pellorin::fake {

class FakeEngine;

// One result block. The texts go into the page as they are, so they may carry markup such as <em>.
struct ResultEntry {
    std::string displayUrl{}; // shown under the title, e.g. "www.example.com/page": where a site's domain appears
    std::string href{};       // the result link, e.g. BaseUrl() + "/link?url=abc"
    std::string title = "...";
    std::string srcid = "1599";
};

// The pager of a page that is one of several: where its 上一页 and 下一页 links lead ("" for none).
struct Pager {
    std::string previous{};
    std::string next{};
};

// A UTF-8 result page in the shape of the engine's classic pages: the page head, <div id="content_left">, block k
// (1-based) as <div class="result c-container " id="firstId+k-1" srcid=... tpl="se_com_default">, then the pager
// (<div id="page" > with its links, when the pager has any) and the result count in <span class="nums" ...> behind
// the last block. The abstracts never hold the query or any domain, so a site is mentioned only where an entry puts
// it. A page without results says so in the engine's words (很抱歉，没有找到…).
std::string BuildResultPage(
    const std::vector<ResultEntry>& results, std::string_view query, std::size_t firstId = 1, const Pager& pager = {});

// The page of results [from, from + pageSize) of a keyword's results, as the engine serves it when it shows pageSize
// results a page: block ids counting on across pages, a pager stepping pn by pageSize, and a page without any result
// past the end. The first page holds firstPageExtra results more, as the engine's often do, overlapping the second.
// rawWd goes into the pager's links as it is.
std::string BuildResultsPage(const std::vector<ResultEntry>& results, std::string_view rawWd, std::size_t from,
    std::size_t pageSize, std::size_t firstPageExtra = 0);


// count entries that take the domains in turn (entry k shows domains[k % size]; domains are given without "www."),
// each linking to BaseUrl() + "/link?url=ID", with ID registered on the engine to land on
// http://www.DOMAIN/landing/ID. The IDs depend on seed, domain and position only.
std::vector<ResultEntry> MakeLinkedEntries(
    FakeEngine& engine, const std::vector<std::string>& domains, std::size_t count, std::string_view seed = {});

// The domains of generated demo pages.
const std::vector<std::string>& DemoDomains();

// The demo results of a keyword: 100 results over DemoDomains(), picked from a hash of the raw (percent-encoded) wd
// value, so the same keyword always ranks the same domains. Registers their links on the engine.
std::vector<ResultEntry> DemoEntries(FakeEngine& engine, std::string_view rawWd);
// The demo results on one page.
std::string BuildDemoPage(FakeEngine& engine, std::string_view rawWd);

// The text of a percent-encoded query value for display: %XX decoded when that gives valid UTF-8, else as given.
std::string DisplayQuery(std::string_view rawWd);

} // namespace pellorin::fake
