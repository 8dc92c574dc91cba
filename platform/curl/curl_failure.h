#pragma once
// How a failed curl transfer reaches the program: the network failures as
// SocketError with the Windows Sockets code the rest of the program knows
// (a host name that does not resolve is kHostNotFound), everything else as
// Error. The text says in Portuguese what happened, followed by curl's own
// text (ASCII), which names the address and the system's reason.
#include <curl/curl.h>

#include <exception>
#include <string>

namespace pelicarta {

// osErrno: CURLINFO_OS_ERRNO of the transfer, 0 when none.
std::exception_ptr curlFailure(CURLcode code, long osErrno, const std::string& curlText);

}  // namespace pelicarta
