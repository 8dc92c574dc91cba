#include "platform/curl/curl_failure.h"

#include <cerrno>

#include "platform/errors.h"

namespace pelicarta {
namespace {

int socketCode(long osErrno, int fallback) {
    switch (osErrno) {
    case ECONNREFUSED: return SocketError::kConnectionRefused;
    case ECONNRESET:
    case EPIPE: return SocketError::kConnectionReset;
    case ETIMEDOUT: return SocketError::kTimedOut;
    default: return fallback;
    }
}

}  // namespace

std::exception_ptr curlFailure(CURLcode code, long osErrno, const std::string& text) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return std::make_exception_ptr(SocketError(SocketError::kHostNotFound, text));
    case CURLE_OPERATION_TIMEDOUT:
        return std::make_exception_ptr(SocketError(SocketError::kTimedOut, text));
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return std::make_exception_ptr(SocketError(socketCode(osErrno, SocketError::kOther), text));
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        // The server closed the connection before the reply was complete.
        return std::make_exception_ptr(SocketError(socketCode(osErrno, SocketError::kConnectionReset), text));
    default:
        return std::make_exception_ptr(Error(text));
    }
}

}  // namespace pelicarta
