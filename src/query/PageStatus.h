#pragma once

#include "outcome/PageStatus.h"
#include "web/HttpClient.h"

#include <string_view>

namespace pellorin::query {

class ResultPage;

// The page statuses live below the lists, which show them; the query tasks decide them.
using outcome::FailureReason;
using outcome::FailureReasonWord;
using outcome::IsMissingResultPage;
using outcome::PageOutcome;
using outcome::PageStatus;
using outcome::PageStatusCounts;
using outcome::PageStatusWord;

// Whether a page leads to the engine's verification page: it names wappass.baidu.com,
// "百度安全验证" or antispider (ASCII letter case ignored). Takes GBK texts.
bool MentionsVerification(std::string_view text);

// Whether a redirect address leads to the engine's verification page, judged by its host
// (wappass.baidu.com, seccaptcha.baidu.com) and its path, which may name those hosts or
// antispider. Never by its query or fragment: the engine repeats the search words there.
bool IsVerificationAddress(std::string_view address);

// The status of a fetched page; redirect is where the answer that brought it pointed ("" when
// it was no redirect).
PageStatus ClassifyPage(const ResultPage& page, std::string_view redirect);

// Why a request that brought no page failed, from how it ended: a request that ended well
// brought an empty answer.
FailureReason FailureReasonOf(web::ErrorKind error);

} // namespace pellorin::query
