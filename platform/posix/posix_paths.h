#pragma once
#include "platform/system_paths.h"

namespace pelicarta {

class PosixPaths : public SystemPaths {
public:
    std::string executablePath() override;
    // "pelicarta" under the user's runtime folder ($XDG_RUNTIME_DIR), else
    // under the user's cache folder ($XDG_CACHE_HOME, else ~/.cache), made
    // with owner-only rights; a folder someone else made there, or a link in
    // its place, is refused (empty), never replaced by a shared folder.
    std::string temporaryDirectory() override;
    std::string currentDirectory() override;
};

}  // namespace pelicarta
