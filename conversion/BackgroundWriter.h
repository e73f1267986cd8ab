// The writing side of the conversion run: the source is read into a few
// large buffers, and a second thread encodes and writes each one (and
// compares it with the file on disk) while the next is being read, so that
// the work and the kernel's copies overlap on two cores.
#pragma once

#include "conversion/Failure.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvex::files {

class BackgroundWriter {
public:
    // Writes `size` bytes somewhere.
    using Sink = std::function<Outcome(const char* data, std::size_t size)>;

    // `bufferSize` bytes per buffer, `buffers` of them (at least two).
    BackgroundWriter(Sink sink, std::size_t bufferSize, std::size_t buffers);
    // Stops the thread, dropping what was not written yet (a run that ends by
    // an exception discards its files anyway).
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // The buffer being filled, and how much it still takes.
    char* Free() { return buffers_[filling_].get() + used_; }
    std::size_t Room() const { return bufferSize_ - used_; }
    void Advance(std::size_t bytes) { used_ += bytes; }
    // Hands the filled part over and makes the next buffer current, waiting
    // while every other one is still being written. Fails with the failure
    // of a write, after which nothing more is written.
    Outcome Submit();
    // Submits what is left and waits until everything is written.
    Outcome Finish();

private:
    void Work();

    Sink sink_;
    std::size_t bufferSize_;
    std::vector<std::unique_ptr<char[]>> buffers_;  // left uninitialised: pages are touched only when used
    std::vector<std::size_t> sizes_;                // bytes to write in each handed-over buffer
    std::size_t filling_ = 0;                       // the buffer being filled
    std::size_t used_ = 0;
    std::size_t next_ = 0;     // the next buffer the thread writes (guarded)
    std::size_t pending_ = 0;  // buffers handed over and not written yet (guarded)
    Outcome failure_;          // the first failed write (guarded)
    bool stop_ = false;        // guarded
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace quorvex::files
