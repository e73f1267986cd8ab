// Plays the executable's WAV clips: returns at once, and a new clip replaces
// the one playing. A missing clip, or a machine without sound, stays silent.
#pragma once

#include <QString>

#include <memory>

class QSoundEffect;

namespace quorvex {

class SoundPlayer {
public:
    static SoundPlayer& instance();
    ~SoundPlayer();

    // Starts the clip named `name` (any case); false when there is no such clip.
    bool play(const QString& name);
    // The resource path of the clip started last; empty before the first.
    QString current() const { return current_; }

private:
    SoundPlayer();
    std::unique_ptr<QSoundEffect> effect_;
    QString current_;
};

}  // namespace quorvex
