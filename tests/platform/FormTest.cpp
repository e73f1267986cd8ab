#include "platform/widgets/Form.h"

#include "GuiTestSupport.h"
#include "platform/application/Application.h"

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
#include <QWindow>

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

// The window's border is one pixel of the palette's dark colour all round,
// corners included, with the window's colour inside it.
TEST(FormTest, TheBorderIsOneDarkPixelAllRound) {
    RecordingForm form;
    const QImage image = form.grab().toImage();
    ASSERT_EQ(image.size(), form.size());
    const int w = image.width(), h = image.height();
    const QRgb dark = form.palette().color(QPalette::Dark).rgb();
    const QRgb window = form.palette().color(QPalette::Window).rgb();
    int off = 0;
    for (int x = 0; x < w; ++x) off += (image.pixel(x, 0) != dark) + (image.pixel(x, h - 1) != dark);
    for (int y = 0; y < h; ++y) off += (image.pixel(0, y) != dark) + (image.pixel(w - 1, y) != dark);
    EXPECT_EQ(off, 0);
    // Just inside the bottom corners: the window's colour, not more border.
    EXPECT_EQ(image.pixel(1, h - 2), window);
    EXPECT_EQ(image.pixel(w - 2, h - 2), window);
}

// The caption buttons' glyphs are drawn in black or white, whichever reads on
// the colour behind them, in the font the buttons were made with.
TEST(FormTest, CaptionGlyphsReadOnTheColourBehindThemAndKeepTheirFont) {
    struct Case {
        QColor behind;
        QColor glyph;
    };
    for (const Case& c : {Case{QColor(0, 0, 128), Qt::white}, Case{QColor(230, 230, 230), Qt::black}}) {
        RecordingForm form;
        const QFont made = form.captionBar()->closeButton()->font();
        form.setFont(QFont(QStringLiteral("Serif"), 20));
        form.captionBar()->setStartColor(c.behind);
        form.captionBar()->setEndColor(c.behind);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        const QToolButton* close = form.captionBar()->closeButton();
        EXPECT_EQ(close->font().family(), made.family());
        EXPECT_EQ(close->font().pointSizeF(), made.pointSizeF());
        EXPECT_TRUE(close->font().bold());
        const QImage caption = form.captionBar()->grab().toImage();
        // Edges are smoothed: ink counts by its lightness, near the glyph's
        // colour or near the other one.
        const int wrong = 255 - c.glyph.lightness();
        int glyphInk = 0, wrongInk = 0;
        for (int y = close->geometry().top(); y <= close->geometry().bottom(); ++y) {
            for (int x = close->geometry().left(); x <= close->geometry().right(); ++x) {
                const int lightness = caption.pixelColor(x, y).lightness();
                if (std::abs(lightness - c.glyph.lightness()) < 40) ++glyphInk;
                if (std::abs(lightness - wrong) < 20) ++wrongInk;
            }
        }
        EXPECT_GT(glyphInk, 4) << c.behind.name().toStdString();
        EXPECT_EQ(wrongInk, 0) << c.behind.name().toStdString();
    }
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

// Mouse events as the window system delivers them: to whatever lies under the pointer.
QWindow* WindowOf(Form& form) { return form.windowHandle(); }

// The cursor the pointer shows at `at`: the nearest one set on the way up from
// the control under it.
Qt::CursorShape ShownCursorAt(Form& form, QPoint at) {
    for (QWidget* w = form.childAt(at); w; w = w->parentWidget())
        if (w->testAttribute(Qt::WA_SetCursor)) return w->cursor().shape();
    return form.testAttribute(Qt::WA_SetCursor) ? form.cursor().shape() : Qt::ArrowCursor;
}

TEST(FormTest, SizeableWindowResizesFromItsEdgesAndGrip) {
    RecordingForm form(Form::Border::Sizeable);
    form.move(50, 50);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QSize before = form.size();
    const QPoint rightEdge(form.width() - 2, form.height() / 2);
    QTest::mousePress(WindowOf(form), Qt::LeftButton, {}, rightEdge);
    QTest::mouseMove(WindowOf(form), rightEdge + QPoint(40, 0));
    QTest::mouseRelease(WindowOf(form), Qt::LeftButton, {}, rightEdge + QPoint(40, 0));
    EXPECT_EQ(form.size(), before + QSize(40, 0));
    EXPECT_EQ(form.moveEnds, 1);

    QSizeGrip* grip = form.findChild<QSizeGrip*>();
    ASSERT_NE(grip, nullptr);
    test::SendMouse(grip, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::NoButton);
    EXPECT_EQ(form.moveEnds, 2);

    RecordingForm fixed;
    fixed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixed));
    const QSize fixedSize = fixed.size();
    QTest::mousePress(WindowOf(fixed), Qt::LeftButton, {}, QPoint(fixed.width() - 1, 40));
    QTest::mouseMove(WindowOf(fixed), QPoint(fixed.width() + 40, 40));
    QTest::mouseRelease(WindowOf(fixed), Qt::LeftButton, {}, QPoint(fixed.width() + 40, 40));
    EXPECT_EQ(fixed.size(), fixedSize);
}

