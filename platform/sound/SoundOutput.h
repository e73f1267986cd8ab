// One clip at a time into the desktop's sound server, through the PulseAudio
// client library (PipeWire's desktops answer the same protocol). Every call
// returns at once: connecting and playing happen on the library's own thread,
// and everything shared with that thread is touched only under its lock. The
// destructor closes the stream and the connection under that lock before it
// stops the thread, so no answer of the server can reach a connection that is
// gone, whenever the process ends.
#pragma once

#include <memory>
#include <string>

namespace quorvex {

struct WaveClip;

class SoundOutput {
public:
    enum class State {
        Silent,       // nothing playing: before the first clip or after its end
        Connecting,   // a clip waits for the connection to the server
        Playing,      // the server has a stream for the clip
        Unavailable,  // no sound server answered: the clip was dropped
    };

    // `clientName` is how the server lists this program.
    explicit SoundOutput(const std::string& clientName);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Plays a copy of the clip's samples, ending the clip playing.
    void play(const WaveClip& clip);
    State state() const;

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

}  // namespace quorvex
