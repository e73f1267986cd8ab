// SIGINT, SIGTERM and SIGHUP brought to the GUI thread: while an instance
// lives they no longer end the process at once but arrive as a Qt signal,
// so the program can clean up (a half-written file first) before it ends.
#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace quorvex {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // How a terminal (Ctrl-C), `kill` and the end of a session ask a program to end.
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

    // Catches the signals from now on. Throws std::system_error when the pipe
    // cannot be made, std::logic_error while another instance lives.
    explicit TerminationSignals(QObject* parent = nullptr);
    // The dispositions in force before come back.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    // Emitted in the thread of this object, once per signal caught.
    void received(int number);

private:
    void readPending();

    int readEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[std::size(kSignals)]{};
};

}  // namespace quorvex
