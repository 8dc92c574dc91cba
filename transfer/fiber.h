#pragma once
// A body of code with a stack of its own, run on the calling thread: resume()
// runs it until it calls yield() or ends, and the next resume() goes on from
// there. The upload run gives each of its FTP sessions one, so that while one
// session waits for the network the others go on, and every session's wait
// goes on where it stopped, without one wait having to end inside another's.
//
// Contract: the body must not let an exception out (it ends the program);
// resume() is called from outside any fiber body, yield() only from inside
// the running body. A fiber destroyed before its body ended leaves that body's
// frames without running their destructors: finish every body first.
#include <cstddef>
#include <functional>
#include <ucontext.h>

namespace pelicarta {

class Fiber {
public:
    // The size of a thread's stack: a dialog the user opens while a session
    // waits runs on it. Pages are taken only as they are used.
    explicit Fiber(std::function<void()> body, std::size_t stackBytes = 8 * 1024 * 1024);
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    void resume();
    void yield();
    bool finished() const { return finished_; }
    // The fiber whose body is running now, or nullptr outside any.
    static Fiber* current();

private:
    static void entry();

    std::function<void()> body_;
    void* stack_ = nullptr;
    std::size_t stackBytes_;
    ucontext_t context_{};
    ucontext_t caller_{};
    bool started_ = false;
    bool finished_ = false;
    Fiber* outer_ = nullptr;
    // The address sanitizer's view of the stacks while switching.
    void* fakeStack_ = nullptr;
    const void* callerBottom_ = nullptr;
    std::size_t callerSize_ = 0;
};

}  // namespace pelicarta
