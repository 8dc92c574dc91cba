#pragma once
// What a network client runs while it waits for the network: called again and
// again, a few milliseconds apart at most, so that the window goes on
// answering. An exception from it ends the wait at once: the client drops the
// connection of that request and lets the exception through to its caller.
#include <functional>

namespace pelicarta {

using WaitHandler = std::function<void()>;

}  // namespace pelicarta
