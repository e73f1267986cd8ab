/*
 * Keeps numbered cursor entries, the controls that show each number, and the number used as the
 * application's override cursor. Each set or take ends in refresh, which pushes the current frame
 * to every live control showing that number and to the override. An animated entry gets a
 * single-shot timer; each timeout advances the step, refreshes, and restarts the timer with that
 * step's own duration.
 */
#include "platform/cursors/CursorTable.h"

#include <QGuiApplication>
#include <QWidget>

namespace quorvex {

// The step wraps into the step count, then maps through steps when steps is given; a frame index
// outside frames falls back to frame 0. With 3 frames and steps {2, 0, 5}, step 4 wraps to step 1
// and shows frame 0, and step 2 names frame 5, so frame 0 is shown.
const QCursor& CursorEntry::frameAtStep(int step) const {
    const int count = stepCount();
    step = count > 0 ? step % count : 0;
    int frame = steps.isEmpty() ? step : steps.value(step);
    if (frame < 0 || frame >= frames.size()) frame = 0;
    return frames[frame];
}

int CursorEntry::jiffiesAtStep(int step) const {
    // With no durations given, each step lasts 10 jiffies. A zero or negative duration becomes 1,
    // so the timer does not fire at once.
    if (jiffies.isEmpty()) return 10;
    return std::max(1, jiffies.value(step % jiffies.size()));
}

CursorTable& CursorTable::instance() {
    static CursorTable* table = new CursorTable;  // lives as long as the process
    return *table;
}

void CursorTable::set(int number, std::optional<CursorEntry> entry) {
    // Erasing the animation first destroys its timer, so no tick for the replaced entry can
    // arrive. An entry without frames is treated as removal.
    animations_.erase(number);
    if (entry && !entry->frames.isEmpty())
        entries_.insert(number, std::move(*entry));
    else
        entries_.remove(number);
    startAnimation(number);
    refresh(number);
}

std::optional<CursorEntry> CursorTable::take(int number) {
    auto it = entries_.find(number);
    if (it == entries_.end()) return std::nullopt;
    CursorEntry entry = std::move(*it);
    entries_.erase(it);
    animations_.erase(number);
    refresh(number);
    return entry;
}

const CursorEntry* CursorTable::entry(int number) const {
    auto it = entries_.constFind(number);
    return it == entries_.constEnd() ? nullptr : &*it;
}

QCursor CursorTable::cursor(int number) const {
    const CursorEntry* e = entry(number);
    if (!e) return QCursor(Qt::ArrowCursor);
    auto it = animations_.find(number);
    return e->frameAtStep(it == animations_.end() ? 0 : it->second.step);
}

void CursorTable::applyTo(QWidget* control, int number) {
    for (auto& pair : controls_) {
        if (pair.first == control) {
            pair.second = number;
            control->setCursor(cursor(number));
            return;
        }
    }
    controls_.append({QPointer<QWidget>(control), number});
    control->setCursor(cursor(number));
}

void CursorTable::setApplicationCursor(int number) {
    // Removes this table's previous override before setting a new one, so changes replace it
    // instead of stacking on Qt's override stack.
    if (appNumber_ != 0) QGuiApplication::restoreOverrideCursor();
    appNumber_ = number;
    if (number != 0) QGuiApplication::setOverrideCursor(cursor(number));
}

void CursorTable::startAnimation(int number) {
    const CursorEntry* e = entry(number);
    if (!e || !e->animated()) return;
    Animation& animation = animations_[number];
    animation.step = 0;
    animation.timer = std::make_unique<QTimer>();
    animation.timer->setSingleShot(true);
    connect(animation.timer.get(), &QTimer::timeout, this, [this, number] { advance(number); });
    // Jiffies become milliseconds by integer division: 10 jiffies give 166 ms.
    animation.timer->start(e->jiffiesAtStep(0) * 1000 / 60);
}

void CursorTable::advance(int number) {
    auto it = animations_.find(number);
    const CursorEntry* e = entry(number);
    if (it == animations_.end() || !e) return;
    it->second.step = (it->second.step + 1) % e->stepCount();
    refresh(number);
    it->second.timer->start(e->jiffiesAtStep(it->second.step) * 1000 / 60);
}

void CursorTable::refresh(int number) {
    const QCursor shown = cursor(number);
    // Walking backwards lets removeAt drop destroyed controls without skipping the next one.
    for (qsizetype i = controls_.size() - 1; i >= 0; --i) {
        if (!controls_[i].first) {
            controls_.removeAt(i);
            continue;
        }
        if (controls_[i].second == number) controls_[i].first->setCursor(shown);
    }
    if (appNumber_ == number && number != 0) QGuiApplication::changeOverrideCursor(shown);
}

}  // namespace quorvex
