#include "conversion/BackgroundWriter.h"

#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <sched.h>

namespace quorvex::files {
namespace {

// A new thread starts on its creator's processor. Where the kernel knows of no
// cache that processors share (as in some virtual machines), it then never
// looks for an idle processor when one thread wakes the other: the two take
// turns on one processor while another stands idle, until load balancing
// parts them, and a run can take half as long again. So the writer steps over
// once, at its start, to another processor the process may use. It is not
// bound there: the kernel places it as it likes from then on.
void StepAwayFrom(int cpu) {
    if (cpu < 0 || ::sched_getcpu() != cpu) return;
    cpu_set_t allowed;
    if (::pthread_getaffinity_np(::pthread_self(), sizeof allowed, &allowed) != 0) return;
    cpu_set_t elsewhere = allowed;
    CPU_CLR(cpu, &elsewhere);
    if (CPU_COUNT(&elsewhere) == 0) return;
    if (::pthread_setaffinity_np(::pthread_self(), sizeof elsewhere, &elsewhere) == 0)
        ::pthread_setaffinity_np(::pthread_self(), sizeof allowed, &allowed);
}

}  // namespace

BackgroundWriter::BackgroundWriter(Sink sink, std::size_t bufferSize, std::size_t buffers)
    : sink_(std::move(sink)), bufferSize_(bufferSize), buffers_(buffers < 2 ? 2 : buffers), sizes_(buffers_.size()) {
    for (auto& b : buffers_) b.reset(new char[bufferSize_]);
    // Signals stay with the thread that runs the conversion: the programs'
    // handlers, and reads that an interrupt should end, expect them there.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    thread_ = std::thread([this, creator = ::sched_getcpu()] {
        StepAwayFrom(creator);
        Work();
    });
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

Outcome BackgroundWriter::Submit() {
    std::unique_lock lock(mutex_);
    if (failure_) return failure_;
    if (used_ == 0) return {};
    sizes_[filling_] = used_;
    ++pending_;
    changed_.notify_all();
    // The next buffer in turn is free once fewer than all are pending.
    changed_.wait(lock, [this] { return pending_ < buffers_.size() || failure_; });
    filling_ = (filling_ + 1) % buffers_.size();
    used_ = 0;
    return failure_;
}

Outcome BackgroundWriter::Finish() {
    if (Outcome failed = Submit()) return failed;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_ == 0 || failure_; });
    return failure_;
}

void BackgroundWriter::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || (pending_ > 0 && !failure_); });
        if (stop_) return;
        const std::size_t index = next_;
        lock.unlock();
        Outcome failed;
        try {
            failed = sink_(buffers_[index].get(), sizes_[index]);
        } catch (...) {
            // Nothing may leave the thread; a sink can only fail for want of memory.
            failed = SystemFailure(ENOMEM);
        }
        lock.lock();
        if (failed) failure_ = std::move(failed);
        next_ = (next_ + 1) % buffers_.size();
        --pending_;
        changed_.notify_all();
    }
}

}  // namespace quorvex::files
