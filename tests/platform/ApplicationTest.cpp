/*
 * Checks that the Application singleton passes exceptions thrown inside event handlers and timer
 * callbacks to a settable handler, while its event loop goes on delivering the events queued after
 * them. It also checks that tooltips reach a settable hint hook as their short hint and are shown
 * as plain text. Each test installs a handler, queues work and runs exec until a 20 ms quit timer
 * fires. It then clears the handler with nullptr, so the shared singleton carries nothing into the
 * next test.
 */
#include "platform/application/Application.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLineEdit>
#include <QTextDocument>
#include <QToolTip>
#include <QTimer>

#include <stdexcept>

namespace quorvex {
namespace {

// Throws from event dispatch on QEvent::User, so the exception leaves from inside the event loop;
// every other event goes to the base class.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("boom");
        return QObject::event(e);
    }
};

// Counts the User events it receives and reports them handled; seen shows whether an event queued
// after a throw was still delivered.
class Counter : public QObject {
public:
    int seen = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            ++seen;
            return true;
        }
        return QObject::event(e);
    }
};

// Turns a captured exception back into its message; this only works for exceptions derived from
// std::exception, since nothing else is caught here.
std::string MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(ApplicationTest, ExceptionFromAnEventHandlerReachesTheHandlerAndTheLoopGoesOn) {
    Application* app = Application::instance();
    ASSERT_NE(app, nullptr);
    std::vector<std::string> caught;
    app->setExceptionHandler([&](std::exception_ptr e) { caught.push_back(MessageOf(e)); });
    Thrower thrower;
    Counter counter;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    // This throw comes from a timer callback, not an event handler; the expected list puts its
    // message after "boom", the event posted before the loop started.
    QTimer::singleShot(0, [] { throw std::logic_error("from a timer"); });
    QTimer::singleShot(20, app, &QCoreApplication::quit);
    app->exec();
    app->setExceptionHandler(nullptr);
    EXPECT_EQ(caught, (std::vector<std::string>{"boom", "from a timer"}));
    EXPECT_EQ(counter.seen, 1);
}

TEST(ApplicationTest, AFailingExceptionHandlerDoesNotEndTheProgram) {
    Application* app = Application::instance();
    int handled = 0;
    // The handler itself throws every time, so the loop must also absorb this second exception,
    // keep delivering the queued events and still return 0 from exec.
    app->setExceptionHandler([&](std::exception_ptr) {
        ++handled;
        throw std::runtime_error("handler broke");
    });
    Thrower thrower;
    Counter counter;
    // The loop handles the two exceptions, then still delivers the event after them.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    QTimer::singleShot(20, app, &QCoreApplication::quit);
    const int exitCode = app->exec();
    app->setExceptionHandler(nullptr);
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(counter.seen, 1);
    EXPECT_EQ(exitCode, 0);
}

TEST(ApplicationTest, TooltipShowsTheShortHintThroughTheHintHook) {
    Application* app = Application::instance();
    struct Case {
        QString hint, shortHint;
    };
    const Case cases[] = {
        {" /tmp/a |", " /tmp/a "},
        {" close application |", " close application "},
        {" /srv/a|b/c |", " /srv/a|b/c "},  // a path may hold bars: the last one ends the short hint
        {"short|long", "short"},
        {"no bar", "no bar"},
        {"|", ""},
        {"", ""},
    };
    // ShortHint keeps everything before the last bar, keeps text without a bar whole, and gives an
    // empty string for both "|" and "".
    for (const Case& c : cases) EXPECT_EQ(Application::ShortHint(c.hint), c.shortHint) << c.hint.toStdString();
    QLineEdit edit;
    edit.setToolTip(" /home/ann/long/path |");
    QString shown;
    // The hook receives the short hint in hint.text; setting show to false keeps the tooltip from
    // appearing, so nothing stays on screen after the test.
    app->setHintHandler([&](HintInfo& hint) {
        shown = hint.text;
        hint.show = false;
    });
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), edit.mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(&edit, &help);
    app->setHintHandler(nullptr);
    EXPECT_EQ(shown, " /home/ann/long/path ");
}

TEST(ApplicationTest, HintsAreShownAsPlainText) {
    QLineEdit edit;
    edit.setToolTip(" /srv/<b>bold</b>/&lt;x |");
    edit.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), edit.mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(&edit, &help);
    ASSERT_TRUE(QToolTip::isVisible());
    QTextDocument shown;
    // The tooltip text is parsed as HTML, so a plain text equal to the raw markup proves the tags
    // and the entity were escaped rather than rendered; the trailing bar is gone as well.
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral(" /srv/<b>bold</b>/&lt;x "));
    QToolTip::hideText();
}

}  // namespace
}  // namespace quorvex
