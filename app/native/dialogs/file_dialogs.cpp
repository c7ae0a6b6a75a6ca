#include "dialogs/file_dialogs.hpp"

#include <atomic>
#include <cctype>
#include <utility>

namespace dialogs {

namespace {

class NoDialogs final : public FileDialogs {
public:
    void choose_file(const std::string&, const FileFilter&, OnChosen done) override { done(std::nullopt); }
    void choose_folder(const std::string&, OnChosen done) override { done(std::nullopt); }
};

std::atomic<FileDialogs*> g_installed{nullptr};

// Set from the moment a chooser is asked for until it has answered.
std::atomic<bool> g_chooser_open{false};

// `open` with `done` wrapped so that the chooser counts as closed before its answer goes out
// (the answer may lead the page straight to another chooser); nothing opens while one is open.
void one_at_a_time(OnChosen done, const std::function<void(OnChosen)>& open) {
    bool was_open = false;
    if (!g_chooser_open.compare_exchange_strong(was_open, true)) {
        done(std::nullopt);
        return;
    }
    open([done = std::move(done)](Choice chosen) {
        g_chooser_open.store(false);
        done(std::move(chosen));
    });
}

}  // namespace

FileDialogs& file_dialogs() {
    static NoDialogs none;
    FileDialogs* installed = g_installed.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : none;
}

void set_file_dialogs(FileDialogs* replacement) { g_installed.store(replacement, std::memory_order_release); }

void choose_file(const std::string& title, const FileFilter& filter, OnChosen done) {
    one_at_a_time(std::move(done), [&](OnChosen answer) { file_dialogs().choose_file(title, filter, std::move(answer)); });
}

void choose_folder(const std::string& title, OnChosen done) {
    one_at_a_time(std::move(done), [&](OnChosen answer) { file_dialogs().choose_folder(title, std::move(answer)); });
}

std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            // A glob character stands for itself only inside brackets.
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

}  // namespace dialogs
