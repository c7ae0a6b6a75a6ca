/*
 * Saves and restores the main window's frame, brings that window forward, and drives it from a
 * polled command file. Saving and restoring go through the window file's path, with the placement
 * step turning a saved or absent frame into a final one. The test hook polls on its own detached
 * thread, parses each new line and passes window commands to the main thread, where execute picks
 * the effect by command type.
 */
#include "winpos/winpos.hpp"

#include <chrono>
#include <memory>
#include <thread>
#include <type_traits>

#include "runtime/detached_thread.hpp"
#include "util/env.hpp"
#include "util/file_io.hpp"
#include "winpos/frame_log.hpp"
#include "winpos/placement.hpp"
#include "winpos/window_file.hpp"

namespace winpos {

std::optional<Frame> frame(const Window& window) {
    return window.frame();
}

void save(const Window& window) {
    // Returning here leaves the file untouched, so the frame from the last save of a visible
    // window survives hiding or minimising.
    if (!window.visible() || window.minimized()) return;
    auto current = frame(window);
    auto path = file();
    if (!current || !path) return;
    write_frame(*path, *current);
}

void restore(Window& window, const Desktop& desktop) {
    std::optional<Frame> saved;
    // No folder, no file and an incomplete file all leave `saved` empty, and place then works from
    // the monitors and pointer alone.
    if (auto path = file()) saved = read_frame(*path);
    Frame placed = place(saved, desktop.monitors(), desktop.pointer());
    window.set_size(placed.w, placed.h);
    window.set_position(placed.x, placed.y);
}

Window* show_main(Desktop& desktop) {
    Window* window = nullptr;
    // Capturing the local by reference works because run_on_main returns only after the task has
    // run; `window` is therefore set before it is returned.
    desktop.run_on_main([&] {
        window = desktop.main_window();
        if (window == nullptr) return;
        window->show();
        window->unminimize();
        window->focus();
    });
    return window;
}

void execute(Window& window, const TestCommand& command, const std::filesystem::path& frame_log,
             const TestHookActions& actions) {
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, ReportFrame>) {
                auto current = frame(window);
                if (!current) return;
                append_frame_log(frame_log, frame_log_line(*current, window.visible(), window.focused()));
            } else if constexpr (std::is_same_v<C, Hide>) {
                window.hide();
            } else if constexpr (std::is_same_v<C, Move>) {
                window.set_position(c.x, c.y);
            } else if constexpr (std::is_same_v<C, Copy>) {
                if (actions.copy) runtime::spawn_detached(actions.copy);
            } else if constexpr (std::is_same_v<C, ScreenShortcut>) {
                // Not a window request: the hook hands it to its action before this point.
            } else {
                // The condition depends on C, so it fails only if a command type without a branch
                // above reaches this one, turning a forgotten command into a compile error.
                static_assert(!sizeof(C), "every test command needs its effect here");
            }
        },
        command);
}

TestHook::TestHook(Desktop& desktop, std::filesystem::path commands, std::filesystem::path frame_log,
                   TestHookActions actions)
    : desktop_(desktop), commands_(std::move(commands)), frame_log_(std::move(frame_log)),
      actions_(std::move(actions)) {}

void TestHook::poll() {
    auto text = util::read_file(commands_);
    // The views point into `text`, which stays in scope for the whole loop.
    auto lines = cursor_.take_new(text ? std::string_view(text.value()) : std::string_view());
    for (const auto& line : lines) {
        auto command = parse_test_command(line);
        if (!command) continue;
        // Handled on the polling thread before any window lookup, so this command works without a
        // main window.
        if (const auto* shortcut = std::get_if<ScreenShortcut>(&*command)) {
            if (actions_.screen_shortcut) actions_.screen_shortcut(shortcut->text);
            continue;
        }
        // The window is looked up inside the task, and again for each line, because main_window
        // may be called only on the main thread.
        desktop_.run_on_main([&] {
            if (Window* window = desktop_.main_window()) execute(*window, *command, frame_log_, actions_);
        });
    }
}

void test_hook(Desktop& desktop, TestHookActions actions) {
    // Both paths count only as valid text; a frame log that is not gives the empty path, which
    // writes nothing.
    auto commands = util::env_text("OV_TEST_CMDS");
    if (!commands) return;
    auto hook = std::make_shared<TestHook>(desktop, *commands, util::env_text("OV_TEST_FRAME_LOG").value_or(""),
                                           std::move(actions));
    // The lambda's shared_ptr copy keeps the hook alive after this function returns. The loop
    // sleeps first, so the first poll comes about 300 ms after the start, and time spent executing
    // commands adds to the interval.
    runtime::spawn_detached([hook] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            hook->poll();
        }
    });
}

}  // namespace winpos
