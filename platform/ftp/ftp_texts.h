#pragma once
// Texts of the FTP client that more than one layer raises (Windows-1252).
namespace pelicarta {

// An operation asked of a client whose control connection is gone.
inline constexpr const char* kNotConnected = "Sem conex\xE3o com o servidor FTP.";

}  // namespace pelicarta
