#pragma once

namespace pelicarta {

struct FtpSettings {
    // Longest wait for the server: a connection, a reply, the data connection,
    // room to write. Past it the operation fails and the connection is dropped.
    int readTimeoutMs = 60000;
    // Longest time for one file's whole store, from PORT to the final reply:
    // well above an honest transfer of a prepared photo, it ends a transfer
    // that a server keeps alive without ever finishing it.
    int transferTimeoutMs = 300000;
};

}  // namespace pelicarta
