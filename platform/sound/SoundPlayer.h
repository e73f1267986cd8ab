// Plays the executable's WAV clips from memory: returns at once, and a new
// clip replaces (stops) the one playing. A missing or unreadable clip leaves
// the player as it was; a machine without a sound server stays silent. The
// player's output ends with the player, so the process may end at any moment,
// even while a clip starts.
#pragma once

#include "platform/sound/SoundOutput.h"

#include <QString>

#include <memory>

namespace quorvex {

class SoundPlayer {
public:
    SoundPlayer();
    ~SoundPlayer();  // ends the clip playing and the connection to the server
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Starts the clip named `name` (any case); false, with nothing changed,
    // when there is no such clip or it cannot be read.
    bool play(const QString& name);

    // The resource path of the clip started last; empty before the first.
    QString current() const { return current_; }
    SoundOutput::State outputState() const;

private:
    QString current_;
    std::unique_ptr<SoundOutput> output_;  // made at the first clip
};

}  // namespace quorvex
