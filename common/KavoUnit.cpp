/*
 * Message boxes, sounds, the exception log, window placement, the system menu and the identifier
 * edit's key filtering. Both boxes build their caption with BoxCaption and their text with
 * BoxText. The exception log turns an exception_ptr into its facts through FactsOf. LogException
 * first appends a tab-separated record under a file lock, then shows the box. The placement
 * functions read the primary screen's available geometry afresh on each call. IdentifierKeyFilter
 * turns each key press into one character and hands it to FilterIdentifierKey, which refuses it by
 * nulling it.
 */
#include "common/KavoUnit.h"

#include "app/KavoType.h"
#include "platform/Form.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemBeep.h"
#include "platform/SystemMenu.h"
#include "platform/ThrowSite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>

#include <cerrno>
#include <cstdlib>
#include <cxxabi.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvex {

QString BoxCaption(const QString& title, const QString& fallback) {
    // The fallbacks passed in already begin with a blank, so a given title gets one too, keeping
    // both captions alike.
    return title.isEmpty() ? fallback : QLatin1Char(' ') + title;
}

QString BoxText(const QString& text) {
    QString shown = text;
    // CR LF pairs are replaced before lone CRs; in the other order a pair would become two line
    // breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

bool AskQuestion(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, BoxCaption(title, QStringLiteral(" Message")), BoxText(text),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setWindowModality(Qt::ApplicationModal);
    // Any answer but Yes gives false, including closing the box where the platform allows it.
    return box.exec() == QMessageBox::Yes;
}

void ShowErrorMessage(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Critical, BoxCaption(title, QStringLiteral(" Error")), BoxText(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void PlaySoundResource(const QString& name) { SoundPlayer::instance().play(name); }

namespace {

// The thrown type's name as the source spells it, and its message.
struct ExceptionFacts {
    std::string className;
    std::string message;
};

// The exception is rethrown twice. The first catch reads what() only from a std::exception. The
// second catch (...) lets any thrown type be named through the ABI's current exception type.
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
            // The demangled name when demangling succeeds, else the raw mangled one; freeing a
            // null pointer does nothing.
            facts.className = status == 0 && name ? name : type->name();
            std::free(name);
        }
    }
    return facts;
}

// The locale's long time format without its time zone, as a clock shows it.
QString LongTimeWithoutZone(const QLocale& locale, const QTime& time) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Every 't' (time zone letter) is dropped and the blanks left at the ends trimmed, e.g.
    // "h:mm:ss AP t" becomes "h:mm:ss AP".
    format.remove(QLatin1Char('t'));
    return locale.toString(time, format.trimmed());
}

}  // namespace

std::string tExceptClass::MessageField(const std::string& message) {
    std::string field = message;
    // Only a non-empty message without a final full stop gets one: "disk full" becomes "disk
    // full."
    if (!field.empty() && field.back() != '.') field += '.';
    if (field.size() > 260) field.resize(260);
    return field;
}

std::string tExceptClass::Record(const std::exception_ptr& error) const {
    const ExceptionFacts facts = FactsOf(error);
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    const QString when = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                         LongTimeWithoutZone(locale, now.time());
    const auto site = reinterpret_cast<quintptr>(ThrowSiteOf(error));
    // Zero-padded upper-case hex, two digits per pointer byte: 16 digits on a 64-bit build, e.g.
    // 00007F3A12C0B4D8.
    const QString address =
        QStringLiteral("%1").arg(site, static_cast<int>(sizeof(void*) * 2), 16, QLatin1Char('0')).toUpper();
    // Fields: executable file name, date and time, throw-site address, message; tab-separated and
    // ended by a carriage return.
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

bool tExceptClass::AppendToLog(const QString& path, const std::string& record) {
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return false;
    // Appends are atomic per write; the lock also keeps a record whole when
    // the system splits a write, so two programs never mix their records.
    ::flock(fd, LOCK_EX);
    bool ok = true;
    const char* data = record.data();
    std::size_t left = record.size();
    // Loops over partial writes and retries on EINTR; a write of zero bytes counts as failure so
    // the loop cannot spin forever.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::flock(fd, LOCK_UN);
    // A failing close also reports failure, as buffered data may be lost there.
    if (::close(fd) != 0) ok = false;
    return ok;
}

void tExceptClass::LogException(std::exception_ptr error) {
    // A log that cannot be written loses only its record: the box still comes.
    AppendToLog(shared_.LogPath, Record(error));
    ShowErrorMessage(BoxMessage(error), shared_.ProgramTitle);
}

WorkArea PrimaryWorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen every field is zero, which sends the placement functions to the
    // origin.
    if (!screen) return {};
    const QRect r = screen->availableGeometry();
    return {r.left(), r.top(), r.width(), r.height()};
}

QPoint ClampToWorkArea(int left, int top, int width, int height, const WorkArea& area) {
    const int m = WorkAreaMargin;
    int x = left;
    int y = top;
    // Example, area 0,0,1920,1080, window 400 wide at left 1800: 2200 exceeds 1919, so x becomes
    // 1520. At left -50, x becomes area.left.
    if (left < area.left + m) x = area.left;
    if (top < area.top + m) y = area.top;
    // The work area's width stands in for its right edge, and the tests use
    // the position passed in, not the one just corrected.
    if (left + width > area.width - m) x = area.width - width;
    if (top + height > area.height - m) y = area.height - height;
    // A window larger than the area would get a negative position; it is pinned to zero.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    return {x, y};
}

