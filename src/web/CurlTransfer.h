#pragma once

#include <curl/curl.h>

#include <memory>

namespace pellorin::web {

class CancelToken;

struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// Runs one prepared easy handle to its end. It waits on a multi handle of its own, so that a
// cancel from another thread wakes the wait at once instead of after curl's next time-out.
// A cancelled transfer gives CURLE_ABORTED_BY_CALLBACK.
CURLcode PerformCancellable(CURL* easy, CancelToken* cancel);

} // namespace pellorin::web
