#pragma once
#include "platform/system_paths.h"

namespace pelicarta {

class PosixPaths : public SystemPaths {
public:
    std::string executablePath() override;
    // A private folder of the user under the system's temporary folder
    // ($TMPDIR or /tmp), created with owner-only rights; nobody else can
    // plant a file or a link under a predictable name there.
    std::string temporaryDirectory() override;
    std::string currentDirectory() override;
};

}  // namespace pelicarta
