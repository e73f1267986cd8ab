// The processor's time-stamp counter and a short-lived priority raise for
// timing it.
#pragma once

#include <cstdint>
#include <optional>

#include <sys/resource.h>

namespace quorvex {

// The counter's value, or nullopt on a processor without one.
std::optional<std::uint64_t> ReadTimeStampCounter();

// Raises the calling thread's priority as far as the system lets it while
// the object lives, and puts the previous priority back when it goes: the
// strongest priority, or, where that is refused, the strongest the user's
// RLIMIT_NICE allows when that is above the thread's own. A refused raise is
// no error: the thread simply keeps its priority.
class PriorityBoost {
public:
    PriorityBoost();
    ~PriorityBoost();
    PriorityBoost(const PriorityBoost&) = delete;
    PriorityBoost& operator=(const PriorityBoost&) = delete;

    bool raised() const { return raised_; }

private:
    int savedNice_ = 0;
    bool raised_ = false;
};

// The calling thread's nice value (lower runs first).
int CurrentNiceValue();

// Where a thread at nice value `current` goes when the strongest priority is
// refused: the strongest its RLIMIT_NICE soft limit `niceLimit` allows, or
// `current` when that is no stronger.
int FallbackNiceValue(int current, rlim_t niceLimit);

}  // namespace quorvex
