#include "postgres/PgError.h"

#include <algorithm>

namespace pellorin::postgres {

bool IsPostgresUrl(const std::string& address)
{
    return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

std::string WithoutPassword(const std::string& url)
{
    std::string masked = url;
    // scheme://user:password@host...: the password runs from the first ':' of the authority to its
    // last '@'.
    if (const std::size_t scheme = masked.find("://"); scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        const std::size_t end = std::min(masked.find_first_of("/?", start), masked.size());
        const std::size_t at = masked.rfind('@', end - 1);
        const std::size_t colon = masked.find(':', start);
        if (at != std::string::npos && at >= start && colon < at)
            masked.replace(colon + 1, at - colon - 1, "***");
    }
    // A password given as a query parameter.
    for (const std::string name : {"?password=", "&password="}) {
        const std::size_t p = masked.find(name);
        if (p == std::string::npos)
            continue;
        const std::size_t from = p + name.size();
        const std::size_t end = masked.find('&', from);
        masked.replace(from, end == std::string::npos ? std::string::npos : end - from, "***");
    }
    return masked;
}

} // namespace pellorin::postgres
