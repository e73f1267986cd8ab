/*
 * Plays one PCM clip at a time through a PulseAudio threaded main loop, which is made on the first
 * `play` and kept until destruction. One context is connected and reused for later clips; each
 * `play` replaces the stream, and a clip that arrives before the context is ready waits for it.
 * `state` moves from Silent to Connecting or Playing and back to Silent once the clip has drained,
 * or to Unavailable when the loop, context or stream fails. The next `play` reconnects.
 */
#include "platform/SoundOutput.h"

#include "platform/WaveClip.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <vector>

namespace quorvex {

// Everything below runs either on the caller's thread holding the loop's lock,
// or in a callback on the loop's thread, which holds the lock while it calls.
struct SoundOutput::Shared {
    std::string clientName;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    std::vector<std::uint8_t> samples;  // the clip playing or waiting for the connection
    pa_sample_spec spec{};
    // Bytes of `samples` already handed to the server.
    std::size_t written = 0;
    bool waiting = false;  // a clip waits for the connection
    State state = State::Silent;

    // Callbacks are removed before the disconnect, so a dropped stream no longer reaches this
    // object.
    void endStream() {
        if (!stream) return;
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    void endContext() {
        if (!context) return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // The context is left as it is; the next `play` replaces it when it has failed.
    void unavailable() {
        waiting = false;
        endStream();
        state = State::Unavailable;
    }

    // Any earlier context, such as a failed one, is dropped first.
    void connect() {
        endContext();
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), clientName.c_str());
        if (!context) return unavailable();
        pa_context_set_state_callback(context, &Shared::onContextState, this);
        // No flags: the user's own client configuration decides, as for every
        // other program of the desktop, whether a missing server is started.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
            endContext();
            return unavailable();
        }
        // It becomes ready later, in `onContextState`.
        state = State::Connecting;
    }

    // Expects a ready context and a `spec` set by `play`.
    void startStream() {
        waiting = false;
        written = 0;
        stream = pa_stream_new(context, "clip", &spec, nullptr);
        if (!stream) return unavailable();
        pa_stream_set_write_callback(stream, &Shared::onWritable, this);
        pa_stream_set_state_callback(stream, &Shared::onStreamState, this);
        if (pa_stream_connect_playback(stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
            return unavailable();
        state = State::Playing;
    }

    static void onContextState(pa_context* c, void* self) {
        auto* s = static_cast<Shared*>(self);
        switch (pa_context_get_state(c)) {
            case PA_CONTEXT_READY:
                // Starts a stream only if a clip still waits, so a `stop` made while connecting
                // cancels the start.
                if (s->waiting) s->startStream();
                break;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                // The context is replaced at the next clip; it cannot be ended
                // from inside its own callback.
                s->unavailable();
                break;
            default:
                break;
        }
    }

    static void onWritable(pa_stream* st, std::size_t bytes, void* self) {
        auto* s = static_cast<Shared*>(self);
        // A callback for a stream that is no longer the current one does nothing.
        if (st != s->stream) return;
        // The server may ask for more than remains. For example, with 10000 samples, 8000 written
        // and 4096 requested, 2000 bytes are written.
        const std::size_t count = std::min(bytes, s->samples.size() - s->written);
        // Without a free function the library copies the bytes.
        if (count > 0 && pa_stream_write(st, s->samples.data() + s->written, count, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return s->unavailable();
        s->written += count;
        // Once all bytes are handed over, no more writes are wanted, and the drain waits until the
        // server has played them.
        if (s->written == s->samples.size()) {
            pa_stream_set_write_callback(st, nullptr, nullptr);
            // Only this reference to the operation is dropped; `onDrained` is still called when
            // the drain ends.
            if (pa_operation* drain = pa_stream_drain(st, &Shared::onDrained, self)) pa_operation_unref(drain);
        }
    }

    // The clip has been heard to its end: the stream goes back to the server.
    static void onDrained(pa_stream* st, int, void* self) {
        auto* s = static_cast<Shared*>(self);
        if (st != s->stream) return;
        s->endStream();
        s->state = State::Silent;
    }

    static void onStreamState(pa_stream* st, void* self) {
        auto* s = static_cast<Shared*>(self);
        // Only a failure of the current stream matters; other state changes are ignored.
        if (st == s->stream && pa_stream_get_state(st) == PA_STREAM_FAILED) s->unavailable();
    }
};

namespace {

// Holds the loop's lock for the scope, as every touch of `Shared` from the caller's thread
// requires.
class Lock {
public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

}  // namespace

// Nothing connects and no thread starts until the first `play`.
SoundOutput::SoundOutput(const std::string& clientName) : shared_(std::make_unique<Shared>()) {
    shared_->clientName = clientName;
}

SoundOutput::~SoundOutput() {
    // Never played: there is no loop and nothing to end.
    if (!shared_->loop) return;
    {
        Lock lock(shared_->loop);
        shared_->endStream();
        shared_->endContext();
    }
    // The loop is stopped only after the lock is released.
    pa_threaded_mainloop_stop(shared_->loop);
    pa_threaded_mainloop_free(shared_->loop);
}

void SoundOutput::play(const WaveClip& clip) {
    Shared& s = *shared_;
    if (!s.loop) {
        s.loop = pa_threaded_mainloop_new();
        // When the start fails, the loop is freed and the state becomes Unavailable; the next
        // `play` tries again.
        if (s.loop && pa_threaded_mainloop_start(s.loop) < 0) {
            pa_threaded_mainloop_free(s.loop);
            s.loop = nullptr;
        }
        if (!s.loop) {
            s.state = State::Unavailable;
            return;
        }
    }
    Lock lock(s.loop);
    s.endStream();
    s.samples = clip.samples;
    // 8-bit clips are unsigned, and any other width is treated as signed 16-bit little-endian.
    s.spec.format = clip.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    s.spec.rate = static_cast<std::uint32_t>(clip.sampleRate);
    s.spec.channels = static_cast<std::uint8_t>(clip.channels);
    s.waiting = true;
    // With no context or a failed one, it reconnects; with a ready one, the clip starts at once;
    // otherwise it waits for `onContextState`.
    if (!s.context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(s.context)))
        s.connect();
    else if (pa_context_get_state(s.context) == PA_CONTEXT_READY)
        s.startStream();
    else
        s.state = State::Connecting;
}

void SoundOutput::stop() {
    if (!shared_->loop) return;
    Lock lock(shared_->loop);
    shared_->waiting = false;
    shared_->endStream();
    shared_->state = State::Silent;
}

SoundOutput::State SoundOutput::state() const {
    // With no loop there is no other thread, so the state is read without a lock.
    if (!shared_->loop) return shared_->state;
    Lock lock(shared_->loop);
    return shared_->state;
}

}  // namespace quorvex
