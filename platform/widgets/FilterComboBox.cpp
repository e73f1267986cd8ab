/*
 * Splits the filter string into description and mask pairs, shows the descriptions as the items
 * and keeps the masks in `masks_` at the same indexes. `maskChanged` is emitted whenever the
 * selection changes, and once after each `setFilter`.
 */
#include "platform/widgets/FilterComboBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace quorvex {

FilterComboBox::FilterComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit maskChanged(mask()); });
}

void FilterComboBox::setFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList descriptions;
    masks_.clear();
    // Walks the parts two at a time, so an odd last part is dropped: "Text|*.txt|All" gives i=0
    // ("Text", "*.txt"), then stops because 2+1 < 3 fails, so "All" is never listed.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        descriptions.append(parts[i]);
        masks_.append(parts[i + 1]);
    }
    {
        // Clearing, adding and selecting would each fire `currentIndexChanged` with masks from
        // half-built lists; blocking them leaves only the single `maskChanged` emitted below.
        const QSignalBlocker quiet(this);
        clear();
        addItems(descriptions);
        setCurrentIndex(descriptions.isEmpty() ? -1 : 0);
    }
    emit maskChanged(mask());
}

void FilterComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.editable = true;  // the frame and face of a field
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.editable = false;  // an editable box leaves its text to the edit
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QString FilterComboBox::mask() const {
    const int index = currentIndex();
    return index >= 0 && index < masks_.size() ? masks_[index] : QStringLiteral("*.*");
}

}  // namespace quorvex
