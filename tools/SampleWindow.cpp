// A sample window built on the window foundation: caption, system menu,
// hover buttons and a shadowed label. `--screenshot FILE` saves a picture of
// the screen once the window is up, then quits.
#include "app/KavoType.h"
#include "common/KavoUnit.h"
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/ShadowLabel.h"
#include "presentation/KavoBitBtn.h"
#include "presentation/KavoRxLabel.h"

#include <QGridLayout>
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
};

}  // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    KavoType shared(QCoreApplication::applicationFilePath());
    SampleForm form;
    const QStringList args = app.arguments();
    const int shot = args.indexOf(QStringLiteral("--screenshot"));
    if (shot > 0 && shot + 1 < args.size()) {
        const QString file = args.at(shot + 1);
        QTimer::singleShot(500, &form, [&form, file] {
            const QRect around = form.frameGeometry().adjusted(-16, -16, 16, 16);
            QGuiApplication::primaryScreen()
                ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                .scaled(around.size() * 2)
                .save(file);
            form.reject();
        });
    }
    form.show();
    form.exec();
    return 0;
}
