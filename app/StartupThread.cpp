/*
 * Runs the start's second thread and reports an exception that nothing caught. Run calls the check
 * and publishes its result or exception under the mutex. It then reads the font configuration and
 * waits until ApplicationMade or the destructor moves application_ on from Coming. Integrity
 * blocks until checked_ is set, and changed_ wakes every waiter after each change.
 */
#include "app/StartupThread.h"

#include "app/QuorvexStartup.h"
#include "platform/application/Application.h"
#include "platform/application/ApplicationEnvironment.h"

#include <cstdio>

namespace quorvex {

StartupThread::StartupThread(std::function<IntegrityResult()> check, std::function<void()> prepareMainWindow)
    : check_(std::move(check)), prepareMainWindow_(std::move(prepareMainWindow)), thread_([this] { Run(); }) {}

StartupThread::~StartupThread() {
    {
        const std::lock_guard lock(mutex_);
        // Only Coming is changed. Once Made, the thread goes on to prepareMainWindow_, and join
        // waits for it to finish.
        if (application_ == ApplicationState::Coming) application_ = ApplicationState::NotComing;
    }
    changed_.notify_all();
    thread_.join();
}

void StartupThread::ApplicationMade() {
    {
        const std::lock_guard lock(mutex_);
        application_ = ApplicationState::Made;
    }
    changed_.notify_all();
}

IntegrityResult StartupThread::Integrity() {
    std::unique_lock lock(mutex_);
    // The predicate also covers a check that finished before this call, so its notification cannot
    // be missed.
    changed_.wait(lock, [this] { return checked_; });
    if (integrityError_) std::rethrow_exception(integrityError_);
    // When no exception was stored, Run has always put a result here before setting checked_.
    return *integrity_;
}

void StartupThread::Run() {
    // Nothing may leave a thread's function: the process would abort.
    std::optional<IntegrityResult> result;
    std::exception_ptr error;
    try {
        result = check_();
    } catch (...) {
        error = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        integrity_ = std::move(result);
        integrityError_ = error;
        checked_ = true;
    }
    changed_.notify_all();
    // What follows only saves the main thread work it does itself where it
    // is not done: a failure here costs time, not function.
    try {
        ReadFontConfiguration();
        {
            std::unique_lock lock(mutex_);
            // Leaves on NotComing without touching the application object, which then does not
            // exist.
            changed_.wait(lock, [this] { return application_ != ApplicationState::Coming; });
            if (application_ == ApplicationState::NotComing) return;
        }
        prepareMainWindow_();
    } catch (...) {
    }
}

int StatusReportingUncaughtExceptions(const std::function<int()>& start) {
    try {
        return start();
    } catch (...) {
        // The exception is described here, where it is still current.
        std::fprintf(stderr, "quorvex: the program stopped on an exception that nothing caught: %s\n",
                     Application::DescribeException(std::current_exception()).c_str());
        return ExitUncaughtException;
    }
}

}  // namespace quorvex
