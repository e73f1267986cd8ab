// The main window's conversion against quorvex-cli's, in one run: the window
// is driven offscreen (unit name, source and target dropped on it, GO) on a
// 64 MiB random file, and quorvex-cli converts the same file in turns with it.
//
//   quorvex-window-bench QUORVEX_CLI [RUNS]
//
// Prints the median times and their ratio, the longest gap between two turns
// of the event loop while the window converts, and the peak resident size of
// this process, which is the whole window program.
// Targets: at most 1.3 times quorvex-cli's time, gaps of at most 50 ms,
// peak resident size under 80 MiB. Exit status 1 when one is missed.
#include "state/KavoType.h"
#include "app/uQuorvex.h"
#include "platform/application/Application.h"
#include "presentation/KavoBitBtn.h"
#include "presentation/KavoCursor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace quorvex;

namespace {

constexpr qint64 kSourceBytes = 64LL * 1024 * 1024;

void WriteRandomFile(const QString& path) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    std::mt19937_64 random(20240611);
    std::vector<std::uint64_t> block(8192);
    for (qint64 written = 0; written < kSourceBytes; written += block.size() * 8) {
        for (auto& word : block) word = random();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
}

void Drop(QWidget* window, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct WindowRun {
    double seconds = 0;
    double longestGapMs = 0;
};

// One conversion through the window; the gaps are measured by a timer that
// fires at every turn of the event loop.
WindowRun ConvertInTheWindow(TfrmQuorvex& form, const QString& source, const QString& target) {
    form.edUnit->setText(QStringLiteral("BenchWindow"));
    Drop(&form, source);
    Drop(&form, target);
    QElapsedTimer clock;
    qint64 lastTurn = 0, longest = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
    });
    // A 64 MiB source is offered in the string and resource forms first: the
    // answer is the array (the form measured, and quorvex-cli's below), and
    // the clock starts again from the answer.
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() != QStringLiteral("Array")) continue;
            answer.stop();
            button->click();
            clock.restart();
            lastTurn = longest = 0;
            return;
        }
    });
    answer.start();
    turns.start();
    clock.start();
    form.btnGo->click();
    answer.stop();
    const qint64 total = clock.nsecsElapsed();
    turns.stop();
    longest = std::max(longest, total - lastTurn);
    return {total / 1e9, longest / 1e6};
}

double ConvertWithTheCli(const QString& cli, const QString& source, const QString& target) {
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(
        cli, {QStringLiteral("--quiet"), QStringLiteral("--force"), QStringLiteral("--form"), QStringLiteral("array"),
              QStringLiteral("--unit"), QStringLiteral("BenchCli"), QStringLiteral("--dir"), target, source});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "quorvex-cli failed: %s\n", process.readAllStandardError().constData());
        std::exit(2);
    }
    return clock.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quorvex-window-bench QUORVEX_CLI [RUNS]\n");
        return 2;
    }
    const QString cli = args.at(1);
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;

    KavoType shared(QCoreApplication::applicationFilePath());
    shared.ProgramTitle = QStringLiteral("Quorvex");
    KavoCursor cursors;
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("source.bin"));
    WriteRandomFile(source);
    auto* form = new TfrmQuorvex(shared);
    form->show();
    QCoreApplication::processEvents();

    std::vector<double> windowTimes, cliTimes, gaps;
    // Each starts with the previous unit gone and written back, so that
    // neither pays for the other's write-back.
    auto cleanUp = [&](const char* unit) {
        QFile::remove(work.filePath(QString::fromLatin1(unit)));
        ::sync();
    };
    for (int run = 0; run < runs; ++run) {
        cleanUp("BenchCli.pas");
        cliTimes.push_back(ConvertWithTheCli(cli, source, work.path()));
        cleanUp("BenchCli.pas");
        const WindowRun window = ConvertInTheWindow(*form, source, work.path());
        windowTimes.push_back(window.seconds);
        gaps.push_back(window.longestGapMs);
        cleanUp("BenchWindow.pas");
        std::printf("run %d: quorvex-cli %.3f s, window %.3f s, longest gap %.1f ms\n", run + 1, cliTimes.back(),
                    windowTimes.back(), gaps.back());
    }
    delete form;

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double peakMiB = usage.ru_maxrss / 1024.0;
    const double ratio = Median(windowTimes) / Median(cliTimes);
    const double worstGap = *std::max_element(gaps.begin(), gaps.end());
    const bool fast = ratio <= 1.3, smooth = worstGap <= 50, small = peakMiB < 80;
    std::printf("64 MiB random source, %d runs in turns (medians)\n", runs);
    std::printf("window / quorvex-cli      %5.2f   (%.3f s / %.3f s; target <= 1.3)   %s\n", ratio, Median(windowTimes),
                Median(cliTimes), fast ? "ok" : "MISSED");
    std::printf("longest event-loop gap   %5.1f ms (median of runs %.1f ms; target <= 50)   %s\n", worstGap,
                Median(gaps), smooth ? "ok" : "MISSED");
    std::printf("peak resident size       %5.1f MiB (the window program; target < 80)   %s\n", peakMiB,
                small ? "ok" : "MISSED");
    return fast && smooth && small ? 0 : 1;
}
