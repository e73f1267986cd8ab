// What the directory dialog needs of the utility unit: path parts, system
// pictures, the properties window of a file, and tree-node display bits.
#include "common/KavoUnit.h"

#include "state/KavoType.h"
#include "platform/FileTypes.h"
#include "platform/Form.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

namespace quorvex {
namespace {

bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

// ---- System pictures --------------------------------------------------------

enum class Drawn { StandardIcon, SizeGrip, CheckMark, CheckBox, ButtonBevel };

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

QPixmap DrawPicture(const SystemPicture& picture, QWidget* on) {
    constexpr int kSize = 16;
    QStyle* style = on->style();
    if (picture.how == Drawn::StandardIcon)
        return style->standardIcon(picture.standard, nullptr, on).pixmap(QSize(kSize, kSize), picture.mode);
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOption option;
    option.initFrom(on);
    option.rect = QRect(0, 0, kSize, kSize);
    switch (picture.how) {
        case Drawn::SizeGrip: {
            QStyleOptionSizeGrip grip;
            grip.initFrom(on);
            grip.rect = option.rect;
            grip.corner = Qt::BottomRightCorner;
            style->drawControl(QStyle::CE_SizeGrip, &grip, &painter, on);
            break;
        }
        case Drawn::CheckMark:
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
        case Drawn::StandardIcon: break;
    }
    return pixmap;
}

// ---- Properties window ------------------------------------------------------

QString PermissionText(QFile::Permissions p) {
    const std::pair<QFile::Permission, char> bits[] = {
        {QFile::ReadOwner, 'r'}, {QFile::WriteOwner, 'w'}, {QFile::ExeOwner, 'x'},
        {QFile::ReadGroup, 'r'}, {QFile::WriteGroup, 'w'}, {QFile::ExeGroup, 'x'},
        {QFile::ReadOther, 'r'}, {QFile::WriteOther, 'w'}, {QFile::ExeOther, 'x'},
    };
    QString text;
    for (const auto& [bit, letter] : bits) text += p.testFlag(bit) ? QLatin1Char(letter) : QLatin1Char('-');
    return text;
}

QLabel* PlainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);  // a file name is never markup
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

class FilePropertiesWindow : public Form {
public:
    FilePropertiesWindow(const QFileInfo& info, QWidget* owner) : Form(owner) {
        setObjectName(QStringLiteral("FileProperties"));
        setAttribute(Qt::WA_DeleteOnClose);
        // Over a modal window a window of its own would take no input: it is
        // modal itself while it shows, and goes with its owner.
        setWindowModality(Qt::ApplicationModal);
        setCaption(info.fileName() + QStringLiteral(" Properties"));
        const FileType& type = FileTypes::instance().of(info);
        auto* layout = new QVBoxLayout(client());
        layout->setContentsMargins(12, 10, 12, 10);
        auto* form = new QFormLayout;
        auto* icon = new QLabel;
        icon->setPixmap(type.icon.pixmap(32, 32));
        form->addRow(icon, PlainLabel(info.fileName()));
        const QLocale locale;
        form->addRow(QStringLiteral("Type:"), PlainLabel(type.name));
        form->addRow(QStringLiteral("Location:"), PlainLabel(info.absolutePath()));
        if (info.isSymLink()) form->addRow(QStringLiteral("Link to:"), PlainLabel(info.symLinkTarget()));
        if (info.isFile()) {
            const QString bytes = QStringLiteral("%1 bytes").arg(locale.toString(info.size()));
            form->addRow(QStringLiteral("Size:"),
                         PlainLabel(info.size() < 1024
                                        ? bytes
                                        : QStringLiteral("%1 (%2)").arg(locale.formattedDataSize(info.size()), bytes)));
        }
        form->addRow(QStringLiteral("Modified:"),
                     PlainLabel(locale.toString(info.lastModified(), QLocale::LongFormat)));
        form->addRow(QStringLiteral("Permissions:"), PlainLabel(PermissionText(info.permissions())));
        form->addRow(QStringLiteral("Owner:"), PlainLabel(info.owner() + QLatin1Char(':') + info.group()));
        layout->addLayout(form);
        auto* close = new QPushButton(QStringLiteral("Close"));
        connect(close, &QPushButton::clicked, this, &QDialog::close);
        layout->addWidget(close, 0, Qt::AlignRight);
        adjustSize();
        move(CentreInWorkArea(width(), height(), 0, 0));
    }

protected:
    void moveEnded() override { move(ClampToWorkArea(x(), y(), width(), height())); }
};

}  // namespace

// ---- Path parts ---------------------------------------------------------------

QStringList TextParts(const QString& text, QChar separator) {
    QStringList parts;
    QString rest = TrimText(text);
    while (!rest.isEmpty()) {
        const qsizetype at = rest.indexOf(separator);
        if (at < 0) {
            parts.append(TrimText(rest));
            break;
        }
        parts.append(TrimText(rest.left(at)));
        rest.remove(0, at + 1);
        qsizetype blanks = 0;
        while (blanks < rest.size() && IsBlankOrControl(rest[blanks])) ++blanks;
        rest.remove(0, blanks);
    }
    return parts;
}

void SplitText(const QString& text, QChar separator) {
    KavoType* shared = KavoType::Instance();
    if (shared && shared->WorkList) *shared->WorkList = TextParts(text, separator);
}

void SplitPath(const QString& text) { SplitText(text, QLatin1Char('/')); }

// ---- Pictures, properties, tree nodes -----------------------------------------

void LoadSystemBitmap(QLabel* image, int kind) {
    if (kind < 0 || kind >= static_cast<int>(std::size(kPictures))) {
        image->clear();
        return;
    }
    image->setPixmap(DrawPicture(kPictures[kind], image));
}

void ShowFileProperties(const QString& path) {
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return;
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    (new FilePropertiesWindow(info, owner))->show();
}

void SetTreeNodeState(const QModelIndex& node, int state) {
    if (!node.isValid()) return;
    constexpr int mask = TreeNodeBold | TreeNodeCut;
    const int old = node.data(TreeNodeStateRole).toInt();
    const_cast<QAbstractItemModel*>(node.model())->setData(node, (old & ~mask) | (state & mask), TreeNodeStateRole);
}

}  // namespace quorvex
