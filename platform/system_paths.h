#pragma once
#include <string>

namespace pelicarta {

// Where the program lives and works. Paths are the OS's own bytes (UTF-8 on POSIX).
class SystemPaths {
public:
    virtual ~SystemPaths() = default;
    // Full path of the running executable.
    virtual std::string executablePath() = 0;
    // The user's own private folder for work files (owner-only rights, made
    // by this user, not a link), ending in "/"; empty when there is none.
    virtual std::string temporaryDirectory() = 0;
    virtual std::string currentDirectory() = 0;
};

}  // namespace pelicarta
