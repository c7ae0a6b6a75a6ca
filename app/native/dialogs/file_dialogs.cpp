#include "dialogs/file_dialogs.hpp"

#include <atomic>
#include <cctype>

namespace dialogs {

namespace {

class NoDialogs final : public FileDialogs {
public:
    void choose_file(const FileFilter&, OnChosen done) override { done(std::nullopt); }
    void choose_folder(OnChosen done) override { done(std::nullopt); }
};

std::atomic<FileDialogs*> g_installed{nullptr};

}  // namespace

FileDialogs& file_dialogs() {
    static NoDialogs none;
    FileDialogs* installed = g_installed.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : none;
}

void set_file_dialogs(FileDialogs* replacement) { g_installed.store(replacement, std::memory_order_release); }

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
