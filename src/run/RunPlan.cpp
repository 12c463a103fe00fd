/*
 * Start checks, typed-number reading and site list cutting for a run plan.
 */
#include "run/RunPlan.h"

#include "text/TextSearch.h"

#include <algorithm>

namespace pellorin::run {

std::optional<Refusal> CheckStartInputs(const StartInputs& inputs)
{
    // The site is checked before the keywords, so a plan with neither is refused for its site.
    if (!inputs.siteGiven)
        return Refusal::NoSite;
    if (!inputs.keywordsGiven)
        return Refusal::NoKeywords;
    return std::nullopt;
}

StartInputs InputsOf(const RunPlan& plan)
{
    const bool siteGiven = plan.IsMultiSite() ? plan.sites != nullptr : !plan.site.empty();
    return {plan.mode, siteGiven, !plan.keywords.empty()};
}

long long LeadingNumber(std::string_view text)
{
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        // Clamped at every digit, so value * 10 + 9 never overflows: "12x" gives 12, an empty text
        // 0.
        value = std::min(value * 10 + (c - '0'), 1'000'000'000'000LL);
    }
    return value;
}

query::SiteList CutSiteList(std::string_view siteListText)
{
    query::SiteList sites;
    // Positions are 1-based, hence begin - 1 in substr; "a\r\nb" gives "a" then "b", and "a\r\n"
    // gives only "a".
    long long begin = 1;
    for (long long at = text::FindText(siteListText, "\r\n", begin, true); at != text::kNotFound;
         at = text::FindText(siteListText, "\r\n", begin, true)) {
        sites.emplace_back(
            siteListText.substr(static_cast<std::size_t>(begin - 1), static_cast<std::size_t>(at - begin)));
        begin = at + 2;
    }
    if (begin <= static_cast<long long>(siteListText.size()))
        sites.emplace_back(siteListText.substr(static_cast<std::size_t>(begin - 1)));
    return sites;
}

} // namespace pellorin::run
