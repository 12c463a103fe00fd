#pragma once

#include "outcome/PageStatus.h"
#include "proxy/ProxyPool.h"

#include <QString>

#include <string_view>
#include <vector>

namespace pellorin::ui {

// Why a request failed, as the window says it: "请求超时"; empty for None.
QString FailureReasonText(outcome::FailureReason reason);

// Why a proxy failed a request, from the words of query::ProxyFailureOf, as the window says it.
// Words it does not know are a proxy error.
QString ProxyFailureText(std::string_view reason);

// The proxies that failed or were blocked during a run, one a line: the address as given
// (masked), how often each thing happened and the last failure's reason.
QString TroubledProxiesText(const std::vector<proxy::ProxyTrouble>& troubled);

} // namespace pellorin::ui
