#include "platform/system/ProcessorClock.h"

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace quorvex {
namespace {
// The nice values the scheduler favours most and least.
constexpr int kHighestPriority = -20;
constexpr int kLowestPriority = 19;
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

int FallbackNiceValue(int current, rlim_t niceLimit) {
    // Without the right to raise priorities at will, a thread may go down to
    // 20 minus its RLIMIT_NICE (0 for most users: no lower than it is).
    int allowed = kHighestPriority;
    if (niceLimit != RLIM_INFINITY)
        allowed = std::clamp(20 - static_cast<int>(std::min<rlim_t>(niceLimit, 40)), kHighestPriority, kLowestPriority);
    return std::min(allowed, current);
}

// On Linux the nice value belongs to the thread, so this touches only the caller.
PriorityBoost::PriorityBoost() : savedNice_(CurrentNiceValue()) {
    if (::setpriority(PRIO_PROCESS, 0, kHighestPriority) == 0) {
        raised_ = true;
        return;
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0) return;
    const int fallback = FallbackNiceValue(savedNice_, limit.rlim_cur);
    if (fallback < savedNice_) raised_ = ::setpriority(PRIO_PROCESS, 0, fallback) == 0;
}

PriorityBoost::~PriorityBoost() {
    if (raised_) ::setpriority(PRIO_PROCESS, 0, savedNice_);
}

}  // namespace quorvex
