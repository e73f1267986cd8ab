// The program's cursor table: cursors registered under numbers, used by
// number on controls and for the whole application. An entry may be
// animated; the table then steps every control that shows it.
#pragma once

#include <QCursor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace quorvex {

// One registered cursor: a single frame, or frames shown in a step order
// with a duration per step in jiffies (1/60 s).
struct CursorEntry {
    QVector<QCursor> frames;
    QVector<int> steps;    // frame index per step; empty: the frames in order
    QVector<int> jiffies;  // duration of each step

    static CursorEntry Static(const QCursor& cursor) { return CursorEntry{{cursor}, {}, {}}; }
    bool animated() const { return frames.size() > 1; }
    int stepCount() const { return steps.isEmpty() ? static_cast<int>(frames.size()) : static_cast<int>(steps.size()); }
    const QCursor& frameAtStep(int step) const;
    int jiffiesAtStep(int step) const;
};

class CursorTable : public QObject {
    Q_OBJECT
public:
    // The program's table.
    static CursorTable& instance();

    // Registering replaces whatever was under the number; nullopt leaves it empty.
    void set(int number, std::optional<CursorEntry> entry);
    // Removes the entry and hands it back (for saving and restoring).
    std::optional<CursorEntry> take(int number);
    bool has(int number) const { return entries_.contains(number); }
    const CursorEntry* entry(int number) const;

    // The cursor shown now for the number; an empty number (and 0) gives the default arrow.
    QCursor cursor(int number) const;

    void applyTo(QWidget* control, int number);
    // The cursor of the whole application; 0 gives each control its own again.
    void setApplicationCursor(int number);
    int applicationCursor() const { return appNumber_; }

private:
    struct Animation {
        int step = 0;
        std::unique_ptr<QTimer> timer;
    };
    CursorTable() = default;
    void startAnimation(int number);
    void advance(int number);
    void refresh(int number);

    QHash<int, CursorEntry> entries_;
    std::map<int, Animation> animations_;
    QVector<QPair<QPointer<QWidget>, int>> controls_;
    int appNumber_ = 0;
};

}  // namespace quorvex
