// Plays clips and leaves: run again and again by the sound tests, a process
// that hangs while it shuts down shows up as one that never ends.
//   quorvex-sound-exit-probe [CLIP[,CLIP...]] [MILLISECONDS]
// The clips are started one after the other, each replacing the last. With
// MILLISECONDS the event loop runs that long first, so the last clip is heard
// part way; without, the process leaves while it is still starting. Prints the
// clip started last and the state of the output as the process leaves.
#include "common/KavoUnit.h"
#include "platform/Application.h"
#include "platform/SoundPlayer.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    quorvex::Application app(argc, argv);
    const QString clips = QString::fromLocal8Bit(argc > 1 ? argv[1] : "KavoMessage");
    for (const QString& clip : clips.split(QLatin1Char(','))) quorvex::PlaySoundResource(clip);
    const int milliseconds = argc > 2 ? std::atoi(argv[2]) : 0;
    if (milliseconds > 0) {
        QTimer::singleShot(milliseconds, &app, &QCoreApplication::quit);
        app.exec();
    }
    const char* states[] = {"silent", "connecting", "playing", "unavailable"};
    std::printf("played %s output %s\n", qPrintable(app.sounds().current()),
                states[static_cast<int>(app.sounds().outputState())]);
    return 0;
}
