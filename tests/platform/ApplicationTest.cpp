#include "platform/Application.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLineEdit>
#include <QTimer>

#include <stdexcept>

namespace quorvex {
namespace {

class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("boom");
        return QObject::event(e);
    }
};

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
    QTimer::singleShot(0, [] { throw std::logic_error("from a timer"); });
    QTimer::singleShot(20, app, &QCoreApplication::quit);
    app->exec();
    app->setExceptionHandler(nullptr);
    EXPECT_EQ(caught, (std::vector<std::string>{"boom", "from a timer"}));
    EXPECT_EQ(counter.seen, 1);
}

TEST(ApplicationTest, AFailingExceptionHandlerDoesNotEndTheProgram) {
    Application* app = Application::instance();
    app->setExceptionHandler([](std::exception_ptr) { throw std::runtime_error("handler broke"); });
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&thrower);
    app->setExceptionHandler(nullptr);
    SUCCEED() << "still running";
}

TEST(ApplicationTest, TooltipShowsTheShortHintThroughTheHintHook) {
    Application* app = Application::instance();
    EXPECT_EQ(Application::ShortHint(" /tmp/a |"), " /tmp/a ");
    EXPECT_EQ(Application::ShortHint("no bar"), "no bar");
    QLineEdit edit;
    edit.setToolTip(" /home/ann/long/path |");
    QString shown;
    app->setHintHandler([&](HintInfo& hint) {
        shown = hint.text;
        hint.show = false;
    });
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), edit.mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(&edit, &help);
    app->setHintHandler(nullptr);
    EXPECT_EQ(shown, " /home/ann/long/path ");
}

}  // namespace
}  // namespace quorvex
