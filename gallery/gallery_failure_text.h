#pragma once
// What the user reads when the gallery list cannot be downloaded: what
// happened and what to do, in Portuguese (Windows-1252). The HTTP client's own
// text follows whole in parentheses: the site's administrator will ask for it.
// The name look-up failure has its own fixed box and never comes here.
#include <exception>
#include <string>

namespace pelicarta {

std::string galleryListFailureText(const std::exception& error);

// The same failure with that text, of the same class (SocketError with its
// code, HttpStatusError with its status, Error otherwise), so that callers
// that tell the failures apart still can.
std::exception_ptr galleryListFailure(const std::exception& error);

}  // namespace pelicarta
