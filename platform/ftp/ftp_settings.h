#pragma once

namespace pelicarta {

struct FtpSettings {
    // Longest wait for the server: a connection, a reply, the data connection,
    // room to write. Past it the operation fails and the connection is dropped.
    int readTimeoutMs = 60000;
};

}  // namespace pelicarta
