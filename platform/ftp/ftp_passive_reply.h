#pragma once
// The data address of a passive-mode reply, read strictly: a reply that does
// not carry one in the expected form gives nothing (the caller fails).
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ftp/ftp_transport.h"

namespace pelicarta {

// 227 "Entering Passive Mode (h1,h2,h3,h4,p1,p2)": the first run of six
// numbers joined by commas, each 0..255, after the code; the parentheses are
// optional (some servers leave them out). Port 0 is refused.
std::optional<FtpDataAddress> parsePasvReply(std::string_view line);
// 229 "Entering Extended Passive Mode (|||port|)": the delimiter is the first
// character after "(" and must appear four times; the port is 1..65535.
std::optional<std::uint16_t> parseEpsvReply(std::string_view line);

}  // namespace pelicarta
