#include "app/QuorvexStartup.h"

#include "MainWindowFixture.h"
#include "SettingsTestSupport.h"
#include "app/RememberedPlaces.h"
#include "Process.h"
#include "TestFiles.h"
#include "app/KavoAbortIgnored.h"
#include "app/KavoCloseMsg.h"
#include "app/StartupThread.h"
#include "state/KavoType.h"
#include "app/uQuorvex.h"
#include "ModalWindows.h"
#include "conversion/FormAdvice.h"
#include "platform/application/Application.h"
#include "platform/cursors/CursorTable.h"
#include "platform/widgets/GradientCaption.h"
#include "presentation/KavoAbout.h"
#include "presentation/KavoBitBtn.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QToolButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

// The log file beside this test program, put back as it was afterwards.
class LogBesideTheProgram {
public:
    // The log path comes from the program's own file path, so the log is the one the start writes.
    // The members are declared in the order path_, existed_, before_, which is the order these
    // initialisers need.
    LogBesideTheProgram()
        : path_(KavoType::LogPathFor(QCoreApplication::applicationFilePath()).toStdString()),
          existed_(std::filesystem::exists(path_)),
          before_(existed_ ? test::ReadFile(path_) : std::string()) {}
    // A log that existed gets its old contents back, and one that only this test created is
    // removed, so runs and cases do not see each other's records.
    ~LogBesideTheProgram() {
        if (existed_)
            test::WriteFile(path_, before_);
        else
            std::filesystem::remove(path_);
    }
    // What was appended since.
    std::string Added() const {
        // A log that is missing counts as empty.
        const std::string now = std::filesystem::exists(path_) ? test::ReadFile(path_) : std::string();
        // Only growth is reported. For example, 10 bytes before and 25 now gives the last 15; a
        // log that is the same size or shorter gives "".
        return now.size() > before_.size() ? now.substr(before_.size()) : std::string();
    }

private:
    std::string path_;
    bool existed_;
    // The contents at construction, which Added compares against.
    std::string before_;
};

// The factory throws; the start must catch it, say so in a box and in the log, and return
// ExitNoMainWindow without running a window.
TEST(StartupTest, AnExceptionWhileTheMainWindowIsMadeReachesTheLogAndNoWindowRuns) {
    test::IsolatedConfig config;
    LogBesideTheProgram log;
    // The box is answered ahead of time so its modal loop does not block the test; the returned
    // record keeps its title and text.
    auto box = test::AnswerNextBoxWith(QMessageBox::Ok);
    bool asked = false;
    // Throwing from the factory stands for a failure while the window is being built.
    const int status = RunQuorvex(*Application::instance(), [&asked](KavoType&) -> QWidget* {
        asked = true;
        throw std::runtime_error("no window today");
    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(status, ExitNoMainWindow);
    EXPECT_EQ(box->title, " Quorvex");
    EXPECT_TRUE(box->text.startsWith("Exception condition: std::runtime_error\n\nPlease call me up: "))
        << box->text.toStdString();
    const std::string record = log.Added();
    // rfind with position 0 is a starts-with check: the record begins with the program's name and
    // a tab.
    EXPECT_EQ(record.rfind("app_tests\t", 0), 0u) << record;
    // The exception's text ends the record, followed by a full stop and the carriage return that
    // closes each record.
    EXPECT_TRUE(record.ends_with("\tno window today.\r")) << record;
    // The shared instance is torn down even though no window ran.
    EXPECT_EQ(KavoType::Instance(), nullptr);
}

// Damaged bytes end the start with the error box; bytes that could not be read
// let it go on, with one line in the log that says why nothing was checked.
TEST(StartupTest, OnlyAFileReadAndFoundChangedStopsTheStart) {
    test::IsolatedConfig config;
    // Each case is one answer of the integrity check, with the exit status, box and log line it
    // must lead to.
    const struct {
        IntegrityResult result;
        int status;
        bool box;
        const char* logged;
    } cases[] = {
        {{IntegrityStatus::Mismatch, "its contents do not match its checksum"}, ExitDamaged, true, ""},
        {{IntegrityStatus::Unreadable, "Permission denied"},
         ExitClosed,
         false,
         "The program's integrity check could not run: /proc/self/exe could not be read (Permission denied).\r"},
        {{IntegrityStatus::Ok, {}}, ExitClosed, false, ""},
    };
    // Each case gets a fresh log snapshot and box counter, so one case's record cannot leak into
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result.reason.toStdString());
        LogBesideTheProgram log;
        int boxes = 0;
        // Every message box is counted and accepted, so a box that should not appear is still
        // counted and cannot hang the run.
        test::EveryModal<QMessageBox> answer([&boxes](QMessageBox& box) {
            ++boxes;
            box.accept();
        });
        bool windowMade = false;
        const int status = RunQuorvex(
            *Application::instance(),
            [&windowMade](KavoType& shared) -> QWidget* {
                windowMade = true;
                // CreateMainWindow returns a QWidget*; the cast gives access to the fade duration
                // and the Exit button.
                auto* form = static_cast<TfrmQuorvex*>(CreateMainWindow(shared));
                form->setFadeDuration(0);
                // Queued with a delay of 0, the click happens once the event loop runs; closing
                // the window lets RunQuorvex return ExitClosed.
                QTimer::singleShot(0, form, [form] { form->btnExit->click(); });
                return form;
            },
            [&c] { return c.result; });
        EXPECT_EQ(status, c.status);
        // The window is made only when the start goes on, which is exactly the cases ending in
        // ExitClosed.
        EXPECT_EQ(windowMade, c.status == ExitClosed);
        EXPECT_EQ(boxes, c.box ? 1 : 0);
        const std::string added = log.Added();
        // An empty expected text means nothing may be appended at all.
        if (*c.logged == '\0') {
            EXPECT_EQ(added, "");
            continue;
        }
        EXPECT_EQ(added.rfind("app_tests\t", 0), 0u) << added;
        EXPECT_TRUE(added.ends_with(std::string("\t") + c.logged)) << added;
        // Exactly one carriage return means exactly one record was written.
        EXPECT_EQ(std::count(added.begin(), added.end(), '\r'), 1) << added;
    }
}

