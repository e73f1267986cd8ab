// What the window program's main is made of: the second thread of its start,
// and the last word on an exception that nothing else caught.
#pragma once

#include "platform/system/SelfIntegrity.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvex {

// While the application object is made, one other thread checks the
// program's file, then reads the font configuration: one, as the machine's
// cores are the main thread's too. The start waits only for the check, which
// comes first as it is the shorter (a couple of milliseconds against several):
// on a busy machine that thread may get the processor late. Should the fonts
// be needed before that thread is through, Qt reads the configuration too;
// the first to finish is kept. Once told that the application object exists,
// the same thread fills Qt's font database (PrepareFontDatabase) while the
// main thread makes the main window.
//
// The thread lives exactly as long as this object: the destructor tells it
// that no application object is coming, if it was not told one exists, and
// joins it. The thread uses the application object, so this object must go
// first: made after it, or after an optional that holds it.
class StartupThread {
public:
    // `check` runs first, on the thread; `prepareMainWindow` runs last, once
    // the application object exists.
    StartupThread(std::function<IntegrityResult()> check, std::function<void()> prepareMainWindow);
    ~StartupThread();
    StartupThread(const StartupThread&) = delete;
    StartupThread& operator=(const StartupThread&) = delete;

    // The application object exists: the thread may go on to the main window.
    void ApplicationMade();
    // The check's result, waited for; rethrows what the check threw.
    IntegrityResult Integrity();

private:
    enum class ApplicationState { Coming, Made, NotComing };
    void Run();

    std::function<IntegrityResult()> check_;
    std::function<void()> prepareMainWindow_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<IntegrityResult> integrity_;
    std::exception_ptr integrityError_;
    bool checked_ = false;
    ApplicationState application_ = ApplicationState::Coming;
    std::thread thread_;  // last: started once everything it uses is there
};

// Runs `start` and returns its exit status. An exception that leaves it
// ends the program with ExitUncaughtException and a line on standard error
// that names it, instead of the abort an exception nothing catches ends in.
int StatusReportingUncaughtExceptions(const std::function<int()>& start);

}  // namespace quorvex
