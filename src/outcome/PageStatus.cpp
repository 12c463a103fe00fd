#include "outcome/PageStatus.h"

namespace pellorin::outcome {

std::string_view PageStatusWord(PageStatus status)
{
    switch (status) {
    case PageStatus::Results:
        return "ok";
    case PageStatus::NoResults:
        return "none";
    case PageStatus::Blocked:
        return "blocked";
    case PageStatus::Failed:
        return "failed";
    case PageStatus::Unrecognised:
        return "unrecognised";
    case PageStatus::Unread:
        break;
    }
    return {};
}

std::string_view FailureReasonWord(FailureReason reason)
{
    switch (reason) {
    case FailureReason::Timeout:
        return "timeout";
    case FailureReason::Connect:
        return "connect";
    case FailureReason::Tls:
        return "tls";
    case FailureReason::TooLarge:
        return "too-large";
    case FailureReason::Empty:
        return "empty";
    case FailureReason::Proxy:
        return "proxy";
    case FailureReason::Network:
        return "network";
    case FailureReason::NoUsableProxy:
        return "no-usable-proxy";
    case FailureReason::None:
        break;
    }
    return {};
}

} // namespace pellorin::outcome
