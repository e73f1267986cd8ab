// A folder tree to pick from, an isolated settings store and the program's
// shared state, and ways to drive the directory dialog: shown on its own, or
// through its modal show function.
#pragma once

#include "SettingsTestSupport.h"
#include "ModalWindows.h"
#include "TestFiles.h"
#include "state/KavoType.h"
#include "dirdialog/KavoSelectDirFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

namespace quorvex::test {

inline bool WorkShown(const TfrmSelectFile& dialog) { return dialog.Notebook->currentWidget() == dialog.pageWork; }

class DirDialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"Alpha/Beta/Gamma", "Case", "case", ".secret/inner"})
            std::filesystem::create_directories(tree / folder);
        for (const char* file : {"Alpha/one.pas", "Alpha/two.txt", "file.txt"}) WriteFile(tree / file, "x");
        InitializeSelectDirFiles();
    }

    QString root() const { return QString::fromStdString(tree.path()); }
    QString at(const char* relative) const { return root() + QLatin1Char('/') + QString::fromUtf8(relative); }

    // The dialog shown without a modal loop, once its folder is on show.
    std::unique_ptr<TfrmSelectFile> shown(const QString& directory, bool editable = false, bool hidden = false,
                                          const QString& filter = QString()) {
        auto dialog =
            std::make_unique<TfrmSelectFile>(directory, editable, filter, hidden, FileAttribute::Normal, 0, 0, false);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return WorkShown(*dialog); }));
        return dialog;
    }

    // Runs SelectDirectoryDialog; `act` gets the dialog once its folder is on
    // show and ends the showing. A showing still open after 20 s fails the test.
    bool run(QString& directory, bool editable, const std::function<void(TfrmSelectFile&)>& act) {
        WhenModalUp<TfrmSelectFile>(
            [act](TfrmSelectFile& dialog) {
                QTimer::singleShot(20000, &dialog, [guard = QPointer<TfrmSelectFile>(&dialog)] {
                    ADD_FAILURE() << "the dialog was left open";
                    if (guard) guard->reject();
                });
                act(dialog);
            },
            WorkShown);
        return SelectDirectoryDialog(directory, editable, QString(), false, FileAttribute::Normal, 0, 0, false);
    }

    IsolatedConfig config;
    KavoType shared{QStringLiteral("/opt/quorvex/quorvex")};
    TempDir tree;
};

}  // namespace quorvex::test
