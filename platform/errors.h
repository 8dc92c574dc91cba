#pragma once
// Failures are exceptions that carry a text (Windows-1252, like all text inside
// the program). Handlers catch only what they can report better themselves.
#include <stdexcept>
#include <string>

namespace pelicarta {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text) : std::runtime_error(text) {}
};

// A failure of the network layer. `code` follows the Windows Sockets numbering
// that the rest of the program tests for; only kHostNotFound is treated apart.
class SocketError : public Error {
public:
    static constexpr int kHostNotFound = 11004;  // WSANO_DATA: name without address
    static constexpr int kConnectionRefused = 10061;
    static constexpr int kConnectionReset = 10054;
    static constexpr int kTimedOut = 10060;
    static constexpr int kOther = 10000;

    SocketError(int code, const std::string& text) : Error(text), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// A local file that cannot be opened or read (a prepared photo that is not
// there, for one): the user's file, not the network, is at fault.
class LocalFileError : public Error {
public:
    explicit LocalFileError(const std::string& text) : Error(text) {}
};

// The silent abort: an operation that already showed its own message unwinds
// to the event loop without the application's error box. Deliberately not a
// std::exception, so that no catch of std::exception swallows it by accident.
class Abort {};

}  // namespace pelicarta
