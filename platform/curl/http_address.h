#pragma once
// An address as the program forms it (Windows-1252 text, e.g. BaseSite +
// Galeria) split into what the HTTP client needs. The request target is kept
// byte for byte: nothing is percent-encoded, decoded or normalised, so spaces
// and 8-bit bytes reach the server as they stand in the address.
#include <string>

namespace pelicarta {

struct HttpAddress {
    std::string scheme;     // "http" or "https", lower case
    std::string authority;  // as written: [userinfo@]host[:port]
    std::string host;       // without userinfo, port or IPv6 brackets
    std::string target;     // path and query as written, "/" when the address has none

    // The same address in the form curl's URL parser accepts: bytes that may
    // not stand in a URL are percent-encoded. Only curl's bookkeeping (cookie
    // paths) sees it; the request line carries `target`.
    std::string curlUrl() const;
};

// Throws Error when the address holds a control character (it would split or
// break the request line), names a protocol other than http or https, or has
// no host. An address without "://" is taken as http.
HttpAddress parseHttpAddress(const std::string& url);

// Names under the reserved top-level domain "invalid" never resolve (RFC 6761,
// 6.4); the client reports them as not found without asking a name server.
bool isReservedInvalidHost(const std::string& host);

}  // namespace pelicarta
