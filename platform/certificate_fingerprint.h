#pragma once
// The SHA-256 fingerprint of a TLS certificate as the program writes it: 32
// upper-case hex pairs joined by ":" ("AB:CD:..."), the form the settings
// keep for trusted certificates (the key `Confiaveis`) and the FTP client
// shows for refused ones.
#include <string>
#include <string_view>

namespace pelicarta {

// "ab:CD..." or "abcd..." (64 hex digits, blanks and colons anywhere) ->
// "AB:CD:..."; empty when the text is not a SHA-256 fingerprint.
std::string normalFingerprint(std::string_view text);
// Raw digest bytes -> "AB:CD:...".
std::string fingerprintOfDigest(std::string_view digest);

}  // namespace pelicarta
