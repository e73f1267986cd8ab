// The window program's start against a bare Qt Widgets window of the same
// size, in one run: from exec to the window on the screen, that is mapped and
// painted, on an X server of the benchmark's own, the two started in turns.
//
//   quorvex-startup-bench QUORVEX BARE_WINDOW [RUNS]
//
// Prints each program's median and their ratio; target: quorvex at most 1.3
// times the bare window. Exit status 1 when it is missed. The processor time
// each had used by then is printed too: on a busy machine it moves less.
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
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace test = quorvex::test;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quorvex-startup-bench QUORVEX BARE_WINDOW [RUNS]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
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

    // One start of each first, unmeasured: the files are in the page cache for both.
    TimeToWindow(x, root, argv[2], display, home);
    TimeToWindow(x, root, argv[1], display, home);
    std::vector<double> quorvex, bare, quorvexCpu, bareCpu;
    for (int run = 0; run < runs; ++run) {
        const StartTime b = TimeToWindow(x, root, argv[2], display, home);
        const StartTime q = TimeToWindow(x, root, argv[1], display, home);
        bare.push_back(b.seconds), bareCpu.push_back(b.cpu);
        quorvex.push_back(q.seconds), quorvexCpu.push_back(q.cpu);
        std::printf("run %d: bare window %.1f ms (processor %.1f ms), quorvex %.1f ms (processor %.1f ms)\n", run + 1,
                    b.seconds * 1000, b.cpu * 1000, q.seconds * 1000, q.cpu * 1000);
    }
    xcb_disconnect(x);

    const double ratio = Median(quorvex) / Median(bare);
    const bool ok = ratio <= 1.3;
    std::printf("start to window on the screen, %d starts each in turns (medians)\n", runs);
    std::printf("quorvex / bare window     %5.2f   (%.1f ms / %.1f ms; target <= 1.3)   %s\n", ratio,
                Median(quorvex) * 1000, Median(bare) * 1000, ok ? "ok" : "MISSED");
    // Less moved by other work on the machine than the time on the clock.
    std::printf("processor time used       %5.2f   (%.1f ms / %.1f ms)\n", Median(quorvexCpu) / Median(bareCpu),
                Median(quorvexCpu) * 1000, Median(bareCpu) * 1000);
    return ok ? 0 : 1;
}
