/*
 * Waits for modal windows. Each WhenModalWindowUp call makes a ModalWatch that polls the active
 * modal widget every 5 ms from whatever event loop is running, the modal window's own included. A
 * watch ends in one of three ways: by acting on the matching window, by failing at its deadline,
 * or by being failed and deleted by the test-end listener. The watches and the listener share a
 * static set of all live watches. Record copies what a message box showed, and AnswerNextBoxWith
 * uses it to answer a box.
 */
#include "ModalWindows.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <set>

namespace quorvex::test {
namespace {

// One window waited for: polled from the event loops that run meanwhile,
// the modal window's own among them.
class ModalWatch : public QObject {
public:
    ModalWatch(QString what, std::function<bool(QWidget&)> matches, std::function<void(QWidget&)> act,
               std::chrono::milliseconds deadline)
        : what_(std::move(what)), matches_(std::move(matches)), act_(std::move(act)), deadline_(deadline) {
        // Registered so that the test-end listener can find it; the destructor and finish take it
        // out again.
        Pending().insert(this);
        clock_.start();
        connect(&poll_, &QTimer::timeout, this, &ModalWatch::look);
        poll_.start(5);
    }
    ~ModalWatch() override { Pending().erase(this); }

    static std::set<ModalWatch*>& Pending() {
        static std::set<ModalWatch*> watches;
        return watches;
    }
    const QString& what() const { return what_; }

private:
    void look() {
        QWidget* window = QApplication::activeModalWidget();
        if (window && matches_(*window)) {
            // Deleted later, maybe while `act` runs a modal loop of its own: the call owns what it needs.
            const std::function<void(QWidget&)> act = std::move(act_);
            // The watch is finished before act runs, so it cannot fire again from a nested loop
            // that act starts.
            finish();
            act(*window);
            return;
        }
        // The deadline is only checked when no matching window is up.
        if (clock_.elapsed() < deadline_.count()) return;
        finish();
        if (!window) {
            ADD_FAILURE() << "no " << what_.toStdString() << " came up within " << deadline_.count()
                          << " ms; no modal window was up";
            return;
        }
        ADD_FAILURE() << "no " << what_.toStdString() << " came up within " << deadline_.count() << " ms; a "
                      << window->metaObject()->className() << " titled \"" << window->windowTitle().toStdString()
                      << "\" was up instead, and is closed now";
        // A dialog is rejected, so its exec() returns Rejected; any other window is just closed.
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }
    void finish() {
        poll_.stop();
        Pending().erase(this);
        // The object is deleted once control returns to an event loop, not inside its own timer
        // slot.
        deleteLater();
    }

    QString what_;
    std::function<bool(QWidget&)> matches_;
    std::function<void(QWidget&)> act_;
    std::chrono::milliseconds deadline_;
    QElapsedTimer clock_;
    QTimer poll_;
};

// Fails the test that waited for a window that never came, before the
// test's result is printed; the watch would otherwise answer a later test's window.
class UnansweredModalCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        // Copied because deleting a watch erases it from the set being walked.
        const std::set<ModalWatch*> left = ModalWatch::Pending();
        for (ModalWatch* watch : left) {
            ADD_FAILURE() << "no " << watch->what().toStdString() << " came up before the test ended";
            delete watch;
        }
    }
};

}  // namespace

void WhenModalWindowUp(QString what, std::function<bool(QWidget&)> matches, std::function<void(QWidget&)> act,
                       std::chrono::milliseconds deadline) {
    // The listener is appended once, on the first call; googletest owns it from then on.
    static const bool checked = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new UnansweredModalCheck);
        return true;
    }();
    (void)checked;
    // The watch owns itself and no pointer to it is kept here.
    new ModalWatch(std::move(what), std::move(matches), std::move(act), deadline);
}

SeenBox Record(const QMessageBox& box) {
    SeenBox seen;
    seen.title = box.windowTitle();
    seen.text = box.text();
    seen.icon = box.icon();
    seen.buttons = box.standardButtons();
    // Maps the default push button back to its standard-button value; NoButton when there is none.
    seen.defaultButton = box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::NoButton;
    // Takes the label whose text equals the box's text; if several match, the last one found wins.
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text() != box.text()) continue;
        seen.textFormat = label->textFormat();
        seen.textSize = label->sizeHint();
        seen.textFont = label->font();
    }
    return seen;
}

std::shared_ptr<SeenBox> AnswerNextBoxWith(QMessageBox::StandardButton click) {
    auto seen = std::make_shared<SeenBox>();
    // The record is shared with the callback, so the caller can read it after the box has closed.
    AnswerNextBox([seen, click](QMessageBox& box) {
        *seen = Record(box);
        box.button(click)->click();
    });
    return seen;
}

}  // namespace quorvex::test
