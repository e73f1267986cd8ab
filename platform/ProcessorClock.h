// The processor's time-stamp counter and a short-lived priority raise for
// timing it.
#pragma once

#include <cstdint>
#include <optional>

namespace quorvex {

// The counter's value, or nullopt on a processor without one.
std::optional<std::uint64_t> ReadTimeStampCounter();

// Raises the calling thread's priority as far as the system lets it while
// the object lives, and puts the previous priority back when it goes. A
// refused raise is no error: the thread simply keeps its priority.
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

}  // namespace quorvex
