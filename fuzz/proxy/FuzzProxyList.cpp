// The proxy list reader: every kept address reads back the same from the form handed to
// libcurl, its shown form never holds its password, and every problem names a line of the text.
#include "proxy/ProxyList.h"

#include "support/Check.h"

#include <algorithm>

using namespace pellorin;
using fuzz::Hex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const proxy::ProxyList list = proxy::ParseProxyList(text);
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const proxy::ProxyListProblem& problem : list.problems)
        FUZZ_CHECK(problem.line >= 1 && problem.line <= lines && !problem.reason.empty(), "text " + Hex(text));

    for (const proxy::ProxyAddress& address : list.proxies) {
        const proxy::ProxyAddressParse again = proxy::ParseProxyAddress(address.CurlUrl());
        FUZZ_CHECK(again.address, "text " + Hex(text) + "\ncurl form refused: " + again.reason);
        FUZZ_CHECK(again.address->SameProxyAs(address) && again.address->host == address.host &&
                       again.address->user == address.user && again.address->password == address.password,
            "text " + Hex(text) + "\ncurl form " + Hex(address.CurlUrl()));
        // The shown form is the same whatever the password is.
        proxy::ProxyAddress other = address;
        other.password = address.password.empty() ? "" : "x";
        FUZZ_CHECK(address.Masked() == other.Masked(), "text " + Hex(text) + "\nmasked " + address.Masked());
    }
    return 0;
}
