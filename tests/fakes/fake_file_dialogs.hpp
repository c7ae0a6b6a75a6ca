#pragma once
// Choosers that record what they were asked for and answer with a prepared choice: at once, or,
// when held, only when the test closes them (as a user who takes a while).

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/file_dialogs.hpp"

namespace fakes {

class FakeFileDialogs final : public dialogs::FileDialogs {
public:
    struct Asked {
        std::string title;
        bool folder = false;
        std::optional<dialogs::FileFilter> filter;
    };

    explicit FakeFileDialogs(dialogs::Choice choice, bool held = false) : choice_(std::move(choice)), held_(held) {
        dialogs::set_file_dialogs(this);
    }
    ~FakeFileDialogs() override { dialogs::set_file_dialogs(nullptr); }
    FakeFileDialogs(const FakeFileDialogs&) = delete;
    FakeFileDialogs& operator=(const FakeFileDialogs&) = delete;

    void choose_file(const std::string& title, const dialogs::FileFilter& filter, dialogs::OnChosen done) override {
        open({title, false, filter}, std::move(done));
    }
    void choose_folder(const std::string& title, dialogs::OnChosen done) override {
        open({title, true, std::nullopt}, std::move(done));
    }

    std::vector<Asked> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

    // Closes the held choosers, each answering the prepared choice.
    void close_all() {
        std::vector<dialogs::OnChosen> open;
        {
            std::lock_guard lock(mutex_);
            open.swap(open_);
        }
        for (auto& done : open) done(choice_);
    }

private:
    void open(Asked a, dialogs::OnChosen done) {
        {
            std::lock_guard lock(mutex_);
            asked_.push_back(std::move(a));
            if (held_) {
                open_.push_back(std::move(done));
                return;
            }
        }
        done(choice_);
    }

    dialogs::Choice choice_;
    bool held_;
    mutable std::mutex mutex_;
    std::vector<Asked> asked_;
    std::vector<dialogs::OnChosen> open_;
};

}  // namespace fakes
