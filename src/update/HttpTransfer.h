#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pellorin::web {
class CancelToken;
}

namespace pellorin::update {

// How a GET of the update flow ends.
enum class TransferError {
    None,
    Cancelled,  // the cancel token ended it
    Network,    // no connection, a time-out, a cut-off body, an address curl refuses
    HttpStatus, // the server answered with a status of 400 or more
    Write,      // the receiver of the body refused it
};

// A readable name of the error, for logs and test output.
std::string_view TransferErrorName(TransferError error);

struct TransferOptions {
    std::chrono::milliseconds connectTimeout{3'000};
    std::chrono::milliseconds timeout{10'000}; // the whole transfer; 0: no limit
    std::chrono::seconds stallTime{0};         // more than 0: a transfer that receives nothing for that long fails
    web::CancelToken* cancel = nullptr;        // another thread may end the transfer through it
};

struct TransferResult {
    TransferError error = TransferError::None;
    long status = 0;    // the final response's status, 0 without one
    std::string detail; // what went wrong, in curl's words; empty on success
};

// Called with each piece of the body as it arrives; false refuses it and ends the transfer.
using BodyReceiver = std::function<bool(std::string_view piece)>;
// Called once, before the first piece, when the final response announces its length.
using LengthReceiver = std::function<void(std::int64_t bytes)>;

// A GET of an http or https URL on the calling thread, following redirects. The body of
// the final response goes to receive; a response with an error status delivers none.
TransferResult HttpGet(const std::string& url, const TransferOptions& options, const BodyReceiver& receive,
    const LengthReceiver& announceLength = {});

} // namespace pellorin::update
