#include "platform/application/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace quorvex {
namespace {

// The pipe's write end, for the handler; -1 while no instance lives.
std::atomic<int> gWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

// Only async-signal-safe calls here: the signal may interrupt any code, in
// any thread. A full pipe drops the byte; enough of them are waiting already.
void Forward(int number) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    const int fd = gWriteEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const ssize_t written = ::write(fd, &byte, 1);
        static_cast<void>(written);
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "termination signals: pipe");
    int expected = -1;
    if (!gWriteEnd.compare_exchange_strong(expected, ends[1])) {
        ::close(ends[0]);
        ::close(ends[1]);
        throw std::logic_error("termination signals: another instance is catching them");
    }
    readEnd_ = ends[0];
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    // SA_RESTART: a system call that the signal interrupts goes on as if
    // nothing had happened; the signal itself is handled in the event loop.
    struct sigaction action {};
    action.sa_handler = Forward;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
    const int writeEnd = gWriteEnd.exchange(-1);
    delete notifier_;
    ::close(readEnd_);
    ::close(writeEnd);
}

void TerminationSignals::readPending() {
    unsigned char numbers[16];
    ssize_t count;
    while ((count = ::read(readEnd_, numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < count; ++i) emit received(numbers[i]);
}

}  // namespace quorvex
