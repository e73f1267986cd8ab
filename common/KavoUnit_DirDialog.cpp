// What the directory dialog needs of the utility unit: path parts, system
// pictures, the properties window of a file, and tree-node display bits.
#include "common/KavoUnit.h"

#include "state/KavoType.h"
#include "platform/system/FileNames.h"
#include "platform/widgets/FileTypes.h"
#include "platform/widgets/Form.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <climits>
#include <optional>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

// Uses the same test as TrimText, every code unit up to 0x20 (space and the C0 controls), so the
// blanks skipped after a separator match those trimmed off the ends of a part.
bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

// ---- System pictures --------------------------------------------------------

enum class Drawn { StandardIcon, SizeGrip, CheckMark, CheckBox, ButtonBevel };

// One row of kPictures: `how` chooses the branch of DrawPicture, and `standard` and `mode` are
// read only on the StandardIcon branch, so the other rows leave them empty.
struct SystemPicture {
    Drawn how;
    QStyle::StandardPixmap standard;  // for Drawn::StandardIcon
    QIcon::Mode mode;                 // pressed pictures look active, inactive ones disabled
};

// By kind: close, combo arrow, menu arrow, the arrows up, down, right, left
// (normal, pressed, inactive), minimise, maximise and restore (normal,
// pressed), size grips, check mark, check boxes, button corners.
const SystemPicture kPictures[] = {
    {Drawn::StandardIcon, QStyle::SP_TitleBarCloseButton, QIcon::Normal},
    {Drawn::StandardIcon, QStyle::SP_ArrowDown, QIcon::Normal},
    {Drawn::StandardIcon, QStyle::SP_ArrowRight, QIcon::Normal},
    {Drawn::StandardIcon, QStyle::SP_ArrowUp, QIcon::Normal},
    {Drawn::StandardIcon, QStyle::SP_ArrowUp, QIcon::Active},
    {Drawn::StandardIcon, QStyle::SP_ArrowUp, QIcon::Disabled},
    {Drawn::StandardIcon, QStyle::SP_ArrowDown, QIcon::Normal},
    {Drawn::StandardIcon, QStyle::SP_ArrowDown, QIcon::Active},
    {Drawn::StandardIcon, QStyle::SP_ArrowDown, QIcon::Disabled},
    {Drawn::StandardIcon, QStyle::SP_ArrowRight, QIcon::Normal},
    {Drawn::StandardIcon, QStyle::SP_ArrowRight, QIcon::Active},
    {Drawn::StandardIcon, QStyle::SP_ArrowRight, QIcon::Disabled},
    {Drawn::StandardIcon, QStyle::SP_ArrowLeft, QIcon::Normal},
    {Drawn::StandardIcon, QStyle::SP_ArrowLeft, QIcon::Active},
    {Drawn::StandardIcon, QStyle::SP_ArrowLeft, QIcon::Disabled},
    {Drawn::StandardIcon, QStyle::SP_TitleBarMinButton, QIcon::Normal},
    {Drawn::StandardIcon, QStyle::SP_TitleBarMinButton, QIcon::Active},
    {Drawn::StandardIcon, QStyle::SP_TitleBarMaxButton, QIcon::Normal},
    {Drawn::StandardIcon, QStyle::SP_TitleBarMaxButton, QIcon::Active},
    {Drawn::StandardIcon, QStyle::SP_TitleBarNormalButton, QIcon::Normal},
    {Drawn::StandardIcon, QStyle::SP_TitleBarNormalButton, QIcon::Active},
    {Drawn::SizeGrip, {}, QIcon::Normal},
    {Drawn::SizeGrip, {}, QIcon::Normal},
    {Drawn::CheckMark, {}, QIcon::Normal},
    {Drawn::CheckBox, {}, QIcon::Normal},
    {Drawn::ButtonBevel, {}, QIcon::Normal},
};

