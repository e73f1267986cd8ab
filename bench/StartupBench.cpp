// The window program's start against a bare Qt Widgets window of the same
// size, in one run: from exec to the window on the screen, that is mapped and
// painted, on an X server of the benchmark's own, the programs started in turns.
//
//   quorvex-startup-bench QUORVEX BARE_WINDOW [RUNS [VARIANT...]]
//
// Prints each program's median and their ratio; target: quorvex at most 1.4
// times the bare window. Exit status 1 when it is missed. The processor time
// each had used by then is printed too: on a busy machine it moves less.
//
// Each VARIANT is another build of quorvex (one with a change to weigh),
// started in the same turns; for each, the median of its time over quorvex's
// in the same turn is printed, with the middle half of those ratios. Each
// turn starts the programs in another order, so that none always follows the
// same one.
#include "Process.h"
#include "TestFiles.h"
#include "XServer.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace test = quorvex::test;
using Clock = std::chrono::steady_clock;

// The value below which `share` of the sorted values lie (0.5: the median).
double Quantile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const double at = share * static_cast<double>(values.size() - 1);
    const std::size_t below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

double Median(std::vector<double> values) { return Quantile(std::move(values), 0.5); }

// One start of `program` on `display`, its settings and state in `home`.
test::Command Start(const char* program, const std::string& display, const std::string& home) {
    return {.args = {program},
            .environment = {{"DISPLAY", display},
                            {"QT_QPA_PLATFORM", "xcb"},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            {"XDG_RUNTIME_DIR", home + "/runtime"},
                            {"XDG_CONFIG_HOME", home + "/config"},
                            {"XDG_STATE_HOME", home + "/state"}},
            .output = test::Sink::Nothing(),
            .errors = test::Sink::Nothing()};
}

// True once the window shows something other than the black of the empty
// screen it was mapped over, at a few points of its face.
bool Painted(xcb_connection_t* x, xcb_window_t root, int left, int top, int width, int height) {
    const int points[][2] = {{width / 2, height / 2}, {width / 4, 10}, {width - 20, height - 10}, {20, height / 2}};
    for (const auto& p : points) {
        xcb_get_image_cookie_t cookie =
            xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(left + p[0]),
                          static_cast<int16_t>(top + p[1]), 1, 1, 0xffffffff);
        xcb_get_image_reply_t* image = xcb_get_image_reply(x, cookie, nullptr);
        if (!image) continue;
        const std::uint8_t* data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        const bool lit = std::any_of(data, data + std::min(length, 3), [](std::uint8_t b) { return b != 0; });
        std::free(image);
        if (lit) return true;
    }
    return false;
}

struct StartTime {
    double seconds = -1;  // from the exec to the window mapped and painted
    double cpu = -1;      // processor time the program had used by then, user and system
};

// One start of `program`, ended once its window is on the screen.
StartTime TimeToWindow(xcb_connection_t* x, xcb_window_t root, const char* program, const std::string& display,
                       const std::string& home) {
    const Clock::time_point start = Clock::now();
    test::Process started(Start(program, display, home));
    xcb_window_t mapped = XCB_NONE;
    while (mapped == XCB_NONE) {
        xcb_generic_event_t* event = xcb_wait_for_event(x);
        if (!event) break;
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (!map->override_redirect) mapped = map->window;
        }
        std::free(event);
    }
    double seconds = -1;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x, xcb_get_geometry(x, mapped), nullptr);
    if (g) {
        while (std::chrono::duration<double>(Clock::now() - start).count() < 30) {
            if (Painted(x, root, g->x, g->y, g->width, g->height)) {
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
                break;
            }
            ::usleep(500);
        }
        std::free(g);
    }
    started.Kill();
    const double cpu = started.ProcessorSeconds();
    // The screen is black again before the next start.
    xcb_flush(x);
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) std::free(event);
    return {seconds, cpu};
}

struct Timings {
    std::vector<double> seconds, cpu;
};

// The ratios of `a`'s times to `b`'s, turn by turn.
std::vector<double> TurnRatios(const Timings& a, const Timings& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.seconds.size(); ++i) ratios.push_back(a.seconds[i] / b.seconds[i]);
    return ratios;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quorvex-startup-bench QUORVEX BARE_WINDOW [RUNS [VARIANT...]]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    // The bare window first, then quorvex, then the variants.
    std::vector<const char*> programs = {argv[2], argv[1]};
    for (int i = 4; i < argc; ++i) programs.push_back(argv[i]);
    const std::size_t count = programs.size();
    const test::XServer server;
    const std::string display = server.display();
    if (display.empty()) {
        std::fprintf(stderr, "%s\n", server.failure().c_str());
        return 2;
    }
    const test::TempDir temporary;
    const std::string home = temporary.path();
    ::mkdir((home + "/runtime").c_str(), 0700);
    xcb_connection_t* x = xcb_connect(display.c_str(), nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    // One start of each first, unmeasured: the files are in the page cache for all.
    for (const char* program : programs) TimeToWindow(x, root, program, display, home);
    std::vector<Timings> timings(count);
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t which = (static_cast<std::size_t>(run) + k) % count;
            const StartTime t = TimeToWindow(x, root, programs[which], display, home);
            timings[which].seconds.push_back(t.seconds);
            timings[which].cpu.push_back(t.cpu);
        }
        std::printf("run %d: bare window %.1f ms (processor %.1f ms), quorvex %.1f ms (processor %.1f ms)", run + 1,
                    timings[0].seconds.back() * 1000, timings[0].cpu.back() * 1000, timings[1].seconds.back() * 1000,
                    timings[1].cpu.back() * 1000);
        for (std::size_t v = 2; v < count; ++v)
            std::printf(", variant %zu %.1f ms", v - 1, timings[v].seconds.back() * 1000);
        std::printf("\n");
    }
    xcb_disconnect(x);

    const Timings& bare = timings[0];
    const Timings& quorvex = timings[1];
    const double ratio = Median(quorvex.seconds) / Median(bare.seconds);
    const bool ok = ratio <= 1.4;
    std::printf("start to window on the screen, %d starts each in turns (medians)\n", runs);
    std::printf("quorvex / bare window     %5.2f   (%.1f ms / %.1f ms; target <= 1.4)   %s\n", ratio,
                Median(quorvex.seconds) * 1000, Median(bare.seconds) * 1000, ok ? "ok" : "MISSED");
    const std::vector<double> turns = TurnRatios(quorvex, bare);
    std::printf("  turn by turn             %5.2f   (middle half %.2f to %.2f)\n", Median(turns), Quantile(turns, 0.25),
                Quantile(turns, 0.75));
    // Less moved by other work on the machine than the time on the clock.
    std::printf("processor time used       %5.2f   (%.1f ms / %.1f ms)\n", Median(quorvex.cpu) / Median(bare.cpu),
                Median(quorvex.cpu) * 1000, Median(bare.cpu) * 1000);
    for (std::size_t v = 2; v < count; ++v) {
        const std::vector<double> againstQuorvex = TurnRatios(timings[v], quorvex);
        std::printf(
            "variant %zu / quorvex      %5.3f   (middle half %.3f to %.3f; %.1f ms, %.2f x bare window; "
            "processor %.1f ms)   %s\n",
            v - 1, Median(againstQuorvex), Quantile(againstQuorvex, 0.25), Quantile(againstQuorvex, 0.75),
            Median(timings[v].seconds) * 1000, Median(timings[v].seconds) / Median(bare.seconds),
            Median(timings[v].cpu) * 1000, programs[v]);
    }
    return ok ? 0 : 1;
}
