// A combo box of file filters: fed by "description|mask|description|mask",
// it lists the descriptions and gives the mask of the selected one.
#pragma once

#include <QComboBox>
#include <QStringList>

namespace quorvex {

class FilterComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit FilterComboBox(QWidget* parent = nullptr);

    // Lists the filter's descriptions and selects the first. A description
    // without a mask after it is left out.
    void setFilter(const QString& filter);
    // The selected description's mask; "*.*" when the filter has no entry.
    QString mask() const;

signals:
    void maskChanged(const QString& mask);

protected:
    // Drawn as a text field (the palette's base behind the text), not as a
    // button face, which reads as a disabled control.
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList masks_;
};

}  // namespace quorvex
