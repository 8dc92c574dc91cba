/*
 * Turns a failed curl transfer into an exception. what picks a Portuguese sentence for the
 * CURLcode, and curlFailure appends curl's text, or a period when that text is empty. curlFailure
 * then chooses the class: SocketError for resolve, time-out and connection failures, with a code
 * taken from the system errno where one applies, and Error for the rest.
 */
#include "platform/curl/curl_failure.h"

#include <cerrno>

#include "platform/errors.h"

namespace pelicarta {
namespace {

// Returns the fallback when errno is 0 or not one of these four, so each caller decides the code
// for an unknown system reason.
int socketCode(long osErrno, int fallback) {
    switch (osErrno) {
    case ECONNREFUSED:
        return SocketError::kConnectionRefused;
    case ECONNRESET:
    case EPIPE:
        return SocketError::kConnectionReset;
    case ETIMEDOUT:
        return SocketError::kTimedOut;
    default:
        return fallback;
    }
}

// What happened, in Portuguese (Windows-1252); curl's own text follows it.
const char* what(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "O nome do site n\xE3o foi encontrado";
    case CURLE_OPERATION_TIMEDOUT:
        return "Tempo esgotado: o site n\xE3o respondeu a tempo";
    case CURLE_COULDNT_CONNECT:
        return "N\xE3o foi poss\xEDvel conectar ao site";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return "A comunica\xE7\xE3o com o site falhou";
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return "O site fechou a conex\xE3o antes do fim da resposta";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "O certificado do site (https) n\xE3o p\xF4"
               "de ser verificado";
    case CURLE_SSL_CONNECT_ERROR:
        return "A conex\xE3o segura (https) com o site falhou";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return "O endere\xE7o do site n\xE3o p\xF4"
               "de ser usado";
    default:
        return "O site n\xE3o p\xF4"
               "de ser usado";
    }
}

}  // namespace

std::exception_ptr curlFailure(CURLcode code, long osErrno, const std::string& curlText) {
    // Example: code CURLE_OPERATION_TIMEDOUT with an empty curl text gives the time-out sentence
    // followed by a single period.
    const std::string text = std::string(what(code)) + (curlText.empty() ? "." : ": " + curlText);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return std::make_exception_ptr(SocketError(SocketError::kHostNotFound, text));
    case CURLE_OPERATION_TIMEDOUT:
        return std::make_exception_ptr(SocketError(SocketError::kTimedOut, text));
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        // Example: errno ECONNREFUSED gives kConnectionRefused, and errno 0 leaves kOther.
        return std::make_exception_ptr(SocketError(socketCode(osErrno, SocketError::kOther), text));
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        // The server closed the connection before the reply was complete.
        return std::make_exception_ptr(
            SocketError(socketCode(osErrno, SocketError::kConnectionReset), text));
    default:
        // Certificate, secure connection and address failures, and any code not listed, become
        // plain Error with the sentence chosen by what.
        return std::make_exception_ptr(Error(text));
    }
}

}  // namespace pelicarta
