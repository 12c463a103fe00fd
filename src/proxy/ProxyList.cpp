#include "proxy/ProxyList.h"

#include "text/AsciiCase.h"

#include <unordered_map>

namespace pellorin::proxy {

namespace {

// What SameProxyAs compares, as one key: a long list must not cost a comparison per pair.
std::string IdentityOf(const ProxyAddress& address)
{
    std::string key(SchemeName(address.scheme));
    key += ' ';
    key += text::AsciiLowered(address.host);
    return key + ' ' + std::to_string(address.port);
}

ProxyListProblem Problem(int line, AddressProblem problem)
{
    std::string reason = DescribeProblem(problem);
    return ProxyListProblem{line, std::move(problem), std::move(reason)};
}

} // namespace

ProxyList ParseProxyList(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);

    ProxyList list;
    std::unordered_map<std::string, int> lineOf; // the line each kept proxy came from, by identity
    int number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);

        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        ProxyAddressParse parsed = ParseProxyAddress(line);
        if (!parsed.address) {
            list.problems.push_back({number, std::move(parsed.problem), std::move(parsed.reason)});
            continue;
        }
        const auto [earlier, added] = lineOf.try_emplace(IdentityOf(*parsed.address), number);
        if (added)
            list.proxies.push_back(std::move(*parsed.address));
        else
            list.problems.push_back(Problem(number, {AddressFault::SameProxyAsEarlierLine, std::to_string(earlier->second)}));
    }
    return list;
}

std::string DescribeProblems(const std::vector<ProxyListProblem>& problems)
{
    std::string described;
    for (const ProxyListProblem& problem : problems) {
        if (!described.empty())
            described += '\n';
        described += "line " + std::to_string(problem.line) + ": " + problem.reason;
    }
    return described;
}

} // namespace pellorin::proxy
