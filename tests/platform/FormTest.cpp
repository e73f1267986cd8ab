#include "platform/Form.h"

#include "GuiTestSupport.h"
#include "platform/Application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSizeGrip>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvex {
namespace {

class RecordingForm : public Form {
public:
    explicit RecordingForm(Border border = Border::Fixed) : Form(nullptr, border) {
        setCaption("Sample");
        auto* layout = new QVBoxLayout(client());
        edit = new QLineEdit(client());
        layout->addWidget(edit);
        resize(320, 160);
    }
    QLineEdit* edit;
    int moveEnds = 0;
    int doubleClicks = 0;
    std::vector<int> commands;
    std::vector<int> previewed;

protected:
    void moveEnded() override { ++moveEnds; }
    void nonClientDoubleClick() override { ++doubleClicks; }
    bool systemCommand(int id) override {
        commands.push_back(id);
        return Form::systemCommand(id);
    }
    bool previewKey(QKeyEvent* e) override {
        previewed.push_back(e->key());
        return e->key() == Qt::Key_F1;  // consumed: the edit never sees it
    }
};

TEST(FormTest, DraggingTheCaptionMovesTheWindowAndEndsWithTheNotice) {
    RecordingForm form;
    form.move(100, 100);
    form.show();
    const QPoint before = form.pos();
    test::Drag(form.captionBar(), QPoint(60, 8), QPoint(90, 28));
    EXPECT_EQ(form.pos(), before + QPoint(30, 20));
    EXPECT_EQ(form.moveEnds, 1);

    // A click without a move is no move.
    test::SendMouse(form.captionBar(), QEvent::MouseButtonPress, QPoint(60, 8), Qt::LeftButton);
    test::SendMouse(form.captionBar(), QEvent::MouseButtonRelease, QPoint(60, 8), Qt::NoButton);
    EXPECT_EQ(form.moveEnds, 1);
}

TEST(FormTest, DoubleClickOnTheCaptionReachesTheWindow) {
    RecordingForm form;
    form.show();
    QTest::mouseDClick(form.captionBar(), Qt::LeftButton, {}, QPoint(60, 8));
    EXPECT_EQ(form.doubleClicks, 1);
}

TEST(FormTest, SystemMenuCommandsReachTheApplicationFirstThenTheWindow) {
    Application* app = Application::instance();
    RecordingForm form;
    form.systemMenu().appendSeparator();
    form.systemMenu().append("&About...", 2024);
    form.show();
    std::vector<std::pair<QObject*, int>> seen;
    app->setMessageHandler([&](QObject* receiver, const SystemCommandEvent& command) {
        seen.emplace_back(receiver, command.commandId());
        return command.commandId() == 2024;  // the application answers About itself
    });
    std::unique_ptr<QMenu> popup = form.createSystemMenuPopup();
    QStringList texts;
    for (QAction* action : popup->actions())
        if (!action->isSeparator()) texts << action->text();
    EXPECT_EQ(texts, QStringList({"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "&Close", "&About..."}));
    popup->actions().last()->trigger();
    EXPECT_TRUE(form.commands.empty());
    EXPECT_TRUE(form.isVisible());

    for (QAction* action : popup->actions())
        if (action->text() == "&Close") action->trigger();
    app->setMessageHandler(nullptr);
    EXPECT_EQ(seen, (std::vector<std::pair<QObject*, int>>{{&form, 2024}, {&form, ScClose}}));
    EXPECT_EQ(form.commands, std::vector<int>{ScClose});
    EXPECT_FALSE(form.isVisible());
}

TEST(FormTest, CaptionCloseButtonClosesThroughTheCloseCommand) {
    RecordingForm form;
    form.show();
    QTest::mouseClick(form.captionBar()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(form.commands, std::vector<int>{ScClose});
    EXPECT_FALSE(form.isVisible());
}

TEST(FormTest, KeyPreviewSeesKeysBeforeTheFocusedControlAndOnlyOnce) {
    RecordingForm form;
    form.show();
    form.edit->setFocus();
    QTest::keyClick(form.edit, Qt::Key_A);
    QTest::keyClick(form.edit, Qt::Key_F1);
    QTest::keyClick(form.edit, Qt::Key_B);
    EXPECT_EQ(form.previewed, (std::vector<int>{Qt::Key_A, Qt::Key_F1, Qt::Key_B}));
    EXPECT_EQ(form.edit->text(), "ab");
}

TEST(FormTest, SizeableWindowResizesFromItsEdgesAndGrip) {
    RecordingForm form(Form::Border::Sizeable);
    form.move(50, 50);
    form.show();
    const QSize before = form.size();
    const QPoint rightEdge(form.width() - 2, form.height() / 2);
    test::Drag(&form, rightEdge, rightEdge + QPoint(40, 0));
    EXPECT_EQ(form.size(), before + QSize(40, 0));
    EXPECT_EQ(form.moveEnds, 1);

    QSizeGrip* grip = form.findChild<QSizeGrip*>();
    ASSERT_NE(grip, nullptr);
    test::SendMouse(grip, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::NoButton);
    EXPECT_EQ(form.moveEnds, 2);

    RecordingForm fixed;
    fixed.show();
    const QSize fixedSize = fixed.size();
    test::Drag(&fixed, QPoint(fixed.width() - 1, 40), QPoint(fixed.width() + 40, 40));
    EXPECT_EQ(fixed.size(), fixedSize);
}

TEST(FormTest, ShowModalCopiesTheResultAndFreesTheWindowOnEveryWayOut) {
    struct Probe : RecordingForm {
        explicit Probe(bool* freed) : freed_(freed) {}
        ~Probe() override { *freed_ = true; }
        bool* freed_;
    };
    bool freed = false;
    auto form = std::make_unique<Probe>(&freed);
    form->edit->setText("chosen");
    Probe* raw = form.get();
    QTimer::singleShot(0, raw, [raw] { raw->done(QDialog::Accepted); });
    const QString result = ShowModal(std::move(form), [](Probe& f, int code) {
        return code == QDialog::Accepted ? f.edit->text() : QString();
    });
    EXPECT_EQ(result, "chosen");
    EXPECT_TRUE(freed);

    freed = false;
    form = std::make_unique<Probe>(&freed);
    raw = form.get();
    QTimer::singleShot(0, raw, [raw] { raw->done(QDialog::Rejected); });
    EXPECT_THROW(ShowModal(std::move(form), [](Probe&, int) -> int { throw std::runtime_error("copy failed"); }),
                 std::runtime_error);
    EXPECT_TRUE(freed);
}

}  // namespace
}  // namespace quorvex
