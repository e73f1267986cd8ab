// The application object: the message loop, exceptions that escape event
// handlers, system commands seen application-wide, and the tooltip look.
#pragma once

#include "platform/widgets/SystemMenu.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QPoint>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace quorvex {

class SoundPlayer;

// What a tooltip is about to show; the hint hook may change any of it.
struct HintInfo {
    QWidget* control = nullptr;
    QString text;      // the short hint (see Application::ShortHint)
    QPoint position;   // global position of the tooltip
    bool show = true;  // false suppresses the tooltip
};

class Application : public QApplication {
    Q_OBJECT
public:
    // Receives an exception that left an event handler; the loop goes on.
    using ExceptionHandler = std::function<void(std::exception_ptr)>;
    // Sees every system command before its window does; true means handled.
    using MessageHandler = std::function<bool(QObject* receiver, const SystemCommandEvent& command)>;
    using HintHandler = std::function<void(HintInfo&)>;

    Application(int& argc, char** argv);
    ~Application() override;

    static Application* instance();

    bool notify(QObject* receiver, QEvent* event) override;

    void setExceptionHandler(ExceptionHandler handler);
    void setMessageHandler(MessageHandler handler) { messageHandler_ = std::move(handler); }
    void setHintHandler(HintHandler handler) { hintHandler_ = std::move(handler); }

    // The tooltip font and colours applied to every hint.
    void setHintLook(const QFont& font, const QColor& text, const QColor& background);

    // The short hint of a "short|long" hint: the text before the LAST "|"
    // (all of it when there is none). The program writes every hint as
    // " text |", and a path shown as a hint may itself hold "|": cutting at
    // the last bar keeps such a path whole. A long hint holding "|" would
    // need its own rule; the program writes none.
    static QString ShortHint(const QString& hint);

    // The player of the executable's clips, made on first use; it is stopped
    // and destroyed with this object, before the application goes down.
    SoundPlayer& sounds();

    // Shows a tooltip whose text is plain text: a file name holding "<b>" or
    // "&lt;" is shown as it is, and carriage returns and line feeds break lines.
    static void ShowPlainToolTip(const QPoint& globalPos, const QString& text, QWidget* control);

    // Reports on standard error; the handler in force until another is installed.
    static void ReportOnStandardError(std::exception_ptr error);
    // The exception's class and its text ("std::runtime_error: no window"),
    // or that its type is unknown.
    static std::string DescribeException(std::exception_ptr error);

private:
    bool showHint(QWidget* control, const QPoint& globalPos);

    ExceptionHandler exceptionHandler_;
    MessageHandler messageHandler_;
    HintHandler hintHandler_;
    std::unique_ptr<SoundPlayer> sounds_;
};

}  // namespace quorvex
