/*
 * Plays one clip at a time through the sound server's client library, which is opened at run time
 * with its functions looked up all together. The first play creates and starts a threaded loop,
 * and every later step runs under that loop's lock. play copies the clip, then either connects a
 * context, starts a stream at once, or leaves the clip waiting for the context's ready callback.
 * The write callback feeds the samples in pieces and drains the stream after the last byte; once
 * the drain finishes, the stream ends and the state returns to Silent. Any failure drops the clip
 * and marks the output Unavailable until the next play.
 */
#include "platform/sound/SoundOutput.h"
#include "platform/system/LibrarySymbols.h"

#include "platform/sound/WaveClip.h"

#include <pulse/pulseaudio.h>

#include <dlfcn.h>

#include <algorithm>
#include <vector>

namespace quorvex {
namespace {

// The sound server's client library, opened at the first clip: linked, it
// and the libraries it brings cost every start of the window program their
// loading before main (about 6 ms), while the first clip plays only once the
// window shows. Null when the library cannot be opened: then nothing plays.
struct PulseLibrary {
    // Each pointer has the type of the library function it is named after, so calls through it are
    // checked against the library's header.
    decltype(&pa_context_connect) context_connect = nullptr;
    decltype(&pa_context_disconnect) context_disconnect = nullptr;
    decltype(&pa_context_get_state) context_get_state = nullptr;
    decltype(&pa_context_new) context_new = nullptr;
    decltype(&pa_context_set_state_callback) context_set_state_callback = nullptr;
    decltype(&pa_context_unref) context_unref = nullptr;
    decltype(&pa_operation_unref) operation_unref = nullptr;
    decltype(&pa_stream_connect_playback) stream_connect_playback = nullptr;
    decltype(&pa_stream_disconnect) stream_disconnect = nullptr;
    decltype(&pa_stream_drain) stream_drain = nullptr;
    decltype(&pa_stream_get_state) stream_get_state = nullptr;
    decltype(&pa_stream_new) stream_new = nullptr;
    decltype(&pa_stream_set_state_callback) stream_set_state_callback = nullptr;
    decltype(&pa_stream_set_write_callback) stream_set_write_callback = nullptr;
    decltype(&pa_stream_unref) stream_unref = nullptr;
    decltype(&pa_stream_write) stream_write = nullptr;
    decltype(&pa_threaded_mainloop_free) threaded_mainloop_free = nullptr;
    decltype(&pa_threaded_mainloop_get_api) threaded_mainloop_get_api = nullptr;
    decltype(&pa_threaded_mainloop_lock) threaded_mainloop_lock = nullptr;
    decltype(&pa_threaded_mainloop_new) threaded_mainloop_new = nullptr;
    decltype(&pa_threaded_mainloop_start) threaded_mainloop_start = nullptr;
    decltype(&pa_threaded_mainloop_stop) threaded_mainloop_stop = nullptr;
    decltype(&pa_threaded_mainloop_unlock) threaded_mainloop_unlock = nullptr;
};

// The lambda runs once, on the first call. A failed open or any missing function leaves the result
// null for the rest of the process, and the library handle is never closed here.
const PulseLibrary* Pulse() {
    static const PulseLibrary* const pulse = []() -> const PulseLibrary* {
        // RTLD_NOW resolves the library's symbols when it is opened, so a failure shows up here
        // rather than at a later call; RTLD_LOCAL keeps those symbols out of global lookup.
        void* library = ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        // A function-local static, so the returned pointer stays valid after the lambda returns.
        static PulseLibrary p;
        FindSymbol(library, "pa_context_connect", p.context_connect);
        FindSymbol(library, "pa_context_disconnect", p.context_disconnect);
        FindSymbol(library, "pa_context_get_state", p.context_get_state);
        FindSymbol(library, "pa_context_new", p.context_new);
        FindSymbol(library, "pa_context_set_state_callback", p.context_set_state_callback);
        FindSymbol(library, "pa_context_unref", p.context_unref);
        FindSymbol(library, "pa_operation_unref", p.operation_unref);
        FindSymbol(library, "pa_stream_connect_playback", p.stream_connect_playback);
        FindSymbol(library, "pa_stream_disconnect", p.stream_disconnect);
        FindSymbol(library, "pa_stream_drain", p.stream_drain);
        FindSymbol(library, "pa_stream_get_state", p.stream_get_state);
        FindSymbol(library, "pa_stream_new", p.stream_new);
        FindSymbol(library, "pa_stream_set_state_callback", p.stream_set_state_callback);
        FindSymbol(library, "pa_stream_set_write_callback", p.stream_set_write_callback);
        FindSymbol(library, "pa_stream_unref", p.stream_unref);
        FindSymbol(library, "pa_stream_write", p.stream_write);
        FindSymbol(library, "pa_threaded_mainloop_free", p.threaded_mainloop_free);
        FindSymbol(library, "pa_threaded_mainloop_get_api", p.threaded_mainloop_get_api);
        FindSymbol(library, "pa_threaded_mainloop_lock", p.threaded_mainloop_lock);
        FindSymbol(library, "pa_threaded_mainloop_new", p.threaded_mainloop_new);
        FindSymbol(library, "pa_threaded_mainloop_start", p.threaded_mainloop_start);
        FindSymbol(library, "pa_threaded_mainloop_stop", p.threaded_mainloop_stop);
        FindSymbol(library, "pa_threaded_mainloop_unlock", p.threaded_mainloop_unlock);
        // All functions or none: the output only ever works with a complete set.
        if (!p.context_connect || !p.context_disconnect || !p.context_get_state || !p.context_new ||
            !p.context_set_state_callback || !p.context_unref || !p.operation_unref || !p.stream_connect_playback ||
            !p.stream_disconnect || !p.stream_drain || !p.stream_get_state || !p.stream_new ||
            !p.stream_set_state_callback || !p.stream_set_write_callback || !p.stream_unref || !p.stream_write ||
            !p.threaded_mainloop_free || !p.threaded_mainloop_get_api || !p.threaded_mainloop_lock ||
            !p.threaded_mainloop_new || !p.threaded_mainloop_start || !p.threaded_mainloop_stop ||
            !p.threaded_mainloop_unlock)
            return nullptr;
        return &p;
    }();
    return pulse;
}

}  // namespace

// Everything below runs either on the caller's thread holding the loop's lock,
// or in a callback on the loop's thread, which holds the lock while it calls.
struct SoundOutput::Shared {
    std::string clientName;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    // Held here because the loop's thread keeps writing from it after play has returned.
    std::vector<std::uint8_t> samples;  // the clip playing or waiting for the connection
    pa_sample_spec spec{};
    // Count of bytes of samples already handed to the stream; the next write starts at this
    // offset.
    std::size_t written = 0;
    bool waiting = false;  // a clip waits for the connection
    State state = State::Silent;

