/*
 * Drives one easy handle through a multi handle of its own. Each round checks the cancel token,
 * advances the transfer, and waits up to a second in curl_multi_poll. The token's registered
 * callback cuts that wait short through curl_multi_wakeup.
 */
#include "web/CurlTransfer.h"

#include "web/CancelToken.h"

namespace pellorin::web {

namespace {

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

} // namespace

CURLcode PerformCancellable(CURL* easy, CancelToken* cancel)
{
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
        return CURLE_FAILED_INIT;

    // This stays CURLE_ABORTED_BY_CALLBACK unless a CURLMSG_DONE message supplies the transfer's
    // own result.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    {
        CURLM* wakeable = multi.get();
        const CancelRegistration registration(cancel, [wakeable] { curl_multi_wakeup(wakeable); });
        for (int running = 1;;) {
            if (cancel && cancel->IsCancelled())
                break;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
                break;
            if (running == 0) {
                int left = 0;
                while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                    if (message->msg == CURLMSG_DONE)
                        result = message->data.result;
                }
                break;
            }
            if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK)
                break;
        }
    }
    // The easy handle is detached before the multi handle is freed, so the caller can still read
    // its info and clean it up.
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

} // namespace pellorin::web
