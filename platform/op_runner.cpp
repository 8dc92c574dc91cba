#include "platform/op_runner.h"

namespace pelicarta {

void InlineRunner::run(Work work) {
    waiting_->push_back(std::move(work));
    loop_.post([waiting = waiting_] {
        // Each turn runs the oldest piece; a drain may have run it already.
        if (waiting->empty()) return;
        Work next = std::move(waiting->front());
        waiting->pop_front();
        try {
            next();
        } catch (...) {
        }
    });
}

void InlineRunner::drain() {
    while (!waiting_->empty()) {
        Work next = std::move(waiting_->front());
        waiting_->pop_front();
        try {
            next();
        } catch (...) {
        }
    }
}

}  // namespace pelicarta
