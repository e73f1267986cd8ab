#include "platform/application/TerminationSignals.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>
#include <thread>

namespace quorvex {
namespace {

// The disposition of a signal, set for the test and put back afterwards.
class Disposition {
public:
    Disposition(int number, void (*handler)(int)) : number_(number) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(number_, &action, &saved_);
    }
    ~Disposition() { ::sigaction(number_, &saved_, nullptr); }
    static void (*Current(int number))(int) {
        struct sigaction now {};
        ::sigaction(number, nullptr, &now);
        return now.sa_handler;
    }

private:
    int number_;
    struct sigaction saved_ {};
};

TEST(TerminationSignalsTest, EachSignalArrivesAsAQtSignalAndThePreviousDispositionComesBack) {
    const struct {
        int number;
        bool fromAnotherThread;
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGTERM, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.number << (c.fromAnotherThread ? " from a thread" : ""));
        // Ignored beforehand, so that a signal the object failed to catch
        // would be lost rather than end the test program.
        Disposition ignored(c.number, SIG_IGN);
        {
            TerminationSignals termination;
            QSignalSpy received(&termination, &TerminationSignals::received);
            if (c.fromAnotherThread)
                std::thread([&] { ::raise(c.number); }).join();
            else
                ::raise(c.number);
            ::raise(c.number);
            EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 5000));
            for (const QList<QVariant>& arguments : received) EXPECT_EQ(arguments.at(0).toInt(), c.number);
        }
        EXPECT_EQ(Disposition::Current(c.number), SIG_IGN);
    }
}

TEST(TerminationSignalsTest, OnlyOneInstanceCatchesAtATime) {
    Disposition ignored(SIGTERM, SIG_IGN);
    {
        TerminationSignals first;
        EXPECT_THROW(TerminationSignals second, std::logic_error);
    }
    TerminationSignals again;  // the place is free once the first is gone
    QSignalSpy received(&again, &TerminationSignals::received);
    ::raise(SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 5000));
}

}  // namespace
}  // namespace quorvex
