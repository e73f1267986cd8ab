#include "conversion/BackgroundWriter.h"

#include <cerrno>

#ifndef _WIN32
#include <csignal>

#include <pthread.h>
#endif

namespace quorvex::files {
BackgroundWriter::BackgroundWriter(Sink sink, std::size_t bufferSize, std::size_t buffers)
    : sink_(std::move(sink)), bufferSize_(bufferSize), buffers_(buffers < 2 ? 2 : buffers), sizes_(buffers_.size()) {
    for (auto& b : buffers_) b.reset(new char[bufferSize_]);
#ifdef _WIN32
    // Windows delivers Ctrl+C on a thread of its own: nothing to steer.
    thread_ = std::thread([this] { Work(); });
#else
    // Signals stay with the thread that runs the conversion: the programs'
    // handlers, and reads that an interrupt should end, expect them there.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    thread_ = std::thread([this] { Work(); });
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#endif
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
