// Every test runs without the machine's proxy: requests that take the environment's proxy (the
// update check) would otherwise leave loopback. A test that needs a proxy sets its own.
#include <cstdlib>
#include <initializer_list>

namespace {

const bool kProxiesCleared = [] {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
    return true;
}();

} // namespace