TEST(StartupTest, TheMainWindowRunsUntilItClosesAndTheStartUpIsTakenDownInReverse) {
    test::IsolatedConfig config;
    CursorTable& table = CursorTable::instance();
    // Cursor 3 must be absent beforehand, otherwise the checks below could not show that the start
    // put the cursor set up and took it down.
    ASSERT_FALSE(table.has(3));
    struct Seen {
        QString title;
        bool cursorsUp = false;
        bool windowShown = false;
        bool keyboardInUnitName = false;
        QImage windowIcon;
        QImage captionIcon;
    } seen;
    const int status = RunQuorvex(*Application::instance(), [&seen, &table](KavoType& shared) -> QWidget* {
        auto* form = static_cast<TfrmQuorvex*>(CreateMainWindow(shared));
        form->setFadeDuration(0);
        seen.title = shared.ProgramTitle;
        // This runs inside the event loop after RunQuorvex has shown the window, so visibility and
        // focus are those the user sees.
        QTimer::singleShot(0, form, [form, &seen, &table] {
            seen.windowShown = form->isVisible();
            // As shown: the program's icon, in the caption bar too (made before the icon was given).
            seen.windowIcon = form->windowIcon().pixmap(16, 16).toImage();
            seen.captionIcon = form->captionBar()->systemMenuButton()->icon().pixmap(16, 16).toImage();
            // The event loop keeps spinning for up to 2000 ms until the cursor set has been
            // registered.
            seen.cursorsUp = QTest::qWaitFor([&table] { return table.has(3); }, 2000);  // once it is painted
            // The keyboard is in the unit name from the start.
            seen.keyboardInUnitName =
                QTest::qWaitFor([form] { return QApplication::focusWidget() == form->edUnit; }, 2000);
            // Clicking Exit ends the loop, and with it the run.
            QTest::mouseClick(form->btnExit, Qt::LeftButton);
        });
        return form;
    });
    EXPECT_EQ(status, ExitClosed);
    EXPECT_EQ(seen.title, "Quorvex");
    EXPECT_TRUE(seen.cursorsUp);
    EXPECT_TRUE(seen.windowShown);
    EXPECT_TRUE(seen.keyboardInUnitName);
    // Without this check on a null image, two empty images would compare equal and the icon checks
    // would pass on nothing.
    const QImage programIcon = QIcon(QStringLiteral(":/icons/quorvex-16.png")).pixmap(16, 16).toImage();
    ASSERT_FALSE(programIcon.isNull());
    EXPECT_EQ(seen.windowIcon, programIcon);
    EXPECT_EQ(seen.captionIcon, programIcon);
    // The cursor set and the shared state are gone again.
    EXPECT_FALSE(table.has(3));
    EXPECT_EQ(KavoType::Instance(), nullptr);
}