    // Clearing the callbacks before the disconnect stops later callbacks for this stream from
    // reaching Shared. Nulling stream makes the st != stream checks reject any callback that still
    // arrives.
    void endStream() {
        if (!stream) return;
        Pulse()->stream_set_write_callback(stream, nullptr, nullptr);
        Pulse()->stream_set_state_callback(stream, nullptr, nullptr);
        Pulse()->stream_disconnect(stream);
        Pulse()->stream_unref(stream);
        stream = nullptr;
    }

    void endContext() {
        if (!context) return;
        Pulse()->context_set_state_callback(context, nullptr, nullptr);
        Pulse()->context_disconnect(context);
        Pulse()->context_unref(context);
        context = nullptr;
    }

    // Drops the clip, whether it is waiting or playing. The context stays; the next play replaces
    // it once its state is no longer good.
    void unavailable() {
        waiting = false;
        endStream();
        state = State::Unavailable;
    }

    // Replaces any old context. When the new context reports ready, its state callback starts the
    // waiting clip.
    void connect() {
        endContext();
        context = Pulse()->context_new(Pulse()->threaded_mainloop_get_api(loop), clientName.c_str());
        if (!context) return unavailable();
        Pulse()->context_set_state_callback(context, &Shared::onContextState, this);
        // No flags: the user's own client configuration decides, as for every
        // other program of the desktop, whether a missing server is started.
        if (Pulse()->context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
            endContext();
            return unavailable();
        }
        state = State::Connecting;
    }

