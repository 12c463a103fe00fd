// fake-engine [--port N] [--pages DIR] [--generate] [--page-size N [--first-page-extra K]]
//             [--verification K [--verification-redirect]]:
// the loopback search engine as a program, for demos and for
// trying the window program without touching the real search engine.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/KeywordPages.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kUsage = "usage: fake-engine [--port N] [--pages DIR] [--generate] [--page-size N]\n"
                                    "                   [--first-page-extra K] [--verification K "
                                    "[--verification-redirect]]\n"
                                    "  --port N      listen on 127.0.0.1:N (default 0: a free port)\n"
                                    "  --pages DIR   serve DIR/<keyword>.html as the result page of <keyword>\n"
                                    "  --generate    answer other keywords with generated pages (the default without "
                                    "--pages)\n"
                                    "  --page-size N at most N results a page, whatever rn asks (default 100)\n"
                                    "  --first-page-extra K  the first page holds K results more, overlapping the "
                                    "second\n"
                                    "  --verification K  answer the first K requests of every keyword with the "
                                    "verification page\n"
                                    "  --verification-redirect  ... with a 302 to the verification address instead\n";

// Parsed command line. pageSize and firstPageExtra go to SetPageSize, verification and
// verificationRedirect to SetVerificationForEvery. generate stays false unless given; main still
// turns generation on when pages is empty.
struct Options {
    std::uint16_t port = 0;
    std::optional<std::string> pages;
    bool generate = false;
    std::size_t pageSize = 100;
    std::size_t firstPageExtra = 0;
    std::size_t verification = 0;
    bool verificationRedirect = false;
};

// Parses a plain decimal count no greater than most. The '-' check matters because strtoul accepts
// a minus sign and wraps the value, so "-1" would otherwise read as a huge number. Empty text,
// trailing characters ("10x") and values above most give nullopt.
std::optional<unsigned long> Number(const std::string& value, unsigned long most)
{
    char* end = nullptr;
    const unsigned long number = std::strtoul(value.c_str(), &end, 10);
    if (value.empty() || value[0] == '-' || *end != '\0' || number > most)
        return std::nullopt;
    return number;
}

// A flag whose value would lie past the last argument is not matched by its branch and falls
// through to the unknown case. So "--port" as the final word fails the whole parse. A repeated
// flag simply overwrites the earlier value.
std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            const std::string value = argv[++i];
            char* end = nullptr;
            // Port takes its own check instead of Number so that its limit is 65535. For example,
            // "70000" exceeds it and fails the parse, while "0" passes and asks for a free port.
            const unsigned long port = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port > 65535)
                return std::nullopt;
            options.port = static_cast<std::uint16_t>(port);
        } else if (arg == "--pages" && hasValue) {
            options.pages = argv[++i];
        } else if (arg == "--page-size" && hasValue) {
            const auto size = Number(argv[++i], 1'000'000);
            // A page size of zero is refused because it would leave every page without results.
            // Extra and verification counts may be zero.
            if (!size || *size == 0)
                return std::nullopt;
            options.pageSize = *size;
        } else if (arg == "--first-page-extra" && hasValue) {
            const auto extra = Number(argv[++i], 1'000'000);
            if (!extra)
                return std::nullopt;
            options.firstPageExtra = *extra;
        } else if (arg == "--verification" && hasValue) {
            const auto requests = Number(argv[++i], 1'000'000);
            if (!requests)
                return std::nullopt;
            options.verification = *requests;
        } else if (arg == "--verification-redirect") {
            options.verificationRedirect = true;
        } else if (arg == "--generate") {
            options.generate = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = ParseOptions(argc, argv);
    // Any parse failure prints the usage and exits with status 2, before any engine is created.
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }

    // Blocked before the engine starts its threads, so that they inherit the mask and sigwait() below takes the
    // signal: the main thread sleeps until then.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        // With port 0 the listening port is chosen at startup, so BaseUrl() below is the only way
        // to learn it.
        pellorin::fake::FakeEngine engine(options->port);
        if (options->pages) {
            const std::size_t count = pellorin::fake::LoadKeywordPages(engine, *options->pages);
            std::cerr << "fake-engine: " << count << " pages from " << *options->pages << "\n";
        }
        // Pages for keywords without a file are generated when no --pages directory was given, or
        // when --generate asks for them alongside it.
        engine.SetGenerateUnknown(!options->pages || options->generate);
        engine.SetPageSize(options->pageSize, options->firstPageExtra);
        engine.SetVerificationForEvery(options->verification,
            options->verificationRedirect ? pellorin::fake::Verification::Redirect : pellorin::fake::Verification::Page);
        // std::endl flushes, so a parent process that reads stdout gets the address as soon as the
        // engine listens.
        std::cout << engine.BaseUrl() << std::endl;

        int signal = 0;
        // Returns once SIGINT or SIGTERM arrives; leaving the try block then destroys the engine
        // before the process exits.
        sigwait(&stopSignals, &signal);
        std::cerr << "fake-engine: stopped\n";
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
