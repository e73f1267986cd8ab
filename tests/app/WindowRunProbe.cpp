// The window program as `quorvex` runs it, with a user at the keys: the unit
// name typed, the source and the target dropped on the window, GO clicked,
// every question answered. Once the run has written part of the unit it says
// so on a file descriptor, for a test to kill it there.
//
// quorvex-window-run-probe SOURCE TARGET-FOLDER UNIT-NAME yes|no FD
//   yes|no answers the question of the form: yes the resource form, no the
//   array; an overwrite question is answered Yes; "busy" goes to FD once the
//   gauge has moved.
#include "WindowTestSupport.h"
#include "app/QuorvexStartup.h"
#include "app/uQuorvex.h"
#include "platform/application/Application.h"
#include "state/KavoType.h"
#include "presentation/KavoBitBtn.h"

#include <QLineEdit>
#include <QAbstractButton>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    using namespace quorvex;
    if (argc != 6) {
        std::fputs("usage: quorvex-window-run-probe SOURCE TARGET-FOLDER UNIT-NAME yes|no FD\n", stderr);
        return 64;
    }
    const std::string source = argv[1], target = argv[2], unit = argv[3];
    const bool resource = std::string(argv[4]) == "yes";
    const int report = std::atoi(argv[5]);
    if (const std::string refusal = PrepareProcess(); !refusal.empty()) {
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return ExitCannotStart;
    }
    Application app(argc, argv);
    // Never left running: a test that is gone would not kill it.
    QTimer::singleShot(60000, [] { ::_exit(3); });
    return RunQuorvex(app, [&](KavoType& shared) -> QWidget* {
        auto* form = static_cast<TfrmQuorvex*>(CreateMainWindow(shared));
        form->setFadeDuration(0);
        test::EveryModal<QMessageBox>* answers = new test::EveryModal<QMessageBox>([resource](QMessageBox& box) {
            if (box.text().endsWith(QStringLiteral("File exist. Overwrite?")))
                return box.button(QMessageBox::Yes)->click();
            const QString answer = resource ? QStringLiteral("Resource") : QStringLiteral("Array");
            for (QAbstractButton* button : box.buttons())
                if (button->text() == answer) return button->click();
        });
        QObject::connect(form, &QObject::destroyed, [answers] { delete answers; });
        auto* watch = new QTimer(form);
        QObject::connect(watch, &QTimer::timeout, [watch, form, &shared, report] {
            if (!shared.Conversion.Busy || form->Gauge->value() == 0) return;
            watch->stop();
            if (::write(report, "busy\n", 5) != 5) ::_exit(4);
        });
        watch->start(5);
        QTimer::singleShot(0, form, [form, source, target, unit] {
            QTest::keyClicks(form->edUnit, QString::fromStdString(unit));
            if (!test::DropOn(form, source) || !test::DropOn(form, target)) ::_exit(5);
            QTest::mouseClick(form->btnGo, Qt::LeftButton);
        });
        return form;
    });
}
