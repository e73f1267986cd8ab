#include "platform/ProcessorClock.h"

#include <cerrno>

#include <sys/resource.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace quorvex {
namespace {
// The nice value the scheduler favours most.
constexpr int kHighestPriority = -20;
// CPUID leaf 1 reports the time-stamp counter in bit 4 of EDX.
constexpr unsigned kTimeStampCounterBit = 1u << 4;
}  // namespace

std::optional<std::uint64_t> ReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & kTimeStampCounterBit)) return __rdtsc();
#endif
    return std::nullopt;
}

int CurrentNiceValue() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

// On Linux the nice value belongs to the thread, so this touches only the caller.
PriorityBoost::PriorityBoost() : savedNice_(CurrentNiceValue()) {
    raised_ = ::setpriority(PRIO_PROCESS, 0, kHighestPriority) == 0;
}

PriorityBoost::~PriorityBoost() {
    if (raised_) ::setpriority(PRIO_PROCESS, 0, savedNice_);
}

}  // namespace quorvex