QPoint ClampToWorkArea(int left, int top, int width, int height) {
    return ClampToWorkArea(left, top, width, height, PrimaryWorkArea());
}

QPoint CentreInWorkArea(int width, int height, std::uint8_t horzPlacement, std::uint8_t vertPlacement,
                        const WorkArea& area) {
    int x = 0;
    switch (horzPlacement) {
        // Example: 800 wide in a 1920-wide area gives x = 560; codes other than 0, 1 and 3 fall to
        // 0.
        case 0: x = (area.width - width) / 2; break;
        case 1: x = area.left; break;
        case 3: x = area.width - width; break;
        default: x = 0; break;
    }
    // A window wider than the area gives a negative centre, e.g. (1000 - 1200) / 2 = -100, which
    // becomes 0.
    if (x < 0 || x > area.width) x = 0;
    int y = 0;
    switch (vertPlacement) {
        case 0: y = (area.height - height) / 2; break;
        case 2: y = area.top; break;
        case 4: y = area.height - height; break;
        default: y = 0; break;
    }
    if (y < 0 || y > area.height) y = 0;
    return {x, y};
}

QPoint CentreInWorkArea(int width, int height, std::uint8_t horzPlacement, std::uint8_t vertPlacement) {
    return CentreInWorkArea(width, height, horzPlacement, vertPlacement, PrimaryWorkArea());
}

void TrimSystemMenu(SystemMenu& menu, bool keepSize) {
    menu.deleteAt(0);
    // Item 0 is deleted first, then 3 items at position 2 (keepSize) or 4 at position 1, each
    // deletion shifting the next into place.
    for (int i = 0; i < (keepSize ? 3 : 4); ++i) menu.deleteAt(keepSize ? 2 : 1);
    menu.appendSeparator();
    menu.append(QString::fromLatin1(AboutItemText), AboutCommandId);
}

void TrimSystemMenu(Form& form, bool keepSize) { TrimSystemMenu(form.systemMenu(), keepSize); }

void ShowPathInEdit(QLineEdit* edit, const QString& path) {
    // Blanks and control characters go from both ends, as a path typed or pasted may carry them.
    qsizetype first = 0, last = path.size();
    while (first < last && path[first].unicode() <= 0x20) ++first;
    while (last > first && path[last - 1].unicode() <= 0x20) --last;
    edit->setText(path.mid(first, last - first));
    edit->setCursorPosition(1);
    edit->setCursorPosition(static_cast<int>(edit->text().size()));
    // The width test measures the untrimmed path, and the tooltip also shows it untrimmed.
    if (TextWidthInFont(path, edit->font()) > edit->width())
        edit->setToolTip(QLatin1Char(' ') + path + QStringLiteral(" |"));
    else
        edit->setToolTip(QString());
}

int TextWidthInFont(const QString& text, const QFont& font) {
    KavoType* shared = KavoType::Instance();
    DesktopCanvas fallback;
    // The shared canvas when the shared state has one, else a local canvas lives only for this
    // call.
    DesktopCanvas& canvas = shared && shared->DesktopCanvas ? *shared->DesktopCanvas : fallback;
    canvas.setFont(font);
    return canvas.textWidth(text);
}

void FilterIdentifierKey(QLineEdit* sender, QChar& key) {
    const char16_t c = key.unicode();
    // Clipboard keys, Enter and Backspace pass unjudged.
    if (c == 3 || c == 22 || c == 24 || c == 26 || c == 13 || c == 8) return;
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    const bool digit = c >= u'0' && c <= u'9';
    // Example: in an empty edit "1" is refused and beeps, "a" is accepted; after it "1" and "_"
    // are accepted.
    const bool accepted = sender->cursorPosition() == 0 ? letter : (letter || digit || c == u'_');
    if (!accepted) {
        key = QChar(0);
        SystemBeep();
    }
}

IdentifierKeyFilter::IdentifierKeyFilter(QLineEdit* edit) : QObject(edit), edit_(edit) { edit->installEventFilter(this); }

bool IdentifierKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_ || event->type() != QEvent::KeyPress) return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int k = keyEvent->key();
    // Keys that move, delete, tab or escape are not typed characters.
    if (k == Qt::Key_Delete || k == Qt::Key_Escape || k == Qt::Key_Tab || k == Qt::Key_Backtab) return false;
    QChar key;
    // Ctrl+letter is turned into its control code (Ctrl+V gives 22), so the clipboard keys pass.
    // Other Ctrl+letters become codes that are refused.
    if (keyEvent->modifiers().testFlag(Qt::ControlModifier) && k >= Qt::Key_A && k <= Qt::Key_Z)
        key = QChar(static_cast<char16_t>(k - Qt::Key_A + 1));
    else if (!keyEvent->text().isEmpty())
        key = keyEvent->text().front();
    else
        return false;
    FilterIdentifierKey(edit_, key);
    // True eats the event when the key was refused; an accepted key goes on to the edit.
    return key.isNull();
}

}  // namespace quorvex
