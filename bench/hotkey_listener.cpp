// What listening for the copy chord costs: the X listener's own thread CPU time, first while
// no key is pressed (beside a thread blocked in poll() on a pipe for as long), then per key
// event over 2,000 XTest events (beside a bare XCB connection that selects the same raw events
// and only counts them; the ratio is what matching costs). Runs against its own Xvfb.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "platform/x_key_source.hpp"
#include "support/own_xvfb.hpp"

namespace {

using namespace std::chrono_literals;

// Each benchmark starts a private X server, attaches the threads to be compared, reads every
// thread's CPU clock before and after the load, and reports the differences as counters. Set-up
// stays out of the figures because the first reading follows it, and the second must come while
// the threads are still unjoined. Stopping the server then breaks the connections, which lets the
// blocked threads finish so the destructors can join them.
double thread_cpu_us(std::thread& thread) {
    clockid_t clock;
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0) return -1;
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// The listener on its own thread, counting the presses it reports.
struct Listener {
    platform::XKeySource source;
    std::atomic<long> presses{0};
    std::thread thread;
    bool ready = false;

    explicit Listener(const std::string& display) : source(display) {
        ready = source.open() && source.subscribe();
        // The callback ignores its flag, so chords and other reported presses count alike.
        if (ready) thread = std::thread([this] { source.listen([this](bool) { ++presses; }); });
    }
    ~Listener() {
        if (thread.joinable()) thread.join();
    }
};

// A bare connection selecting raw key presses and releases on the root window; counts them.
struct BareCounter {
    xcb_connection_t* conn;
    std::atomic<long> events{0};
    std::thread thread;

    explicit BareCounter(const std::string& display) : conn(xcb_connect(display.c_str(), nullptr)) {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        // A client has to announce its XInput 2 version before it selects such events; waiting for
        // the reply settles that first.
        std::free(xcb_input_xi_query_version_reply(conn, xcb_input_xi_query_version(conn, 2, 1), nullptr));
        // The request expects the mask words directly behind the header, hence one struct; the 1
        // in the header is the mask's length in four-byte words.
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        // The check waits for the server, so the selection has been processed before the
        // constructor returns and no later key event can precede it.
        std::free(xcb_request_check(conn, xcb_input_xi_select_events_checked(conn, root, 1, &mask.head)));
        thread = std::thread([this] {
            // Returns null once the connection breaks, which ends the thread.
            while (xcb_generic_event_t* e = xcb_wait_for_event(conn)) {
                // The 0x7f drops the bit that marks events sent by another client.
                if ((e->response_type & 0x7f) == XCB_GE_GENERIC) ++events;
                std::free(e);
            }
        });
    }
    ~BareCounter() {
        // The thread still reads from the connection, so it is joined before the disconnect.
        if (thread.joinable()) thread.join();
        xcb_disconnect(conn);
    }
};

void BM_IdleFiveSeconds(benchmark::State& state) {
    for (auto _ : state) {
        support::OwnXvfb server;
        if (!server.running()) {
            state.SkipWithError("Xvfb did not start");
            return;
        }
        double listener_us = 0, poll_us = 0;
        {
            Listener listener(server.display());
            if (!listener.ready) {
                state.SkipWithError("the listener could not open the display");
                return;
            }
            // Nothing is written and the write end stays open, so poll() sees neither data nor a
            // hang-up and sleeps until its timeout.
            int fds[2];
            if (::pipe(fds) != 0) return;
            std::thread blocked([fd = fds[0]] {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 5000);
            });
            double l0 = thread_cpu_us(listener.thread), p0 = thread_cpu_us(blocked);
            std::this_thread::sleep_for(5s);
            listener_us = thread_cpu_us(listener.thread) - l0;
            poll_us = thread_cpu_us(blocked) - p0;
            blocked.join();
            ::close(fds[0]);
            ::close(fds[1]);
            // Has to happen inside this scope: the listener's destructor joins its thread, and
            // nothing else here makes listen() return.
            server.stop();
        }
        state.counters["listener_cpu_us"] = listener_us;
        state.counters["poll_cpu_us"] = poll_us;
    }
}
BENCHMARK(BM_IdleFiveSeconds)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PerKeyEvent(benchmark::State& state) {
    constexpr int kEvents = 2000;
    for (auto _ : state) {
        support::OwnXvfb server;
        if (!server.running()) {
            state.SkipWithError("Xvfb did not start");
            return;
        }
        double listener_us = 0, bare_us = 0;
        {
            Listener listener(server.display());
            BareCounter bare(server.display());
            Display* keyboard = XOpenDisplay(server.display().c_str());
            if (!listener.ready || !keyboard) {
                state.SkipWithError("no display for the listener or the keyboard");
                return;
            }
            const KeyCode ctrl = XKeysymToKeycode(keyboard, XK_Control_L), c = XKeysymToKeycode(keyboard, XK_c);
            double l0 = thread_cpu_us(listener.thread), b0 = thread_cpu_us(bare.thread);
            // Ctrl+C chords: every press is matched against the layout, half of them are chords.
            for (int i = 0; i < kEvents / 4; ++i) {
                // 2000 / 4 = 500 chords of four events give 1,000 presses and 1,000 releases, and
                // each chord leaves both keys up.
                for (auto [key, down] : {std::pair{ctrl, true}, {c, true}, {c, false}, {ctrl, false}}) {
                    XTestFakeKeyEvent(keyboard, key, down ? True : False, CurrentTime);
                }
            }
            // Sends what Xlib has buffered and waits until the server has handled it; the two
            // threads may still be reading.
            XSync(keyboard, False);
            auto end = std::chrono::steady_clock::now() + 60s;
            // The listener counts presses only, so it is done at 1,000 while the bare counter
            // needs 2,000. After 60 seconds the readings are taken with whatever has arrived.
            while ((listener.presses < kEvents / 2 || bare.events < kEvents) && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(5ms);
            }
            listener_us = thread_cpu_us(listener.thread) - l0;
            bare_us = thread_cpu_us(bare.thread) - b0;
            // Closed before the server stops, since Xlib by default exits the process when a
            // connection is lost.
            XCloseDisplay(keyboard);
            server.stop();
        }
        // Divided by presses and releases together, like the bare figure: 8,000 us would give 4 us
        // per event.
        state.counters["listener_us_per_event"] = listener_us / kEvents;
        state.counters["bare_us_per_event"] = bare_us / kEvents;
        state.counters["ratio"] = bare_us > 0 ? listener_us / bare_us : 0;
    }
}
BENCHMARK(BM_PerKeyEvent)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
