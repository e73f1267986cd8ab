/*
 * A QApplication that passes every event through `notify`. It offers system-command events to a
 * message handler, turns tooltip events for controls that have a tooltip into plain-text hints
 * that a hint handler may adjust, and catches any exception that escapes event handling and gives
 * it to the exception handler. It also keeps a sound player, made on first use, and reports
 * exceptions on standard error unless another handler is set.
 */
#include "platform/application/Application.h"

#include "platform/sound/SoundPlayer.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include <cstdio>
#include <cxxabi.h>
#include <typeinfo>

namespace quorvex {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), exceptionHandler_(&Application::ReportOnStandardError) {}

Application::~Application() {
    // A clip may still be playing; its output must end while the application exists.
    sounds_.reset();
}

SoundPlayer& Application::sounds() {
    // Made on first use only.
    if (!sounds_) sounds_ = std::make_unique<SoundPlayer>();
    return *sounds_;
}

Application* Application::instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

void Application::setExceptionHandler(ExceptionHandler handler) {
    // An empty handler restores the standard-error report, so `notify` always has a handler to
    // call.
    exceptionHandler_ = handler ? std::move(handler) : ExceptionHandler(&Application::ReportOnStandardError);
}

// Sets the look for every tooltip of the application, not only for one control.
void Application::setHintLook(const QFont& font, const QColor& text, const QColor& background) {
    QToolTip::setFont(font);
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::ToolTipBase, background);
    QToolTip::setPalette(palette);
}

// Keeps the text before the last bar. For example, "Open|Opens a file" gives "Open", "a|b|c" gives
// "a|b", and text without a bar is kept whole.
QString Application::ShortHint(const QString& hint) {
    const qsizetype bar = hint.lastIndexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

// For a std::exception, gives the demangled type name, or the raw one when demangling fails,
// followed by `what()`. Anything else gives "of unknown type", so the report reads "Unhandled
// exception of unknown type".
std::string Application::DescribeException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        std::string text = std::string(status == 0 ? name : typeid(e).name()) + ": " + e.what();
        std::free(name);
        return text;
    } catch (...) {
        return "of unknown type";
    }
}

void Application::ReportOnStandardError(std::exception_ptr error) {
    std::fprintf(stderr, "Unhandled exception %s\n", DescribeException(error).c_str());
}

// The handler may change the text and position, or clear `show`. The event counts as handled
// either way, even when the hint is hidden.
bool Application::showHint(QWidget* control, const QPoint& globalPos) {
    HintInfo hint;
    hint.control = control;
    hint.text = ShortHint(control->toolTip());
    hint.position = globalPos;
    if (hintHandler_) hintHandler_(hint);
    if (!hint.show || hint.text.isEmpty()) {
        QToolTip::hideText();
    } else {
        ShowPlainToolTip(hint.position, hint.text, control);
    }
    return true;
}

void Application::ShowPlainToolTip(const QPoint& globalPos, const QString& text, QWidget* control) {
    // A tooltip guesses whether its text is markup; hints hold paths and file
    // names, so they are always escaped and shown as written.
    QString shown = text;
    // CRLF and lone CR become newlines before escaping, so each one turns into exactly one line
    // break.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    shown = shown.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    QToolTip::showText(globalPos, QStringLiteral("<p style='white-space:pre'>%1</p>").arg(shown), control);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        if (event->type() == SystemCommandEvent::eventType() && messageHandler_) {
            // A handler that returns true consumes the command before the receiver sees it.
            if (messageHandler_(receiver, static_cast<const SystemCommandEvent&>(*event))) return true;
        }
        if (event->type() == QEvent::ToolTip && receiver->isWidgetType()) {
            auto* control = static_cast<QWidget*>(receiver);
            // Controls without a tooltip get Qt's usual handling.
            if (!control->toolTip().isEmpty()) return showHint(control, static_cast<QHelpEvent*>(event)->globalPos());
        }
        return QApplication::notify(receiver, event);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        try {
            exceptionHandler_(error);
        } catch (...) {
            // A handler that fails itself must not take the program down.
            ReportOnStandardError(error);
            // Both the original exception and the handler's own exception are reported.
            ReportOnStandardError(std::current_exception());
        }
        // An event whose handling threw counts as not handled.
        return false;
    }
}

}  // namespace quorvex
