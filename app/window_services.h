#pragma once
// The clients and OS services the main window owns for its whole life: one
// HTTP client (gallery list and registrations share its cookies), one FTP
// client, the photo preparation (worker processes), the temporary folder and the random numbers of
// the remote names. Tests hand in their own; the program takes the real ones.
#include <functional>
#include <memory>

#include "platform/ftp_client.h"
#include "platform/http_client.h"
#include "platform/photo_preparer.h"
#include "platform/random_source.h"
#include "platform/system_paths.h"

namespace pelicarta {

struct WindowServices {
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<FtpClient> ftp;
    // The FTP clients of a run's further sessions (Simultaneos above 1).
    std::function<std::unique_ptr<FtpClient>()> newFtp;
    std::unique_ptr<PhotoPreparer> preparer;
    std::unique_ptr<SystemPaths> paths;
    std::unique_ptr<RandomSource> random;

    // Fills every service not given with the real one.
    void completeWithRealServices();
};

}  // namespace pelicarta
