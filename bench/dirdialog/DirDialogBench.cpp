// How fast the directory dialog shows a large folder, measured against a
// bare listing of the same folders in the same run:
//  1. the file list reads 10 000 files with their icons and type names;
//  2. the dialog opens on a folder nine levels deep that holds them, while a
//     timer measures the longest time the event loop went without a turn.
// Targets: the list shows within 0.5 s; no stall of the loop above 100 ms.
// Exit status 1 when a target is missed.
#include "state/KavoType.h"
#include "dirdialog/KavoSelectDirFiles.h"
#include "platform/application/Application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace quorvex;

namespace {

constexpr int kFiles = 10000;
constexpr int kDepth = 9;
constexpr double kListTarget = 0.5;
constexpr double kStallTarget = 0.100;

void MakeFiles(const QString& folder) {
    static const char* const kinds[] = {"pas",  "txt", "png", "c",   "mp3", "zip",
                                        "html", "pdf", "jpg", "odt", "sh",  "bin"};
    for (int i = 0; i < kFiles; ++i) {
        QFile file(QStringLiteral("%1/file%2.%3").arg(folder).arg(i).arg(QLatin1String(kinds[i % 12])));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(file.fileName()));
            std::exit(2);
        }
    }
}

double Seconds(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e9;
}

double Best(int runs, const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(work));
    return best;
}

bool Report(const char* what, double value, double target) {
    const bool ok = value <= target;
    std::printf("%-46s %8.3f s   (target <= %.3f s)   %s\n", what, value, target, ok ? "ok" : "MISSED");
    return ok;
}

// The longest time between two turns of the event loop while it runs.
class StallMeter {
public:
    StallMeter() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ = -1;
        longest_ = 0;
        timer_.start(1);
    }
    double longest() const { return longest_ / 1e9; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 longest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    QTemporaryDir work;
    // The dialog stores its geometry: keep the user's own settings out of it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(QStringLiteral("config"))));
    KavoType shared(QCoreApplication::applicationFilePath());
    InitializeSelectDirFiles();

    QString deep = work.filePath(QStringLiteral("tree"));
    for (int level = 1; level <= kDepth; ++level) deep += QStringLiteral("/level%1").arg(level);
    QDir().mkpath(deep);
    MakeFiles(deep);
    bool ok = true;

    // 1. The file list against a bare listing of names.
    const double bare = Best(5, [&] { (void)QDir(deep).entryList(QDir::Files | QDir::NoDotAndDotDot); });
    tFileListBox list;
    list.resize(200, 400);
    list.setMask(QStringLiteral("*.*"));
    list.setShowGlyphs(true);
    list.show();
    // Read, laid out and drawn: the records of the items in view are made as they are drawn.
    const auto showList = [&] {
        list.setDirectory(deep);
        QCoreApplication::processEvents();
        (void)list.viewport()->grab();
    };
    const double cold = Seconds(showList);
    const double warm = Best(5, showList);
    std::printf(
        "%d files: bare listing %.3f s; file list shown with icons and types %.3f s first, %.3f s after "
        "(x%.1f; %lld records made for the items in view)\n",
        list.count(), bare, cold, warm, warm / bare, static_cast<long long>(list.madeFileInfos()));
    const double allRecords = Seconds([&] {
        for (int i = 0; i < list.count(); ++i) (void)list.fileInfo(i);
    });
    std::printf("records of all %d files, made one after another: %.3f s (x%.1f)\n", list.count(), allRecords,
                allRecords / bare);
    ok &= Report("file list shows 10 000 files (first reading)", cold, kListTarget);

    // 2. The dialog opening nine levels deep, against listing every folder of the way.
    const double bareWalk = Best(5, [&] {
        QString folder = work.filePath(QStringLiteral("tree"));
        for (int level = 1; level <= kDepth; ++level) {
            (void)QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            folder += QStringLiteral("/level%1").arg(level);
        }
        (void)QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    });
    StallMeter meter;
    QElapsedTimer opening;
    double shownAfter = 0;
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TfrmSelectFile*>(QApplication::activeModalWidget());
        if (!dialog || dialog->Notebook->currentWidget() != dialog->pageWork) return;
        if (shownAfter == 0) shownAfter = opening.nsecsElapsed() / 1e9;
        // The tree goes on filling in around the chosen folder: keep measuring a while.
        if (opening.nsecsElapsed() / 1e9 > shownAfter + 1.0) {
            poll->stop();
            if (dialog->FileListBox->count() != kFiles)
                std::printf("the dialog listed %d files\n", dialog->FileListBox->count());
            dialog->reject();
        }
    });
    QString directory = deep;
    poll->start(1);
    meter.start();
    opening.start();
    SelectDirectoryDialog(directory, false, QString(), false, FileAttribute::Normal, 0, 0, false);
    std::printf("dialog %d levels deep with %d files: bare walk %.3f s; shown after %.3f s (x%.1f)\n", kDepth, kFiles,
                bareWalk, shownAfter, shownAfter / bareWalk);
    ok &= Report("dialog shows its folder and files", shownAfter, kListTarget);
    ok &= Report("longest event-loop stall while it loads", meter.longest(), kStallTarget);
    std::printf("longest stall / bare listing of the %d files: x%.1f\n", kFiles, meter.longest() / bare);
    return ok ? 0 : 1;
}
