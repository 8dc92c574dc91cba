#include "platform/posix/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace pelicarta {

bool disableCoreDumps() {
    const rlimit none{0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    // Not dumpable also refuses a ptrace attach by other processes of the
    // user; the sanitizers' leak check sets it back for its own moment.
    const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return limited && undumpable;
}

}  // namespace pelicarta
