#pragma once

#include "fake_engine/TodayPage.h"

#include <string>
#include <string_view>
#include <vector>

namespace pellorin::fake {

class FakeEngine;

// A UTF-8 page of today's shape that carries the engine's ads in its results column, with text of our own:
//   four ads at the top (class EC_result, ids 3001 to 3004, the advertiser's address in data-lp, percent-encoded,
//   and in data-landurl, a link through /baidu.php?url=, the mark 广告; the fourth carries a srcid as a block does),
//   1  an organic result,
//   2  an encyclopedia card,
//   an ad without any id (nested elements inside it, an advertiser named nowhere else),
//   3  an organic result of the second top ad's advertiser,
//   4  a video card behind a placeholder address,
//   5  an organic result,
// then the pager. Links go through the engine's /link, registered on it.
std::string BuildAdsPage(FakeEngine& engine, std::string_view rawWd);

// The blocks of BuildAdsPage that take a number, in page order.
const std::vector<TodayBlock>& AdsPageBlocks();

// The advertisers of BuildAdsPage, in page order; the second also has an organic result.
const std::vector<std::string>& AdsPageAdvertisers();

} // namespace pellorin::fake