// Every picture is 16 by 16. A standard icon is taken from the style's icon at that size in the
// row's mode. The other kinds are painted by the style of `on` onto a transparent pixmap, using an
// option filled from `on`, so they follow its palette, direction and state.
QPixmap DrawPicture(const SystemPicture& picture, QWidget* on) {
    constexpr int kSize = 16;
    QStyle* style = on->style();
    if (picture.how == Drawn::StandardIcon)
        return style->standardIcon(picture.standard, nullptr, on).pixmap(QSize(kSize, kSize), picture.mode);
    // A new QPixmap's contents are undefined, so it is filled transparent first; whatever the
    // style leaves unpainted then shows the label's background.
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOption option;
    // initFrom copies palette, state, direction and font metrics from the widget; the rect is then
    // set to cover the whole picture.
    option.initFrom(on);
    option.rect = QRect(0, 0, kSize, kSize);
    switch (picture.how) {
        case Drawn::SizeGrip: {
            // The size grip needs its own option type, which carries the corner it is drawn for,
            // here the bottom right.
            QStyleOptionSizeGrip grip;
            grip.initFrom(on);
            grip.rect = option.rect;
            grip.corner = Qt::BottomRightCorner;
            style->drawControl(QStyle::CE_SizeGrip, &grip, &painter, on);
            break;
        }
        case Drawn::CheckMark:
            // The mark is forced on and enabled whatever the state of `on`, so it always shows
            // checked.
            option.state |= QStyle::State_On | QStyle::State_Enabled;
            style->drawPrimitive(QStyle::PE_IndicatorMenuCheckMark, &option, &painter, on);
            break;
        case Drawn::CheckBox: {
            QStyleOptionButton box;
            box.initFrom(on);
            box.rect = option.rect;
            box.state |= QStyle::State_On | QStyle::State_Enabled;
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, on);
            break;
        }
        case Drawn::ButtonBevel: style->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, on); break;
        // This case is reached only in theory, since standard icons returned above; it is listed
        // so the switch names every enumerator.
        case Drawn::StandardIcon: break;
    }
    return pixmap;
}

// ---- Properties window ------------------------------------------------------

QString PermissionText(mode_t mode) {
    // The nine permission bits in the order user, group, other, each as r, w, x, as ls shows them;
    // for example mode 0755 gives "rwxr-xr-x". File type and the setuid, setgid and sticky bits
    // are not shown.
    static const std::pair<mode_t, char> bits[] = {
        {S_IRUSR, 'r'}, {S_IWUSR, 'w'}, {S_IXUSR, 'x'}, {S_IRGRP, 'r'}, {S_IWGRP, 'w'},
        {S_IXGRP, 'x'}, {S_IROTH, 'r'}, {S_IWOTH, 'w'}, {S_IXOTH, 'x'},
    };
    QString text;
    for (const auto& [bit, letter] : bits) text += mode & bit ? QLatin1Char(letter) : QLatin1Char('-');
    return text;
}

// The user's or group's name, or its number where the system knows no name.
QString OwnerName(uid_t user) {
    // getpwuid_r is the reentrant lookup and fills a fixed buffer of 16384 bytes. Any error, or no
    // entry, falls back to the number, so uid 1000 without an entry shows "1000".
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(user);
}

// Same lookup and fallback as OwnerName, for groups, through getgrgid_r.
QString GroupName(gid_t group) {
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(group);
}

// What the window shows of an entry, read by the path's bytes: a name that is
// not UTF-8 is described too. A link is described by what it leads to, as
// far as it leads anywhere.
struct EntryFacts {
    QString name, folder, linkTarget;  // as text (FileNames.h)
    bool isLink = false;
    // For a link this is the status of its target. Where the target cannot be stat'd, it is the
    // link's own status.
    struct stat status {};
};