// The border shows the resize cursors; the window's own cursor (the arrow of
// the program's set, or its wait cursor while it works) is the one shown
// again inside, also when it changed while the pointer was on the border.
TEST(FormTest, AfterTheResizeBorderTheWindowsOwnCursorShowsAgain) {
    RecordingForm form(Form::Border::Sizeable);
    form.setCursor(Qt::UpArrowCursor);  // the window's own cursor
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QPoint inside(form.width() / 2, form.height() - 20);
    const struct {
        QPoint at;
        Qt::CursorShape shown;
    } border[] = {
        {{form.width() - 2, form.height() / 2}, Qt::SizeHorCursor},
        {{1, form.height() / 2}, Qt::SizeHorCursor},
        {{form.width() / 2, 1}, Qt::SizeVerCursor},
        {{form.width() / 2, form.height() - 2}, Qt::SizeVerCursor},
        {{1, 1}, Qt::SizeFDiagCursor},
        {{form.width() - 2, 1}, Qt::SizeBDiagCursor},
    };
    for (const auto& b : border) {
        QTest::mouseMove(WindowOf(form), b.at);
        EXPECT_EQ(ShownCursorAt(form, b.at), b.shown) << b.at.x() << "," << b.at.y();
        QTest::mouseMove(WindowOf(form), inside);
        EXPECT_EQ(ShownCursorAt(form, inside), Qt::UpArrowCursor) << b.at.x() << "," << b.at.y();
    }
    QTest::mouseMove(WindowOf(form), border[0].at);
    form.setCursor(Qt::WaitCursor);  // the window starts to work meanwhile
    QTest::mouseMove(WindowOf(form), inside);
    EXPECT_EQ(ShownCursorAt(form, inside), Qt::WaitCursor);
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
}

// The non-client area is everything but the client: the caption's gradient,
// its system-menu button (the window's icon) and the border.
TEST(FormTest, ADoubleClickAnywhereOutsideTheClientAreaReachesTheWindowOnce) {
    for (const Form::Border kind : {Form::Border::Fixed, Form::Border::Sizeable}) {
        SCOPED_TRACE(kind == Form::Border::Fixed ? "fixed" : "sizeable");
        RecordingForm form(kind);
        form.move(100, 100);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        const QPoint border[] = {
            {0, form.height() / 2}, {form.width() - 1, form.height() / 2}, {form.width() / 2, form.height() - 1}};
        const QRect before = form.geometry();
        for (const QPoint at : border) QTest::mouseDClick(WindowOf(form), Qt::LeftButton, {}, at);
        EXPECT_EQ(form.doubleClicks, 3);
        EXPECT_EQ(form.geometry(), before);  // nothing else: no resize

        // Inside the client area a double click is the control's own.
        QTest::mouseDClick(WindowOf(form), Qt::LeftButton, {}, form.client()->geometry().center());
        EXPECT_EQ(form.doubleClicks, 3);

        // The first click on the icon opens the system menu; the second closes
        // it again and is the double click. A click elsewhere only closes it.
        QToolButton* icon = form.captionBar()->systemMenuButton();
        const QPoint onIcon = icon->mapTo(&form, icon->rect().center());
        for (const bool second : {true, false}) {
            bool menuWasUp = false;
            QTimer::singleShot(0, &form, [&] {
                menuWasUp = qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
                const QPoint elsewhere(form.width() - 60, form.captionBar()->geometry().center().y());
                const QPoint at = second ? onIcon : elsewhere;
                QTest::mousePress(WindowOf(form), Qt::LeftButton, {}, at);
                QTest::mouseRelease(WindowOf(form), Qt::LeftButton, {}, at);
            });
            QTest::mouseClick(WindowOf(form), Qt::LeftButton, {}, onIcon);
            EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000));
            EXPECT_TRUE(menuWasUp) << (second ? "on the icon" : "elsewhere");
            EXPECT_EQ(form.doubleClicks, 4) << (second ? "on the icon" : "elsewhere");
        }
        EXPECT_TRUE(form.commands.empty());
        EXPECT_TRUE(form.isVisible());
    }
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
    const QString result = ShowModal(
        std::move(form), [](Probe& f, int code) { return code == QDialog::Accepted ? f.edit->text() : QString(); });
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