    // Resetting written to 0 makes every new stream send the clip from its first byte. A failed
    // playback connection ends the stream through unavailable.
    void startStream() {
        waiting = false;
        written = 0;
        stream = Pulse()->stream_new(context, "clip", &spec, nullptr);
        if (!stream) return unavailable();
        Pulse()->stream_set_write_callback(stream, &Shared::onWritable, this);
        Pulse()->stream_set_state_callback(stream, &Shared::onStreamState, this);
        if (Pulse()->stream_connect_playback(stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
            return unavailable();
        state = State::Playing;
    }

    static void onContextState(pa_context* c, void* self) {
        auto* s = static_cast<Shared*>(self);
        switch (Pulse()->context_get_state(c)) {
            case PA_CONTEXT_READY:
                if (s->waiting) s->startStream();
                break;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                // The context is replaced at the next clip; it cannot be ended
                // from inside its own callback.
                s->unavailable();
                break;
            default: break;
        }
    }

    // The st != stream check rejects callbacks from a stream that has already been replaced. Each
    // piece is the smaller of what the server asks for and what is left: with 10000 bytes, 8192
    // written and 4096 asked, 1808 go out. After the last byte the write callback is removed and a
    // drain is requested; its handle is released at once, because the result arrives through
    // onDrained.
    static void onWritable(pa_stream* st, std::size_t bytes, void* self) {
        auto* s = static_cast<Shared*>(self);
        if (st != s->stream) return;
        const std::size_t count = std::min(bytes, s->samples.size() - s->written);
        // Without a free function the library copies the bytes.
        if (count > 0 &&
            Pulse()->stream_write(st, s->samples.data() + s->written, count, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return s->unavailable();
        s->written += count;
        if (s->written == s->samples.size()) {
            Pulse()->stream_set_write_callback(st, nullptr, nullptr);
            if (pa_operation* drain = Pulse()->stream_drain(st, &Shared::onDrained, self))
                Pulse()->operation_unref(drain);
        }
    }

    // The clip has been heard to its end: the stream goes back to the server.
    static void onDrained(pa_stream* st, int, void* self) {
        auto* s = static_cast<Shared*>(self);
        // Ignores a drain that finishes for a stream a newer clip has already replaced.
        if (st != s->stream) return;
        s->endStream();
        s->state = State::Silent;
    }

    static void onStreamState(pa_stream* st, void* self) {
        auto* s = static_cast<Shared*>(self);
        // Only failure matters here. The normal end is handled by onDrained.
        if (st == s->stream && Pulse()->stream_get_state(st) == PA_STREAM_FAILED) s->unavailable();
    }
};

namespace {

// Holds the loop's lock for its scope, so the calling thread does not touch Shared while a
// callback runs on the loop's thread.
class Lock {
public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { Pulse()->threaded_mainloop_lock(loop_); }
    ~Lock() { Pulse()->threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

}  // namespace

SoundOutput::SoundOutput(const std::string& clientName) : shared_(std::make_unique<Shared>()) {
    shared_->clientName = clientName;
}

// No loop means play never started one, so there is nothing to end. The stream and context end
// under the lock, and the lock is released before the loop thread is stopped and freed, because
// that thread takes the same lock to run its callbacks.
SoundOutput::~SoundOutput() {
    if (!shared_->loop) return;
    {
        Lock lock(shared_->loop);
        shared_->endStream();
        shared_->endContext();
    }
    Pulse()->threaded_mainloop_stop(shared_->loop);
    Pulse()->threaded_mainloop_free(shared_->loop);
}

void SoundOutput::play(const WaveClip& clip) {
    Shared& s = *shared_;
    // The loop is made at the first clip. If the library is missing or the loop cannot start, this
    // clip is Unavailable and loop stays null, so the next play tries again.
    if (!s.loop) {
        if (!Pulse()) {
            s.state = State::Unavailable;
            return;
        }
        s.loop = Pulse()->threaded_mainloop_new();
        if (s.loop && Pulse()->threaded_mainloop_start(s.loop) < 0) {
            Pulse()->threaded_mainloop_free(s.loop);
            s.loop = nullptr;
        }
        if (!s.loop) {
            s.state = State::Unavailable;
            return;
        }
    }
    // From here the loop's thread may run callbacks, so Shared is touched only under the lock.
    // endStream then cuts off the clip that is still playing.
    Lock lock(s.loop);
    s.endStream();
    s.samples = clip.samples;
    // Any size other than 8 is sent as signed 16-bit little-endian. That matches the 16-bit PCM
    // the reader keeps and what the ADPCM decoder produces.
    s.spec.format = clip.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    s.spec.rate = static_cast<std::uint32_t>(clip.sampleRate);
    s.spec.channels = static_cast<std::uint8_t>(clip.channels);
    s.waiting = true;
    // A missing or failed context is reconnected. A ready one takes the clip at once. One still
    // connecting keeps the clip waiting for its ready callback.
    if (!s.context || !PA_CONTEXT_IS_GOOD(Pulse()->context_get_state(s.context)))
        s.connect();
    else if (Pulse()->context_get_state(s.context) == PA_CONTEXT_READY)
        s.startStream();
    else
        s.state = State::Connecting;
}

SoundOutput::State SoundOutput::state() const {
    // Before the loop exists no other thread can change state, so it is read without the lock.
    if (!shared_->loop) return shared_->state;
    Lock lock(shared_->loop);
    return shared_->state;
}

}  // namespace quorvex