// Returns nothing only when lstat fails. Everything else is filled in, and a link whose target
// cannot be read keeps an empty linkTarget.
std::optional<EntryFacts> FactsOf(const QString& path) {
    const QByteArray bytes = FileNameBytes(path);
    EntryFacts facts;
    struct stat own {};
    // lstat comes first so that a link is seen as a link; it succeeds for a dangling link too.
    if (::lstat(bytes.constData(), &own) != 0) return std::nullopt;
    facts.isLink = S_ISLNK(own.st_mode);
    // For a dangling link the status stays the link's own, so S_ISLNK still holds for
    // facts.status; the window relies on that to type such a link.
    if (!facts.isLink || ::stat(bytes.constData(), &facts.status) != 0) facts.status = own;
    // A relative path is put under the current folder without being canonicalised, so "." and ".."
    // parts stay as typed.
    QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    while (absolute.size() > 1 && absolute.endsWith(QLatin1Char('/'))) absolute.chop(1);
    // Trailing slashes are dropped first, except a lone "/", so "/home/a/" gives name "a" and
    // folder "/home".
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    facts.name = absolute.mid(slash + 1);
    // A slash at index 0 means the entry sits in the root: "/etc" gives folder "/". The root
    // itself gives an empty name and folder "/".
    facts.folder = slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
    if (facts.isLink) {
        // readlink does not add a terminating zero, so the buffer is cut to the returned length
        // below.
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(bytes.constData(), target.data(), target.size());
        if (length >= 0) {
            target.resize(length);
            facts.linkTarget = FileNameText(target);
            // A relative target is shown against the link's folder: a link /usr/bin/cc holding
            // "gcc" shows "/usr/bin/gcc".
            if (!target.startsWith('/')) facts.linkTarget = facts.folder + QLatin1Char('/') + facts.linkTarget;
        }
    }
    return facts;
}

// Plain text makes a name with "<" or "&" show literally. The label has no parent until a layout
// takes it.
QLabel* PlainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);  // a file name is never markup
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The window builds all of its content once, in the constructor, from the facts it is given. It
// deletes itself when closed, through WA_DeleteOnClose and the Close button.
class FilePropertiesWindow : public Form {
public:
    FilePropertiesWindow(const EntryFacts& facts, QWidget* owner) : Form(owner) {
        setObjectName(QStringLiteral("FileProperties"));
        setAttribute(Qt::WA_DeleteOnClose);
        // Over a modal window a window of its own would take no input: it is
        // modal itself while it shows, and goes with its owner.
        setWindowModality(Qt::ApplicationModal);
        const struct stat& status = facts.status;
        const QString name = ShownFileName(facts.name);
        setCaption(name + QStringLiteral(" Properties"));
        // A link whose target could not be stat'd passes kind 0. Otherwise the type bits passed
        // are those of what the path leads to, so a link to a folder is typed as a folder.
        const mode_t leadsTo = facts.isLink && S_ISLNK(status.st_mode) ? 0 : status.st_mode & S_IFMT;
        const FileType& type = FileTypes::instance().of(facts.name, leadsTo);
        auto* layout = new QVBoxLayout(client());
        layout->setContentsMargins(12, 10, 12, 10);
        auto* form = new QFormLayout;
        auto* icon = new QLabel;
        icon->setPixmap(type.icon.pixmap(32, 32));
        icon->setAccessibleName(QStringLiteral("Type icon"));
        icon->setAccessibleDescription(type.name);
        form->addRow(icon, PlainLabel(name));
        // The default locale formats the size, the date and the digit grouping as the user
        // expects.
        const QLocale locale;
        form->addRow(QStringLiteral("Type:"), PlainLabel(type.name));
        form->addRow(QStringLiteral("Location:"), PlainLabel(ShownFileName(facts.folder)));
        if (facts.isLink) form->addRow(QStringLiteral("Link to:"), PlainLabel(ShownFileName(facts.linkTarget)));
        // Only a regular file, after following a link, shows a size.
        if (S_ISREG(status.st_mode)) {
            const qint64 size = status.st_size;
            // Below 1024 the row is just "512 bytes". At 1536 it becomes "1.50 KiB (1,536 bytes)"
            // in an English locale.
            const QString bytes = QStringLiteral("%1 bytes").arg(locale.toString(size));
            form->addRow(
                QStringLiteral("Size:"),
                PlainLabel(size < 1024 ? bytes : QStringLiteral("%1 (%2)").arg(locale.formattedDataSize(size), bytes)));
        }
        // Seconds and nanoseconds are joined into milliseconds: tv_sec 10 and tv_nsec 250000000
        // give 10250.
        const QDateTime modified = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(status.st_mtim.tv_sec) * 1000 +
                                                                  status.st_mtim.tv_nsec / 1000000);
        form->addRow(QStringLiteral("Modified:"), PlainLabel(locale.toString(modified, QLocale::LongFormat)));
        // Permissions and owner come from the followed status, so a link shows those of its
        // target.
        form->addRow(QStringLiteral("Permissions:"), PlainLabel(PermissionText(status.st_mode)));
        form->addRow(QStringLiteral("Owner:"),
                     PlainLabel(OwnerName(status.st_uid) + QLatin1Char(':') + GroupName(status.st_gid)));
        layout->addLayout(form);
        auto* close = new QPushButton(QStringLiteral("Close"));
        close->setAccessibleDescription(QStringLiteral("Closes the properties window."));
        connect(close, &QPushButton::clicked, this, &QDialog::close);
        layout->addWidget(close, 0, Qt::AlignRight);
        // The size is settled before centring, so width() and height() are the final ones.
        adjustSize();
        move(CentreInWorkArea(width(), height(), 0, 0));
    }

