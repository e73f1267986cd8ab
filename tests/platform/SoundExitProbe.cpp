// Plays clips and leaves: run again and again by the sound tests, a process
// that hangs while it shuts down shows up as one that never ends.
//   quorvex-sound-exit-probe [CLIP[,CLIP...]] [MILLISECONDS[+]]
// The clips are started one after the other, each replacing the last. With
// MILLISECONDS the event loop runs that long first, so the last clip is heard
// part way; without, the process leaves while it is still starting. A "+"
// after the number goes on until the output has left its connecting state (at
// most five seconds more), since a loaded machine can take longer than any
// fixed time to reach the server. Prints the clip started last and the state
// of the output as the process leaves.
#include "common/KavoUnit.h"
#include "platform/application/Application.h"
#include "platform/sound/SoundPlayer.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    quorvex::Application app(argc, argv);
    const QString clips = QString::fromLocal8Bit(argc > 1 ? argv[1] : "KavoMessage");
    for (const QString& clip : clips.split(QLatin1Char(','))) quorvex::PlaySoundResource(clip);
    const char* wait = argc > 2 ? argv[2] : "0";
    const int milliseconds = std::atoi(wait);
    const bool untilSettled = std::strchr(wait, '+') != nullptr;
    if (milliseconds > 0) {
        QTimer::singleShot(milliseconds, &app, &QCoreApplication::quit);
        app.exec();
    }
    if (untilSettled) {
        QElapsedTimer waited;
        waited.start();
        while (app.sounds().outputState() == quorvex::SoundOutput::State::Connecting && waited.elapsed() < 5000) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    const char* states[] = {"silent", "connecting", "playing", "unavailable"};
    std::printf("played %s output %s\n", qPrintable(app.sounds().current()),
                states[static_cast<int>(app.sounds().outputState())]);
    return 0;
}
