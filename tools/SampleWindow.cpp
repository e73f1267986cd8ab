// A sample window built on the window foundation: caption, system menu,
// hover buttons and a shadowed label. F1, a double click on its caption and
// its system menu's "&About..." open the About window.
//   --screenshot FILE   saves a picture of the screen once the window is up, then quits
//   --about-shots DIR   opens the About window and saves the screen every 100 ms
//                       while it comes, rests and leaves, then quits
//   --about-path N      makes the About window take entry path N (0-9)
#include "ToolShots.h"
#include "state/KavoType.h"
#include "common/KavoUnit.h"
#include "platform/application/Application.h"
#include "platform/widgets/Form.h"
#include "platform/widgets/ShadowLabel.h"
#include "presentation/KavoAbout.h"
#include "presentation/KavoBitBtn.h"
#include "presentation/KavoCursor.h"
#include "presentation/KavoRxLabel.h"

#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

using namespace quorvex;

namespace {

class SampleForm : public Form {
public:
    SampleForm() {
        setCaption(QStringLiteral("Quorvex \u2014 sample window"));
        setHelpButton(true);
        TrimSystemMenu(*this, false);
        auto* grid = new QGridLayout(client());
        grid->setContentsMargins(12, 12, 12, 12);
        grid->addWidget(new QLabel(QStringLiteral("Unit name:")), 0, 0);
        auto* unit = new QLineEdit(QStringLiteral("Logo"));
        new IdentifierKeyFilter(unit);
        grid->addWidget(unit, 0, 1, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Source file:")), 1, 0);
        auto* source = new QLineEdit;
        source->setMinimumWidth(240);
        grid->addWidget(source, 1, 1, 1, 2);
        ShowPathInEdit(source, QStringLiteral("/home/ann/pictures/a-rather-long-folder-name/logo.bmp"));
        auto* link = new TKavoRxLabel(QStringLiteral("Shadowed link label"));
        ApplyLayout(*link, layouts::AboutHomePage);
        link->setShadowSize(1);
        grid->addWidget(link, 2, 0, 1, 2);
        auto* shadowed = new ShadowLabel(QStringLiteral("Shadow"));
        QFont big = shadowed->font();
        big.setPointSize(big.pointSize() + 4);
        big.setBold(true);
        shadowed->setFont(big);
        shadowed->setFontColor(colors::Teal);
        shadowed->setShadowColor(Qt::darkGray);
        shadowed->setShadowSize(2);
        grid->addWidget(shadowed, 2, 2);
        auto* go = new TKavoBitBtn(QStringLiteral("GO"));
        ApplyLayout(*go, layouts::MainGo);
        auto* exit = new TKavoBitBtn(QStringLiteral("Exit"));
        ApplyLayout(*exit, layouts::MainExit);
        grid->addWidget(go, 3, 1);
        grid->addWidget(exit, 3, 2);
        connect(exit, &QPushButton::clicked, this, &QDialog::reject);
        adjustSize();
        const QPoint at = CentreInWorkArea(width(), height(), 0, 0);
        move(at);
    }

protected:
    void moveEnded() override {
        const QPoint p = ClampToWorkArea(x(), y(), width(), height());
        move(p);
    }
    void nonClientDoubleClick() override { CallAboutProc(); }
    bool previewKey(QKeyEvent* event) override {
        if (event->key() != Qt::Key_F1) return false;
        CallAboutProc();
        return true;
    }

private:
    static void CallAboutProc() {
        if (KavoType* shared = KavoType::Instance(); shared && shared->AboutProc) shared->AboutProc();
    }
};

// Opens the About window and saves the screen every 100 ms until it has
// come, rested for a second and left again.
void ShootAboutWindow(SampleForm& form, const QString& dir) {
    QDir().mkpath(dir);
    auto* timer = new QTimer(&form);
    auto count = std::make_shared<int>(0);
    auto restingSince = std::make_shared<int>(-1);
    auto seen = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, &form, [timer, count, restingSince, seen, dir, &form] {
        auto* about = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
        *seen = *seen || about;
        if (!about && *seen) {
            timer->stop();
            form.reject();
            return;
        }
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QStringLiteral("%1/about-%2.png").arg(dir).arg(++*count, 3, 10, QLatin1Char('0')));
        if (!about) return;
        const bool atRest = about->pos() == QPoint(KavoAbout::TargetLeft, KavoAbout::TargetTop) &&
                            about->clientHeight() == KavoAbout::SavedClientHeight;
        if (atRest && *restingSince < 0) *restingSince = *count;
        // Posted: the shots go on while the window leaves.
        if (*restingSince >= 0 && *count - *restingSince == 10)
            QCoreApplication::postEvent(about, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    timer->start(100);
    QTimer::singleShot(200, &form, [] { KavoType::Instance()->AboutProc(); });
}

}  // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    KavoType shared(QCoreApplication::applicationFilePath());
    shared.ProgramTitle = QStringLiteral("Quorvex");
    DetectWindowsVersion(shared);
    KavoCursor cursors;
    shared.AboutProc = [] { ShowAboutWindow(QStringLiteral("3.0"), QStringLiteral("2001-2009")); };
    // The About item of every system menu is answered once, here.
    app.setMessageHandler([&shared](QObject*, const SystemCommandEvent& command) {
        if (command.commandId() != AboutCommandId) return false;
        if (shared.AboutProc) shared.AboutProc();
        return true;
    });
    SampleForm form;
    const QStringList args = app.arguments();
    const int path = args.indexOf(QStringLiteral("--about-path"));
    if (path > 0 && path + 1 < args.size()) {
        const int variant = args.at(path + 1).toInt();
        KavoAbout::CurrentTiming().seconds = [variant] { return variant; };
    }
    const int aboutShots = args.indexOf(QStringLiteral("--about-shots"));
    if (aboutShots > 0 && aboutShots + 1 < args.size()) ShootAboutWindow(form, args.at(aboutShots + 1));
    const int shot = args.indexOf(QStringLiteral("--screenshot"));
    if (shot > 0 && shot + 1 < args.size()) {
        const QString file = args.at(shot + 1);
        QTimer::singleShot(500, &form, [&form, file] {
            tools::SaveShotAround(form, 16, file);
            form.reject();
        });
    }
    form.show();
    form.exec();
    return 0;
}