protected:
    // After the user drags the window, it is pulled back inside the work area.
    void moveEnded() override { move(ClampToWorkArea(x(), y(), width(), height())); }
};

}  // namespace

// ---- Path parts ---------------------------------------------------------------

QStringList TextParts(const QString& text, QChar separator) {
    // Splits at each separator and trims every part. Empty inner and leading parts are kept, but a
    // trailing separator adds no part: "/usr//lib/" gives "", "usr", "", "lib". Blank text gives
    // an empty list.
    QStringList parts;
    QString rest = TrimText(text);
    while (!rest.isEmpty()) {
        const qsizetype at = rest.indexOf(separator);
        if (at < 0) {
            parts.append(TrimText(rest));
            break;
        }
        parts.append(TrimText(rest.left(at)));
        // The separator goes with the part before it.
        rest.remove(0, at + 1);
        qsizetype blanks = 0;
        while (blanks < rest.size() && IsBlankOrControl(rest[blanks])) ++blanks;
        rest.remove(0, blanks);
    }
    return parts;
}

// Replaces the shared WorkList with the parts. Nothing happens without a shared instance or
// without a list.
void SplitText(const QString& text, QChar separator) {
    KavoType* shared = KavoType::Instance();
    if (shared && shared->WorkList) *shared->WorkList = TextParts(text, separator);
}

// "/usr/lib" gives "", "usr" and "lib".
void SplitPath(const QString& text) { SplitText(text, QLatin1Char('/')); }

// ---- Pictures, properties, tree nodes -----------------------------------------

void LoadSystemBitmap(QLabel* image, int kind) {
    // The table holds 26 pictures, indices 0 to 25; for example 4 is the pressed up arrow. Any
    // other kind clears the label.
    if (kind < 0 || kind >= static_cast<int>(std::size(kPictures))) {
        image->clear();
        return;
    }
    image->setPixmap(DrawPicture(kPictures[kind], image));
}

// Nothing is shown for an empty path or one lstat rejects.
void ShowFileProperties(const QString& path) {
    if (path.isEmpty()) return;
    const std::optional<EntryFacts> facts = FactsOf(path);
    if (!facts) return;
    // A modal dialog is preferred as owner so the window sits over it. Otherwise the active window
    // is used, which may be none.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    (new FilePropertiesWindow(*facts, owner))->show();
}

// Only the bold and cut bits are replaced. Other bits already in the role are kept, and other bits
// of `state` are ignored. An invalid index is left alone.
void SetTreeNodeState(const QModelIndex& node, int state) {
    if (!node.isValid()) return;
    // The index hands out a const model, hence the const_cast below.
    constexpr int mask = TreeNodeBold | TreeNodeCut;
    const int old = node.data(TreeNodeStateRole).toInt();
    const_cast<QAbstractItemModel*>(node.model())->setData(node, (old & ~mask) | (state & mask), TreeNodeStateRole);
}

}  // namespace quorvex
