// The utility unit: window placement and the system menu's shape, and the
// helpers of the single-line edits.
#pragma once

#include <QChar>
#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>

class QFont;
class QLineEdit;

namespace quorvex {

class Form;
class SystemMenu;

// ---- Window placement -------------------------------------------------------

// The primary screen's work area: WAL, WAT (left and top edges), WAW, WAH
// (width and height).
struct WorkArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

inline constexpr int WorkAreaMargin = 1;
inline constexpr int AboutCommandId = 2024;
inline constexpr const char* AboutItemText = "&About...";

// Read afresh at every call: the primary screen's available geometry.
WorkArea PrimaryWorkArea();

// Where a window dragged or sized partly off the work area goes back to.
QPoint ClampToWorkArea(int left, int top, int width, int height, const WorkArea& area);
QPoint ClampToWorkArea(int left, int top, int width, int height);

// Placement codes: horizontally 0 centred, 1 left, 3 right; vertically 0 centred, 2 top, 4 bottom.
QPoint CentreInWorkArea(int width, int height, std::uint8_t horzPlacement, std::uint8_t vertPlacement,
                        const WorkArea& area);
QPoint CentreInWorkArea(int width, int height, std::uint8_t horzPlacement, std::uint8_t vertPlacement);

// Strips a standard system menu to Move (Size), Close and adds the About item.
void TrimSystemMenu(SystemMenu& menu, bool keepSize);
void TrimSystemMenu(Form& form, bool keepSize);

// ---- Edit-field helpers -----------------------------------------------------

// Shows the path with its end in view; a path wider than the edit becomes its tooltip.
void ShowPathInEdit(QLineEdit* edit, const QString& path);

// Width of the text in pixels when drawn in the font, measured on the shared canvas.
int TextWidthInFont(const QString& text, const QFont& font);

// The key filter of the unit-name edit: lets only an identifier be typed.
// A refused key becomes QChar(0) and the system beeps.
void FilterIdentifierKey(QLineEdit* sender, QChar& key);

// Runs FilterIdentifierKey on every typed character of an edit and drops the refused ones.
class IdentifierKeyFilter : public QObject {
    Q_OBJECT
public:
    explicit IdentifierKeyFilter(QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
};

}  // namespace quorvex
