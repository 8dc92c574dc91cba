/*
 * Splits an address the program formed into scheme, authority, host and request target, rejecting
 * control characters, schemes other than http or https, and an empty host. It rebuilds a
 * percent-encoded form for curl's own parser while the target stays byte for byte, and recognises
 * names under the reserved "invalid" domain.
 */
#include "platform/curl/http_address.h"

#include <algorithm>
#include <cctype>

#include "platform/errors.h"

namespace pelicarta {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool needsEscapeForCurl(unsigned char c) {
    static const std::string unsafe = " \"<>\\^`{|}";
    return c >= 0x80 || unsafe.find(static_cast<char>(c)) != std::string::npos;
}

// The host starts after the last '@' so userinfo is never taken for it. A bracketed IPv6 literal
// loses its brackets and keeps its colons, and other hosts end at the first ':'; "user@[::1]:8080"
// gives "::1" and "example.com:81" gives "example.com".
std::string hostOf(const std::string& authority) {
    const auto at = authority.rfind('@');
    const std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
    if (!hostPort.empty() && hostPort.front() == '[') {
        const auto close = hostPort.find(']');
        return hostPort.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return hostPort.substr(0, hostPort.find(':'));
}

}  // namespace

HttpAddress parseHttpAddress(const std::string& url) {
    if (std::any_of(url.begin(), url.end(),
                    [](char c) { return isControl(static_cast<unsigned char>(c)); }))
        throw Error(
            "Endere\xE7o inv\xE1lido: cont\xE9m um caractere de controle (CR, LF, NUL ou outro)");

    HttpAddress address;
    std::string rest = url;
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        address.scheme = "http";
    } else {
        address.scheme = lower(url.substr(0, schemeEnd));
        rest = url.substr(schemeEnd + 3);
    }
    if (address.scheme != "http" && address.scheme != "https")
        throw Error("Protocolo n\xE3o aceito no endere\xE7o: " + url.substr(0, schemeEnd) +
                    " (use http ou https)");

    // The authority ends at the first '/', '?' or '#'. "host?q=1" gives target "?q=1", which
    // becomes "/?q=1" once the slash is inserted below.
    const auto authorityEnd = rest.find_first_of("/?#");
    address.authority = rest.substr(0, authorityEnd);
    address.host = hostOf(address.authority);
    if (address.host.empty())
        throw Error("Endere\xE7o inv\xE1lido: falta o nome do servidor em \"" + url + "\"");

    // The fragment names a place in the page and is never sent.
    std::string target =
        authorityEnd == std::string::npos ? std::string() : rest.substr(authorityEnd);
    target = target.substr(0, target.find('#'));
    if (target.empty() || target.front() != '/') target.insert(0, "/");
    address.target = target;
    return address;
}

std::string HttpAddress::curlUrl() const {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = scheme + "://" + authority;
    for (const char ch : target) {
        const auto c = static_cast<unsigned char>(ch);
        // An unsafe byte becomes '%' and two upper-case hex digits of its value, so a space (0x20)
        // becomes "%20". A '%' already in the target is copied as it stands.
        if (needsEscapeForCurl(c)) {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0x0F];
        } else {
            url += ch;
        }
    }
    return url;
}

bool isReservedInvalidHost(const std::string& host) {
    std::string name = lower(host);
    // One trailing dot is dropped, so "Foo.Invalid." matches. The size test means a suffix match
    // needs a label before ".invalid".
    if (!name.empty() && name.back() == '.') name.pop_back();
    static const std::string tld = ".invalid";
    return name == "invalid" || (name.size() > tld.size() &&
                                 name.compare(name.size() - tld.size(), tld.size(), tld) == 0);
}

}  // namespace pelicarta
