#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellorin::fake {

class FakeEngine;

// One block of a page of today's shape, as the reader should see it.
struct TodayBlock {
    int id = 0;              // the engine's numbering, cards included
    std::string site;        // the site a user would look for in it ("" for none)
    std::string landing;     // the landing page the block leads to, decoded ("" for none)
    bool organic = false;    // an organic result, not one of the engine's cards
};

// A UTF-8 page in the shape the engine serves today (2025 and 2026), with text of our own:
//   1  the AI answer (tpl="new_baikan_index", placeholder mu), citing two sites in a hidden s-data JSON and in
//      visible links, its entries carrying ids 0 to 3;
//   2  an organic result that shows the name 问答社区 instead of a domain, its mu the real address;
//   3  "大家还在搜", a recommendation card whose mu is a placeholder of the form <number>.<card>.baidu.com;
//   4  an encyclopedia card whose mu is a real address on the engine's own site;
//   5  an organic result of one of the cited sites, showing its domain;
//   6  a video card whose mu is the placeholder nourl.ubs.baidu.com, linking to a site's video;
//   7  an organic result whose mu holds &amp; between query parameters;
//   8  an organic result that shows the name 技术博客;
// then the related searches (<div id="rs_new">, naming a site of its own), and the pager block (tpl="app/page") with
// its s-data nextLink and a 下一页 link. The count line has no number and no <span class="nums">.
// rawWd goes into the pager's links. Links go through the engine's /link, registered on it.
std::string BuildTodayPage(FakeEngine& engine, std::string_view rawWd);

// What each block of BuildTodayPage is, in page order.
const std::vector<TodayBlock>& TodayBlocks();

// The sites the AI answer cites; one of them has no result of its own.
const std::vector<std::string>& TodayCitedSites();

// A site named only in the related searches, and one named only in the AI answer's entries.
inline constexpr std::string_view kTodayRelatedOnly = "related.example";

} // namespace pellorin::fake
