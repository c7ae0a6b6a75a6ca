#pragma once
// Choosers that answer at once with a prepared choice and record what they were asked for.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/file_dialogs.hpp"

namespace fakes {

class FakeFileDialogs final : public dialogs::FileDialogs {
public:
    struct Asked {
        bool folder = false;
        std::optional<dialogs::FileFilter> filter;
    };

    explicit FakeFileDialogs(dialogs::Choice choice) : choice_(std::move(choice)) {
        dialogs::set_file_dialogs(this);
    }
    ~FakeFileDialogs() override { dialogs::set_file_dialogs(nullptr); }
    FakeFileDialogs(const FakeFileDialogs&) = delete;
    FakeFileDialogs& operator=(const FakeFileDialogs&) = delete;

    void choose_file(const dialogs::FileFilter& filter, dialogs::OnChosen done) override {
        record({false, filter});
        done(choice_);
    }
    void choose_folder(dialogs::OnChosen done) override {
        record({true, std::nullopt});
        done(choice_);
    }

    std::vector<Asked> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    void record(Asked a) {
        std::lock_guard lock(mutex_);
        asked_.push_back(std::move(a));
    }

    dialogs::Choice choice_;
    mutable std::mutex mutex_;
    std::vector<Asked> asked_;
};

}  // namespace fakes
