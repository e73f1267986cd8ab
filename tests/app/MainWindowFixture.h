// The main window under test: a fresh window per test, and the ways a user
// fills it, runs GO and finds it afterwards.
#pragma once

#include "SettingsTestSupport.h"
#include "TestFiles.h"
#include "WindowTestSupport.h"
#include "state/KavoType.h"
#include "app/uQuorvex.h"
#include "dirdialog/KavoSelectDirFiles.h"
#include "presentation/KavoBitBtn.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <string>

namespace quorvex::test {

// Runs `act` at the first moment the event loop turns, which during a
// conversion run is the run's first pass through the events.
inline void AtTheNextTurn(std::function<void()> act) { QTimer::singleShot(0, qApp, std::move(act)); }

// Runs `act` on the directory dialog once its folders are on show; a dialog
// still open after 20 s fails the test.
inline void WhenDirectoryDialogShows(std::function<void(TfrmSelectFile&)> act) {
    WhenModalUp<TfrmSelectFile>(
        [act](TfrmSelectFile& dialog) {
            QTimer::singleShot(20000, &dialog, [guard = QPointer<TfrmSelectFile>(&dialog)] {
                ADD_FAILURE() << "the directory dialog was left open";
                if (guard) guard->reject();
            });
            act(dialog);
        },
        [](TfrmSelectFile& dialog) { return dialog.Notebook->currentWidget() == dialog.pageWork; });
}

// The three inputs filled the way a user fills them.
inline void Fill(TfrmQuorvex* form, const std::string& unit, const std::string& source, const std::string& target) {
    QTest::keyClicks(form->edUnit, QString::fromStdString(unit));
    ASSERT_TRUE(DropOn(form, source));
    ASSERT_TRUE(DropOn(form, target));
    ASSERT_TRUE(form->btnGo->isVisible());
}

// GO, with `during` run at the run's first pass through the events.
inline void Go(TfrmQuorvex* form, std::function<void()> during = {}) {
    if (during) AtTheNextTurn(std::move(during));
    QTest::mouseClick(form->btnGo, Qt::LeftButton);
}

// How the window looks once a run has begun and ended, however it ended.
inline void ExpectIdleAfterARun(TfrmQuorvex* form, const KavoType& shared, const std::string& target) {
    EXPECT_EQ(form->edUnit->text(), "");
    EXPECT_EQ(form->edSource->text(), "");
    EXPECT_EQ(form->edTarget->text(), QString::fromStdString(target + "/"));
    EXPECT_FALSE(form->pnlTotal->isVisibleTo(form));
    EXPECT_FALSE(form->btnGo->isVisibleTo(form));
    EXPECT_EQ(form->Notebook->currentIndex(), 0);
    EXPECT_TRUE(form->edUnit->isEnabled());
    EXPECT_TRUE(form->btnSource->isEnabled());
    EXPECT_EQ(form->focusWidget(), form->edUnit);
    EXPECT_FALSE(shared.Conversion.Busy);
}

class MainWindowTest : public ::testing::Test {
public:
    MainWindowTest() : form(new TfrmQuorvex(shared)) {
        shared.ProgramTitle = QStringLiteral("Quorvex");
        form->setFadeDuration(0);
    }
    ~MainWindowTest() override { delete form.data(); }

    void Show() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }

    // A key as the user presses it: it goes to whatever has the focus.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = form->focusWidget();
        QTest::keyClick(focus ? focus : form.data(), key, modifiers);
    }

    bool Drop(const QList<QUrl>& urls) { return DropOn(form, urls); }
    bool Drop(const std::string& path) { return DropOn(form, path); }
    void Prepare(const std::string& unit, const std::string& source) { Fill(form, unit, source, dir.path()); }
    void Go(std::function<void()> during = {}) { test::Go(form, std::move(during)); }
    void ExpectIdleAfterARun() { test::ExpectIdleAfterARun(form, shared, dir.path()); }

    IsolatedConfig config;  // the directory dialog keeps its geometry there
    KavoType shared{QCoreApplication::applicationFilePath()};
    DistinctCursors cursors;
    TempDir dir;
    QPointer<TfrmQuorvex> form;
};

}  // namespace quorvex::test
