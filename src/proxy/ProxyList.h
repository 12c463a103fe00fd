#pragma once

#include "proxy/ProxyAddress.h"

#include <string>
#include <string_view>
#include <vector>

namespace pellorin::proxy {

// A line of the list that is not used, and why.
struct ProxyListProblem {
    int line = 0; // 1-based
    AddressProblem problem;
    std::string reason; // DescribeProblem(problem)
};

struct ProxyList {
    std::vector<ProxyAddress> proxies; // in the order of the text
    std::vector<ProxyListProblem> problems;
};

// Reads a proxy list: one address per line (see ParseProxyAddress). Blank lines and lines
// that begin with "#" are skipped. A line that is not an address, or names a proxy an
// earlier line already named, is left out and reported with its number; the other lines
// are still used. Lines may end in CRLF; a UTF-8 byte-order mark at the start is ignored.
ProxyList ParseProxyList(std::string_view text);

// "line 3: no port: write host:port", one problem per line of the result.
std::string DescribeProblems(const std::vector<ProxyListProblem>& problems);

} // namespace pellorin::proxy
