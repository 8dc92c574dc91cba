/*
 * Fiber runs a body on its own mmap'd stack using ucontext. resume swaps from the caller into the
 * fiber's context and yield swaps back, each saving the side it leaves. The thread-local tCurrent
 * names the running fiber, and tStarting hands the fiber to the argumentless entry on its first
 * resume. Under AddressSanitizer each switch is bracketed by start and finish calls, so the
 * sanitizer follows the change of stack.
 */
#include "transfer/fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define PELICARTA_ASAN_FIBERS 1
#endif

namespace pelicarta {

namespace {

thread_local Fiber* tCurrent = nullptr;
thread_local Fiber* tStarting = nullptr;

void startSwitch([[maybe_unused]] void** fakeStack, [[maybe_unused]] const void* bottom,
                 [[maybe_unused]] std::size_t size) {
#ifdef PELICARTA_ASAN_FIBERS
    __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#endif
}

void finishSwitch([[maybe_unused]] void* fakeStack, [[maybe_unused]] const void** bottom,
                  [[maybe_unused]] std::size_t* size) {
#ifdef PELICARTA_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(fakeStack, bottom, size);
#endif
}

std::size_t pageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace

Fiber::Fiber(std::function<void()> body, std::size_t stackBytes) : body_(std::move(body)) {
    const std::size_t page = pageSize();
    // Rounded up to whole pages: 10000 bytes with 4096-byte pages give 12288.
    stackBytes_ = (stackBytes + page - 1) / page * page;
    // One page below the stack stays unmapped: an overflow faults at once.
    void* memory = ::mmap(nullptr, stackBytes_ + page, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("Fiber: no memory for a stack.");
    ::mprotect(memory, page, PROT_NONE);
    stack_ = memory;
    if (::getcontext(&context_) != 0) {
        ::munmap(stack_, stackBytes_ + page);
        throw std::runtime_error("Fiber: getcontext failed.");
    }
    context_.uc_stack.ss_sp = static_cast<char*>(stack_) + page;
    context_.uc_stack.ss_size = stackBytes_;
    // entry never returns; it jumps back to caller_ itself.
    context_.uc_link = nullptr;
    ::makecontext(&context_, &Fiber::entry, 0);
}

Fiber::~Fiber() { ::munmap(stack_, stackBytes_ + pageSize()); }

Fiber* Fiber::current() { return tCurrent; }

// Runs once per fiber, on its own stack. After the body ends it marks finished_, restores tCurrent
// and jumps to the caller saved by the latest resume.
void Fiber::entry() {
    Fiber* self = tStarting;
    finishSwitch(nullptr, &self->callerBottom_, &self->callerSize_);
    try {
        self->body_();
    } catch (...) {
        std::abort();  // the body's contract
    }
    self->finished_ = true;
    tCurrent = self->outer_;
    startSwitch(nullptr, self->callerBottom_, self->callerSize_);
    ::setcontext(&self->caller_);
}

void Fiber::resume() {
    if (finished_) return;
    // Saved so that tCurrent goes back to the enclosing value once control returns.
    outer_ = tCurrent;
    tCurrent = this;
    if (!started_) {
        started_ = true;
        tStarting = this;
    }
    void* fake = nullptr;
    startSwitch(&fake, static_cast<char*>(stack_) + pageSize(), stackBytes_);
    ::swapcontext(&caller_, &context_);
    finishSwitch(fake, nullptr, nullptr);
    tCurrent = outer_;
}

void Fiber::yield() {
    startSwitch(&fakeStack_, callerBottom_, callerSize_);
    ::swapcontext(&context_, &caller_);
    finishSwitch(fakeStack_, &callerBottom_, &callerSize_);
}

}  // namespace pelicarta
