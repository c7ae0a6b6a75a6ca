#pragma once
// Test helpers: an environment variable set (or unset) for one scope, and a temporary folder.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <unistd.h>

namespace support {

// Sets or unsets one environment variable and restores its earlier state on destruction.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        apply(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { apply(old_); }

    void set(std::optional<std::string> value) { apply(value); }

private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

    std::string name_;
    std::optional<std::string> old_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A temporary HOME with the XDG folders inside it, and OV_CONFIG unset, for one test.
class TempHome {
public:
    TempHome()
        : home_("HOME", dir_.path().string()),
          config_("XDG_CONFIG_HOME", (dir_.path() / ".config").string()),
          data_("XDG_DATA_HOME", (dir_.path() / ".local/share").string()),
          cache_("XDG_CACHE_HOME", (dir_.path() / ".cache").string()),
          ov_config_("OV_CONFIG", std::nullopt) {}
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
    ScopedEnv home_;
    ScopedEnv config_;
    ScopedEnv data_;
    ScopedEnv cache_;
    ScopedEnv ov_config_;
};

}  // namespace support