// Passing a null new action makes sigaction only read the current disposition, so this looks at
// the handler without changing it.
void (*HandlerOf(int number))(int) {
    struct sigaction now {};
    ::sigaction(number, nullptr, &now);
    return now.sa_handler;
}

// Matches entries whose names begin with the temporary name used for the unit "Big".
bool IsTemporaryUnit(const std::string& entry) { return entry.starts_with(".Big.pas"); }

// The main window, with a hook at the run's first progress report.
class WatchedWindow : public TfrmQuorvex {
public:
    using TfrmQuorvex::TfrmQuorvex;
    // Set by the test; it runs at most once.
    std::function<void()> atFirstProgress;
    void ShowProgress(int percent) override {
        // std::exchange clears the hook before calling it, so a progress report made while the
        // hook runs does not call it a second time.
        if (atFirstProgress) std::exchange(atFirstProgress, nullptr)();
        TfrmQuorvex::ShowProgress(percent);
    }
};

// The signals arrive as `kill` sends them: raised in this process, while the
// run works.
TEST(StartupTest, ASignalDuringARunLeavesNoTraceOfItAndEndsTheProgramWith128PlusItsNumber) {
    test::IsolatedConfig config;
    LogBesideTheProgram log;
    test::TempDir dir;
    const std::string source = dir / "big.bin";
    // 1 << 20 = 1048576 bytes of source, so the run is still working when the first progress
    // report comes.
    test::WriteFile(source, test::CountingBytes(1 << 20));
    const std::string unit = dir / "Big.pas";
    const struct {
        const char* when;
        int number;
        bool replacing, noticeOpen;
    } cases[] = {
        {"SIGTERM at the first progress report", SIGTERM, false, false},
        {"SIGTERM while an old unit is being replaced", SIGTERM, true, false},
        {"SIGINT while the busy notice is open", SIGINT, true, true},
        {"SIGHUP at the first progress report", SIGHUP, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        // Cases that replace an old unit write one first, so the overwrite question comes up; it
        // is answered Yes below.
        if (c.replacing) test::WriteFile(unit, "old unit");
        // Recorded so the check at the end of the case can show the start put the handler back.
        const auto handlerBefore = HandlerOf(c.number);
        std::vector<std::string> duringTheRun, afterTheRun;
        bool goReturned = false;
        const int status = RunQuorvex(*Application::instance(), [&](KavoType& shared) -> QWidget* {
            auto* form = new WatchedWindow(shared);
            form->setFadeDuration(0);
            form->atFirstProgress = [&, form] {
                // A snapshot of the folder while the unit is being written.
                duringTheRun = dir.Entries();
                // static_cast<void> turns raise's int into the void this lambda returns; the other
                // cases raise once the abort notice is up, with the window closed at the next turn
                // so that the notice comes up.
                if (!c.noticeOpen) return static_cast<void>(::raise(c.number));
                test::WhenModalUp<TfrmAbort>([&](TfrmAbort&) { ::raise(c.number); });
                test::AtTheNextTurn([form] { form->close(); });
            };
            // The shared state is captured as a pointer for the idle check after the run.
            QTimer::singleShot(0, form, [&, form, state = &shared] {
                test::Fill(form, "Big", source, dir.path());
                if (c.replacing) test::AnswerNextBoxWith(QMessageBox::Yes);
                test::Go(form);
                // Go returns only after the run has stopped, so the folder listed next shows what
                // the signal left behind.
                goReturned = true;  // the run has stopped; the loops are ending
                afterTheRun = dir.Entries();
                test::ExpectIdleAfterARun(form, *state, dir.path());
            });
            return form;
        });
        test::ClearExitMark();
        EXPECT_TRUE(goReturned);
        // The status is the signal's number above ExitSignalBase, for example ExitSignalBase + 15
        // for SIGTERM.
        EXPECT_EQ(status, ExitSignalBase + c.number);
        // The unit being written has no name until it is complete.
        EXPECT_EQ(std::count_if(duringTheRun.begin(), duringTheRun.end(), IsTemporaryUnit), 0);
        EXPECT_FALSE(duringTheRun.empty());
        const std::vector<std::string> expected =
            c.replacing ? std::vector<std::string>{"Big.pas", "big.bin"} : std::vector<std::string>{"big.bin"};
        EXPECT_EQ(afterTheRun, expected);
        EXPECT_EQ(dir.Entries(), expected);
        if (c.replacing) {
            // An unfinished replacement must leave the old unit's bytes untouched.
            EXPECT_TRUE(test::ReadFile(unit) == "old unit");
        }
        EXPECT_EQ(log.Added(), "");  // stopping is no error
        EXPECT_EQ(KavoType::Instance(), nullptr);
        // The start must put back the handler that was there before it.
        EXPECT_EQ(HandlerOf(c.number), handlerBefore);
        // Removed so the next case has an old unit only when it writes one itself.
        std::filesystem::remove(unit);
    }
}

TEST(StartupTest, ASignalWhileNoRunWorksEndsTheProgramThroughAnyModalWindow) {
    test::IsolatedConfig config;
    test::TempDir dir;
    const std::string source = dir / "logo.bin";
    test::WriteFile(source, "logo");
    test::WriteFile(dir / "Logo.pas", "old unit");
    const std::string bigSource = dir / "big.bin";
    test::WriteFile(bigSource, "");
    // One byte above kLargeSourceThreshold, so a run on this source asks the resource-form
    // question first.
    std::filesystem::resize_file(bigSource, kLargeSourceThreshold + 1);
    const struct {
        const char* open;
        int number;
        std::function<void(TfrmQuorvex*)> act;  // opens it, and the signal comes while it is open
    } cases[] = {
        {"nothing", SIGTERM, [](TfrmQuorvex*) { ::raise(SIGTERM); }},
        {"the close confirmation", SIGHUP,
         [](TfrmQuorvex* form) {
             // The close confirmation comes up on Escape in the unit edit, and the signal arrives
             // while it is open.
             test::WhenModalUp<TfrmCloseMsg>([](TfrmCloseMsg&) { ::raise(SIGHUP); });
             QTest::keyClick(form->edUnit, Qt::Key_Escape);
         }},
        {"the About window", SIGTERM,
         [](TfrmQuorvex* form) {
             test::WhenModalUp<TfrmAbout>([](TfrmAbout&) { ::raise(SIGTERM); });
             form->ShowAbout();
         }},
        {"the overwrite question", SIGINT,
         [&](TfrmQuorvex* form) {
             test::Fill(form, "Logo", source, dir.path());
             // The overwrite question is not answered: the signal arrives inside it.
             test::AnswerNextBox([](QMessageBox&) { ::raise(SIGINT); });
             test::Go(form);
         }},
        {"the question of the resource form", SIGTERM,
         [&](TfrmQuorvex* form) {
             test::Fill(form, "Big", bigSource, dir.path());
             test::AnswerNextBox([](QMessageBox&) { ::raise(SIGTERM); });
             test::Go(form);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        // QPointer becomes null once the window is destroyed, which shows the window did not
        // outlive the run.
        QPointer<QWidget> window;
        bool sharedStateAtTheWindowsEnd = false;
        const int status = RunQuorvex(*Application::instance(), [&](KavoType& shared) -> QWidget* {
            auto* form = static_cast<TfrmQuorvex*>(CreateMainWindow(shared));
            window = form;
            // Recording whether the shared state still exists when the window is destroyed shows
            // the order: the window first, then the start-up.
            QObject::connect(form, &QObject::destroyed,
                             [&] { sharedStateAtTheWindowsEnd = KavoType::Instance() != nullptr; });
            // The case's action runs inside the event loop, with the window already up.
            QTimer::singleShot(0, form, [&c, form] { c.act(form); });
            return form;
        });
        test::ClearExitMark();
        EXPECT_EQ(status, ExitSignalBase + c.number);
        // The window went first, then the start-up was taken down.
        EXPECT_TRUE(window.isNull());
        EXPECT_TRUE(sharedStateAtTheWindowsEnd);
        EXPECT_EQ(KavoType::Instance(), nullptr);
        // No case may change the old unit or leave a file behind.
        EXPECT_EQ(test::ReadFile(dir / "Logo.pas"), "old unit");
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Logo.pas", "big.bin", "logo.bin"}));
    }
}

// What `action` writes to standard error.
std::string StandardErrorOf(const std::function<void()>& action) {
    test::TempDir dir;
    const std::string path = dir / "stderr";
    // Flushing first keeps output that was already buffered out of the captured file.
    std::fflush(stderr);
    // The real standard error is kept on a spare descriptor so it can be put back.
    const int saved = ::dup(2);
    // With O_CLOEXEC, programs started meanwhile do not inherit the capture file.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, 2);
    ::close(file);
    action();
    // Flushed again so the action's buffered output lands in the file before descriptor 2 points
    // back.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return test::ReadFile(path);
}

// An exception that leaves the start would abort the process (nothing
// unwinds an exception nothing catches): it ends it with status 1 and a line
// that names it instead, and a start that returns keeps its status.
TEST(StartupTest, AnExceptionThatLeavesTheStartEndsItWithStatus1AndALineThatNamesIt) {
    // Each start either throws something of a different kind or returns a status, together with
    // the status and standard-error line that must result.
    const struct {
        std::function<int()> start;
        int status;
        std::string said;
    } cases[] = {
        {[]() -> int { throw std::runtime_error("no font today"); }, 1,
         "quorvex: the program stopped on an exception that nothing caught: std::runtime_error: no font today\n"},
        {[]() -> int { throw std::bad_alloc(); }, 1,
         "quorvex: the program stopped on an exception that nothing caught: std::bad_alloc: std::bad_alloc\n"},
        {[]() -> int { throw 42; }, 1,
         "quorvex: the program stopped on an exception that nothing caught: of unknown type\n"},
        {[] { return ExitSignalBase + SIGTERM; }, ExitSignalBase + SIGTERM, ""},
    };
    for (const auto& c : cases) {
        int status = -1;
        // The status is set inside the captured action, so the line and the status come from the
        // same call.
        EXPECT_EQ(StandardErrorOf([&] { status = StatusReportingUncaughtExceptions(c.start); }), c.said);
        EXPECT_EQ(status, c.status) << c.said;
    }
}

// A gate a thread waits at until the test opens it.
class Gate {
public:
    // The flag is set under the lock, and waiters are woken after it is released, so a woken
    // waiter does not block on the mutex at once.
    void Open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Pass() {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wake-ups and an Open that happened before Pass.
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_.
    bool open_ = false;
};

// The start's second thread: the check's answer (or what it threw) reaches
// the main thread; the main window is prepared only once the application
// object exists, and never when the start ends before; the thread has ended
// once the object is gone, however far it got, and nothing it throws ends
// the process.
TEST(StartupTest, TheStartsSecondThreadEndsWithItsObjectAndHandsOverWhatTheCheckFound) {
    {
        std::atomic<bool> prepared = false;
        StartupThread thread(
            [] {
                return IntegrityResult{IntegrityStatus::Mismatch, QStringLiteral("changed")};
            },
            [&prepared] { prepared = true; });
        // The main thread gets the check's result here while the preparation has not yet run.
        const IntegrityResult found = thread.Integrity();
        EXPECT_EQ(found.status, IntegrityStatus::Mismatch);
        EXPECT_EQ(found.reason, QStringLiteral("changed"));
        // ApplicationMade was never called, so the preparation must not have run.
        EXPECT_FALSE(prepared);  // no application object yet
    }
    {
        std::atomic<bool> prepared = false;
        {
            // Destroyed at once, without ApplicationMade: the preparation must never run.
            StartupThread thread([] { return IntegrityResult{IntegrityStatus::Ok, {}}; }, [&] { prepared = true; });
        }
        EXPECT_FALSE(prepared) << "prepared for an application object that never came";
    }
    {
        // The gate keeps the preparation waiting until after the application is reported, so the
        // destructor can only return by waiting for the thread.
        Gate gate;
        std::atomic<bool> finished = false;
        {
            StartupThread thread(
                [] {
                    return IntegrityResult{IntegrityStatus::Ok, {}};
                },
                [&] {
                    gate.Pass();
                    finished = true;
                });
            // From here on, the preparation may run.
            thread.ApplicationMade();
            gate.Open();
        }
        // The destructor waited for the preparation to finish.
        EXPECT_TRUE(finished) << "the thread outlived its object";
    }
    {
        // Both steps throw: the check's exception must come out of Integrity on this thread, and
        // the preparation's must not end the process.
        StartupThread thread([]() -> IntegrityResult { throw std::runtime_error("no memory for the check"); },
                             [] { throw std::runtime_error("no memory for the fonts"); });
        thread.ApplicationMade();
        try {
            thread.Integrity();
            ADD_FAILURE() << "the check's exception was lost";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "no memory for the check");
        }
    }
}

TEST(StartupTest, TheRefusalsSayWhatIsMissingAndTheWayWithoutAWindow) {
    // 64 descriptors is the window program's need, so that limit and anything above it give no
    // refusal; 16 does.
    EXPECT_EQ(TooFewFileDescriptors(64), "");
    EXPECT_EQ(TooFewFileDescriptors(4096), "");
    EXPECT_EQ(TooFewFileDescriptors(16),
              "only 16 files may be open at once (ulimit -n), and the window program needs 64.\n"
              "Raise the limit, or convert with quorvex-cli, which needs a handful.");
    // Empty values stand for unset variables; set ones are named with their values as not
    // answering.
    EXPECT_EQ(NoReachableDisplay("", ""),
              "no display is reachable: DISPLAY is not set, and WAYLAND_DISPLAY is not set.\n"
              "The window needs one; quorvex-cli converts files without a display (quorvex-cli --help).");
    EXPECT_EQ(NoReachableDisplay(":7", "wayland-1"),
              "no display is reachable: DISPLAY=:7 does not answer, and WAYLAND_DISPLAY=wayland-1 does not answer.\n"
              "The window needs one; quorvex-cli converts files without a display (quorvex-cli --help).");
}

// The requested platform, DISPLAY and WAYLAND_DISPLAY give a semicolon-separated list, or "" to
// leave Qt's own choice.
TEST(StartupTest, X11IsPreferredWhereADisplayIsOfferedAndNothingElseWasAskedFor) {
    const struct {
        const char *requested, *display, *wayland, *expected;
    } cases[] = {
        {"", ":0", "", "xcb"},
        {"", ":0", "wayland-0", "xcb;wayland"},
        {"", "", "wayland-0", "wayland"},  // X11 does not answer
        {"", "", "", ""},
        {"offscreen", ":0", "", ""},  // what the user asked for stands
        {"wayland", ":0", "wayland-0", ""},
    };
    // The three values are printed so a failing case can be told apart from the others.
    for (const auto& c : cases)
        EXPECT_EQ(PreferredPlatforms(c.requested, c.display, c.wayland), c.expected)
            << c.requested << "|" << c.display << "|" << c.wayland;
}

// Qt's options, and the words that follow those taking a value, are consumed without counting as
// FILE; "--" ends the options, so "-logo.png" is a file; "-" alone is a file name.
TEST(StartArgumentsTest, HelpVersionAndOneFileAreTheProgramsQtKeepsItsOwnOptions) {
    using Action = StartArguments::Action;
    const struct {
        std::vector<const char*> words;  // after the program's name
        Action action;
        const char* source;  // or, when wrong, the reason
    } cases[] = {
        {{}, Action::Start, ""},
        {{"logo.png"}, Action::Start, "logo.png"},
        {{"-h"}, Action::Help, ""},
        {{"--help"}, Action::Help, ""},
        {{"--version"}, Action::Version, ""},
        {{"--version", "--help"}, Action::Version, ""},
        {{"-platform", "offscreen", "logo.png"}, Action::Start, "logo.png"},
        {{"--platform", "xcb", "-display", ":1", "logo.png"}, Action::Start, "logo.png"},
        {{"logo.png", "-style=fusion", "-reverse", "-session", "1a2b"}, Action::Start, "logo.png"},
        {{"--", "-logo.png"}, Action::Start, "-logo.png"},
        {{"-"}, Action::Start, "-"},
        {{"--bogus"}, Action::Wrong, "unknown option '--bogus'"},
        {{"-v", "logo.png"}, Action::Wrong, "unknown option '-v'"},
        {{"--help", "--bogus"}, Action::Wrong, "unknown option '--bogus'"},
        {{"-platformx"}, Action::Wrong, "unknown option '-platformx'"},
        {{"-platform"}, Action::Wrong, "option '-platform' needs an argument"},
        {{"a.bin", "b.bin"}, Action::Wrong, "only one FILE may be given"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"quorvex"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        // The argument vector starts with the program's name, as main receives it.
        const StartArguments read = ReadStartArguments(static_cast<int>(argv.size()), argv.data());
        std::string words;
        for (const char* word : c.words) words += std::string(word) + " ";
        EXPECT_EQ(read.action, c.action) << words;
        // For a wrong line the reason is compared; otherwise the source.
        EXPECT_EQ(c.action == Action::Wrong ? read.error : read.source, c.source) << words;
    }
}

// The answers need no display: main gives them before it looks for one.
TEST(StartArgumentsTest, HelpAndVersionGoToStandardOutputAWrongLineToStandardErrorWithStatusTwo) {
    // When out is given, the answer is written there and not read back; otherwise a temporary file
    // stands for standard output.
    const auto answer = [](StartArguments::Action action, std::FILE* out = nullptr) {
        StartArguments arguments;
        arguments.action = action;
        arguments.error = "unknown option '--bogus'";
        std::FILE* written = out ? out : std::tmpfile();
        std::FILE* said = std::tmpfile();
        // An empty optional means there is nothing to answer, and the window may start.
        const std::optional<int> status = AnswerCommandLine(arguments, written, said);
        const auto read = [](std::FILE* stream) {
            std::string text;
            // Writing left the stream at its end, so it is rewound before reading.
            std::rewind(stream);
            for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
            return text;
        };
        const std::string shown = out ? "" : read(written);
        const std::string error = read(said);
        if (!out) std::fclose(written);
        std::fclose(said);
        return std::tuple{status, shown, error};
    };
    EXPECT_EQ(answer(StartArguments::Action::Start), std::tuple(std::optional<int>(), "", ""));
    const auto [helpStatus, help, helpError] = answer(StartArguments::Action::Help);
    EXPECT_EQ(helpStatus, 0);
    EXPECT_EQ(help, WindowUsageText());
    EXPECT_EQ(help.rfind("Usage: quorvex [Qt options] [FILE]\n", 0), 0u) << help;
    EXPECT_EQ(helpError, "");
    EXPECT_EQ(answer(StartArguments::Action::Version),
              std::tuple(std::optional<int>(0), std::string("quorvex ") + QUORVEX_VERSION + "\n", ""));
    EXPECT_EQ(answer(StartArguments::Action::Wrong),
              std::tuple(std::optional<int>(ExitWrongUsage), "",
                         "quorvex: unknown option '--bogus'\nTry 'quorvex --help' for more information.\n"));
    // Help that cannot be written is no success.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(answer(StartArguments::Action::Help, full),
              std::tuple(std::optional<int>(1), "", "quorvex: standard output: No space left on device\n"));
    std::fclose(full);
}

// `quorvex FILE`: the file is the source as if chosen in the open dialog
// (its size shown, and remembered for the next start). Anything but a
// regular file is said in the error box once the window is up; the window
// starts without a source, and nothing was opened.
TEST(StartArgumentsTest, TheFileOnTheCommandLineIsTheSourceAsIfChosen) {
    test::IsolatedConfig config;
    test::TempDir dir;
    KavoType shared(QCoreApplication::applicationFilePath());
    shared.ProgramTitle = "Quorvex";
    const std::string file = dir / "logo.bin";
    test::WriteFile(file, std::string(12345, 'x'));
    std::filesystem::create_directory(dir / "folder");
    // A FIFO is a file that exists but is not a regular file.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::string here = std::filesystem::current_path();
    // Relative names in the cases resolve against the temporary folder; the old current folder is
    // put back at the end.
    std::filesystem::current_path(dir.path());
    const struct {
        std::string given;
        std::string reason;  // empty: taken as the source
    } cases[] = {
        {file, ""},
        {"logo.bin", ""},  // from the current folder
        {"./logo.bin", ""},
        {"missing.bin", "No such file or directory"},
        {"folder", "Is a directory"},
        {"pipe", "Not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::shared_ptr<test::SeenBox> box;
        if (!c.reason.empty()) box = test::AnswerNextBoxWith(QMessageBox::Ok);
        // MainWindowWithSource returns a factory, which is called here as the start would call it;
        // the unique_ptr owns the window.
        std::unique_ptr<QWidget> made(MainWindowWithSource(c.given)(shared));
        auto* form = qobject_cast<TfrmQuorvex*>(made.get());
        ASSERT_NE(form, nullptr);
        form->show();
        // For a relative name this is the folder plus the last path component: "./logo.bin" gives
        // dir/logo.bin, and "missing.bin", which has no '/', gives npos + 1 = 0 and so keeps the
        // whole name.
        const std::string absolute = c.given.front() == '/' ? c.given : dir / c.given.substr(c.given.rfind('/') + 1);
        if (c.reason.empty()) {
            EXPECT_EQ(form->edSource->text(), QString::fromStdString(file));
            EXPECT_EQ(shared.Conversion.SourceFile, file);
            EXPECT_EQ(shared.Conversion.SourceSize, 12345);
            EXPECT_EQ(form->lblTotal->text(), SourceSizeText(12345));
            EXPECT_TRUE(form->pnlTotal->isVisible());
            EXPECT_EQ(ReadRememberedPlaces().source, QString::fromStdString(file));
        } else {
            // The box comes once the window is up, so the test waits for it for up to 5 seconds.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !box->text.isEmpty(); }, 5000));
            EXPECT_EQ(box->title, " Quorvex");
            EXPECT_EQ(box->icon, QMessageBox::Critical);
            EXPECT_EQ(box->text, QString::fromStdString(absolute + "\n\n" + c.reason));
            EXPECT_EQ(form->edSource->text(), "");
            EXPECT_EQ(shared.Conversion.SourceFile, "");
            EXPECT_FALSE(form->pnlTotal->isVisible());
        }
        // The next case starts without a source.
        shared.Conversion = {};
    }
    std::filesystem::current_path(here);
}

// By default a write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process; after
// PrepareProcess the test expects the write to fail with EFBIG.
TEST(StartupTest, AWriteBeyondTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
    test::TempDir dir;
    const std::string path = dir / "limited";
    test::Process child([&] {
        // A non-empty text from PrepareProcess means it failed; status 2 tells that failure apart
        // from a failing write.
        if (PrepareProcess() != "") return 2;
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string block(8192, 'x');
        // With a limit of 4096, an 8192-byte write is cut short at 4096, and the second write
        // starts at the limit and must fail.
        const ssize_t first = ::write(fd, block.data(), block.size());  // as far as the limit
        const ssize_t second = ::write(fd, block.data(), block.size());
        return first == 4096 && second < 0 && errno == EFBIG ? 0 : 1;
    });
    // An empty result means the child had not ended within 60 seconds.
    const std::optional<test::Ending> end = child.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(end) << "still running after 60 s";
    EXPECT_EQ(end->signal, 0) << "ended by signal " << end->signal;
    EXPECT_EQ(end->exitCode, 0) << "2: the process could not be prepared; 1: the second write did not fail with EFBIG";
}

}  // namespace
}  // namespace quorvex
