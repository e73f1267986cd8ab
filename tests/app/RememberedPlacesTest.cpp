// What the main window remembers from one start to the next, and the open
// dialog's filters and size.
#include "app/RememberedPlaces.h"

#include "MainWindowFixture.h"
#include "platform/system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTreeView>

#include <filesystem>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using test::MainWindowTest;

// The program started anew: a fresh conversion state and a fresh window,
// with only the settings store left of the last run.
void Restart(test::MainWindowTest& t) {
    delete t.form.data();
    t.shared.Conversion = ConversionState{};
    t.form = new TfrmQuorvex(t.shared);
    t.form->setFadeDuration(0);
    t.Show();
}

// Where the open dialog starts, and its size; it is cancelled.
struct OpenDialogStart {
    QStringList selected;
    QSize size;
};
OpenDialogStart OpenTheDialog(TfrmQuorvex* form, QSize resizeTo = {}) {
    OpenDialogStart seen;
    test::WhenModalUp<QFileDialog>([&](QFileDialog& dialog) {
        seen.selected = dialog.selectedFiles();
        seen.size = dialog.size();
        if (resizeTo.isValid()) dialog.resize(resizeTo);
        dialog.reject();
    });
    QTest::mouseClick(form->btnSource, Qt::LeftButton);
    return seen;
}

// The folder the directory dialog starts at; it is closed.
QString DirectoryDialogStart(TfrmQuorvex* form) {
    QString start;
    test::WhenDirectoryDialogShows([&](TfrmSelectFile& dialog) {
        start = dialog.edPath->text();
        dialog.btnClose->click();
    });
    QTest::mouseClick(form->btnTarget, Qt::LeftButton);
    return start;
}

TEST_F(MainWindowTest, TheLastSourceAndTargetSurviveARestartWhileTheTargetEditStaysEmpty) {
    Show();
    const std::string source = dir / "icon.ico";
    test::WriteFile(source, "icon");
    fs::create_directory(dir / "units");
    ASSERT_TRUE(Drop(source));
    ASSERT_TRUE(Drop(dir / "units"));

    Restart(*this);
    EXPECT_EQ(form->edSource->text(), "");
    EXPECT_EQ(form->edTarget->text(), "");  // the idle state: GO still needs all three
    EXPECT_EQ(shared.Conversion.TargetDir, "");
    QTest::keyClicks(form->edUnit, "Icon");
    EXPECT_FALSE(form->btnGo->isVisible());
    EXPECT_EQ(OpenTheDialog(form).selected, QStringList{QString::fromStdString(source)});
    EXPECT_EQ(DirectoryDialogStart(form), QString::fromStdString(dir / "units/"));
    EXPECT_EQ(form->edTarget->text(), "");  // closed without a choice
    EXPECT_FALSE(form->btnGo->isVisible());

    // A folder that is gone since leaves the dialog its own start, the home folder.
    fs::remove(dir / "units");
    Restart(*this);
    EXPECT_NE(DirectoryDialogStart(form), QString::fromStdString(dir / "units/"));
}

// A store whose values are not what the window wrote counts as empty.
TEST_F(MainWindowTest, RememberedValuesOfAnotherTypeCountAsNothingRemembered) {
    auto key = SettingsKey::Open(QString::fromLatin1(RememberedPlacesKeyPath), SettingsKey::Access::Write, true);
    ASSERT_TRUE(key);
    key->writeNumber("Last source", 7);
    key->writeString("Last target", "/tmp");
    key->writeString("Open dialog width", "wide");
    const RememberedPlaces places = ReadRememberedPlaces();
    EXPECT_EQ(places.source, "");
    EXPECT_EQ(places.target, "");
    EXPECT_FALSE(places.openDialogSize.isValid());
    Show();
    EXPECT_TRUE(OpenTheDialog(form).size.width() >= 720);
}

// The filters name their patterns; graphics are found whatever the case of
// their extension, and nothing else is.
TEST_F(MainWindowTest, TheOpenDialogsFiltersShowTheirPatternsAndFindAPng) {
    for (const char* name : {"logo.png", "SHOT.PNG", "notes.txt", "tool.exe", "libx.so.6"})
        test::WriteFile(dir / name, "x");
    Show();
    ASSERT_TRUE(Drop(dir / "notes.txt"));  // the dialog opens in this folder
    QStringList shown;
    QString preselected, graphics, applications;
    test::WhenModalUp<QFileDialog>([&](QFileDialog& dialog) {
        auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
        for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
        preselected = types->currentText();
        auto* model = dialog.findChild<QFileSystemModel*>();
        // The files the filter lets the user choose (others are hidden or shown
        // greyed), once the model has caught up with the filter.
        const auto choosable = [&](int filter, const QString& expected) {
            dialog.selectNameFilter(types->itemText(filter));
            QString names;
            // The comparison below reports a miss.
            (void)QTest::qWaitFor(
                [&] {
                    const QModelIndex folder = model->index(QString::fromStdString(dir.path()));
                    QStringList found;
                    for (int row = 0; row < model->rowCount(folder); ++row) {
                        const QModelIndex file = model->index(row, 0, folder);
                        if (model->flags(file) & Qt::ItemIsEnabled) found << file.data().toString();
                    }
                    found.sort();
                    names = found.join(' ');
                    return names == expected;
                },
                5000);
            return names;
        };
        graphics = choosable(1, "SHOT.PNG logo.png");
        applications = choosable(0, "libx.so.6 tool.exe");
        dialog.reject();
    });
    QTest::mouseClick(form->btnSource, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList({"all Application files (*.exe *.dll *.so *.so.* *.AppImage)",
                                  "all Graphics files (*.png *.jpg *.jpeg *.gif *.bmp *.ico *.cur *.ani *.svg *.webp "
                                  "*.tif *.tiff *.xpm)",
                                  "All files (*)"}))
        << shown.join('|').toStdString();
    EXPECT_EQ(preselected, "All files (*)");
    EXPECT_EQ(graphics, "SHOT.PNG logo.png");
    EXPECT_EQ(applications, "libx.so.6 tool.exe");
}

// Large enough for its columns the first time; then as the user left it,
// also after a restart, but never beyond the screen.
TEST_F(MainWindowTest, TheOpenDialogOpensAtLeast720By480OrAsLargeAsItWasLastTime) {
    Show();
    const QSize first = OpenTheDialog(form, QSize(800, 600)).size;
    EXPECT_GE(first.width(), 720);
    EXPECT_GE(first.height(), 480);
    EXPECT_EQ(OpenTheDialog(form).size, QSize(800, 600));
    Restart(*this);
    EXPECT_EQ(OpenTheDialog(form, QSize(650, 420)).size, QSize(800, 600));
    Restart(*this);
    EXPECT_EQ(OpenTheDialog(form).size, QSize(650, 420));

    EXPECT_EQ(OpenDialogSize({}, QSize(300, 200), QSize(1280, 800)), QSize(720, 480));
    EXPECT_EQ(OpenDialogSize(QSize(5000, 300), QSize(300, 200), QSize(1280, 800)), QSize(1280, 300));
    EXPECT_EQ(OpenDialogSize(QSize(100, 100), QSize(300, 200), QSize(1280, 800)), QSize(300, 200));
}

}  // namespace
}  // namespace quorvex
