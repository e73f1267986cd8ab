// Message boxes, sounds and the exception log of the utility unit.
#include "common/KavoUnit.h"

#include "state/KavoType.h"
#include "platform/application/Application.h"
#include "platform/system/FileNames.h"
#include "platform/sound/SoundPlayer.h"
#include "platform/application/ThrowSite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cxxabi.h>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvex {

QString BoxCaption(const QString& title, const QString& fallback) {
    return title.isEmpty() ? fallback : QLatin1Char(' ') + title;
}

QString BoxText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

namespace {

// A box's text is shown as it is: a path holding "<b>" or "&lt;" must not be
// taken for markup.
void ShowAsPlainText(QMessageBox& box) { box.setTextFormat(Qt::PlainText); }

// Modal over the whole application, and answered only by a key pressed
// while it is on show.
int ShowModalBox(QMessageBox& box) {
    box.setWindowModality(Qt::ApplicationModal);
    IgnoreKeysHeldInto(&box);
    return box.exec();
}

}  // namespace

bool AskQuestion(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, BoxCaption(title, QStringLiteral(" Message")), BoxText(text),
                    QMessageBox::Yes | QMessageBox::No);
    ShowAsPlainText(box);
    box.setDefaultButton(QMessageBox::Yes);
    return ShowModalBox(box) == QMessageBox::Yes;
}

int AskChoice(const QString& text, const QString& title, const QStringList& buttons, int escape) {
    QMessageBox box(QMessageBox::Question, BoxCaption(title, QStringLiteral(" Message")), BoxText(text),
                    QMessageBox::NoButton);
    ShowAsPlainText(box);
    std::vector<QPushButton*> made;
    for (qsizetype i = 0; i < buttons.size(); ++i)
        made.push_back(box.addButton(buttons[i], i == escape ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    if (!made.empty()) box.setDefaultButton(made.front());
    if (escape >= 0 && escape < static_cast<int>(made.size()))
        box.setEscapeButton(made[static_cast<std::size_t>(escape)]);
    ShowModalBox(box);
    const auto pressed = std::find(made.begin(), made.end(), box.clickedButton());
    return pressed == made.end() ? escape : static_cast<int>(pressed - made.begin());
}

void ShowErrorMessage(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Critical, BoxCaption(title, QStringLiteral(" Error")), BoxText(text), QMessageBox::Ok);
    ShowAsPlainText(box);
    ShowModalBox(box);
}

void PlaySoundResource(const QString& name) {
    if (Application* app = Application::instance()) app->sounds().play(name);
}

namespace {

// The thrown type's name as the source spells it, and its message.
struct ExceptionFacts {
    std::string className;
    std::string message;
};

ExceptionFacts FactsOf(const std::exception_ptr& error) {
    ExceptionFacts facts;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        facts.message = e.what();
    } catch (...) {
    }
    try {
        std::rethrow_exception(error);
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        if (type) {
            int status = 0;
            char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            facts.className = status == 0 && name ? name : type->name();
            std::free(name);
        }
    }
    return facts;
}

// The locale's long time format without its time zone, as a clock shows it.
QString LongTimeWithoutZone(const QLocale& locale, const QTime& time) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return locale.toString(time, format.trimmed());
}

}  // namespace

std::string tExceptClass::MessageField(const std::string& message) {
    std::string field = message;
    if (!field.empty() && field.back() != '.') field += '.';
    // The cut counts characters and falls between them, never inside one.
    std::size_t at = 0;
    // A byte that starts no valid sequence counts as a character of its own.
    for (int characters = 0; at < field.size() && characters < 260; ++characters)
        at += static_cast<std::size_t>(std::max<qsizetype>(1, Utf8SequenceLength(field, at)));
    field.resize(at);
    return field;
}

std::string tExceptClass::Record(const std::exception_ptr& error) const {
    const ExceptionFacts facts = FactsOf(error);
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    const QString when =
        locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') + LongTimeWithoutZone(locale, now.time());
    const auto site = reinterpret_cast<quintptr>(ThrowSiteOf(error));
    const QString address =
        QStringLiteral("%1").arg(site, static_cast<int>(sizeof(void*) * 2), 16, QLatin1Char('0')).toUpper();
    std::string record = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    record += '\t';
    record += when.toStdString();
    record += '\t';
    record += address.toStdString();
    record += '\t';
    record += MessageField(facts.message);
    record += '\r';
    return record;
}

QString tExceptClass::BoxMessage(const std::exception_ptr& error) {
    return QStringLiteral("Exception condition: ") + QString::fromStdString(FactsOf(error).className) +
           QStringLiteral("\r\n\r\nPlease call me up: ") + QString::fromLatin1(SupportTelephone);
}

void tExceptClass::LogException(std::exception_ptr error) {
    // A log that cannot be written loses only its record: the box still comes.
    AppendWhereWritable(shared_.LogPath, Record(error));
    ShowErrorMessage(BoxMessage(error), shared_.ProgramTitle);
}

}  // namespace quorvex
