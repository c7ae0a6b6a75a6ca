#pragma once
// What the updater's tests share: key pairs made with minisign for this run, small
// application folders, packages made by tools/make-update or by hostile_package.py, a feed
// server, and a snapshot of a folder to compare byte for byte.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_feed_server.hpp"
#include "process/process.hpp"
#include "support/scoped_env.hpp"
#include "update/feed_updater.hpp"
#include "update/self_update.hpp"
#include "util/file_io.hpp"

namespace update_test {

namespace fs = std::filesystem;

inline std::string read_all(const fs::path& path) {
    auto bytes = util::read_file(path);
    return bytes ? std::move(bytes).value() : std::string();
}

inline void write_all(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs a program to its end; fails the test when it does not succeed.
inline std::string run_ok(const std::string& program, std::vector<std::string> args) {
    auto ran = process::run(process::Command{program, std::move(args), std::nullopt});
    EXPECT_TRUE(ran && ran->status.success()) << program << ": " << (ran ? ran->err : ran.error());
    return ran ? ran->out : std::string();
}

// A minisign key pair made for this run, without a password.
struct KeyPair {
    fs::path public_file;
    fs::path secret_file;
    // The build setting's form: base64 of the whole public-key file.
    std::string setting() const {
        return run_ok("/usr/bin/base64", {"-w0", public_file.string()});
    }
};

inline const KeyPair& make_key(const std::string& name) {
    static support::TempDir* keys = new support::TempDir();
    static std::map<std::string, KeyPair>* made = new std::map<std::string, KeyPair>();
    auto found = made->find(name);
    if (found != made->end()) return found->second;
    KeyPair pair{keys->path() / (name + ".pub"), keys->path() / (name + ".key")};
    run_ok("minisign", {"-G", "-W", "-p", pair.public_file.string(), "-s", pair.secret_file.string()});
    return made->emplace(name, pair).first->second;
}
inline const KeyPair& test_key() { return make_key("test"); }
inline const KeyPair& other_key() { return make_key("other"); }

inline std::string info_plist(const std::string& version, const std::string& identifier = "com.orvane.app") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" + identifier + "</string>"
           "<key>CFBundleShortVersionString</key><string>" + version + "</string>"
           "<key>CFBundleExecutable</key><string>orvane</string></dict></plist>\n";
}

// Writes "{parent}/Orvane {version}.app" with an Info.plist, an executable that prints its
// version, and a resource file.
inline fs::path write_app(const fs::path& parent, const std::string& version) {
    const fs::path app = parent / ("Orvane " + version + ".app");
    write_all(app / "Contents/Info.plist", info_plist(version));
    write_all(app / "Contents/MacOS/orvane", "#!/bin/sh\necho " + version + "\n");
    ::chmod((app / "Contents/MacOS/orvane").c_str(), 0755);
    write_all(app / "Contents/Resources/scripts/version.txt", version + "\n");
    return app;
}

// Signs `file` with `key`; the whole .minisig text.
inline std::string sign(const fs::path& file, const KeyPair& key, const std::string& trusted_comment,
                        bool legacy = false) {
    const fs::path signature = file.string() + ".minisig";
    std::vector<std::string> args = {"-S", "-s", key.secret_file.string(), "-m", file.string(), "-x",
                                     signature.string(), "-t", trusted_comment};
    if (legacy) args.push_back("-l");
    run_ok("minisign", args);
    return read_all(signature);
}

inline std::string feed_json(const std::string& version, const std::string& url, const std::string& signature) {
    return nlohmann::json{{"version", version}, {"url", url}, {"signature", signature}}.dump();
}

// Each regular file, folder and link below `root` with its mode and content or target, so
// that two snapshots are equal only for byte-for-byte equal trees.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        std::string what = std::to_string(st.st_mode) + " ";
        if (S_ISLNK(st.st_mode)) what += fs::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode)) what += read_all(it->path());
        out[fs::relative(it->path(), root).string()] = what;
    }
    return out;
}

// Staging folders left in `parent`.
inline std::vector<std::string> staging_left(const fs::path& parent) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(parent)) {
        if (entry.path().filename().string().starts_with(".orvane-update-")) left.push_back(entry.path().string());
    }
    return left;
}

// An installed 2.7.45 under a temporary HOME, a feed server, and the updater configured on
// both with the test key; OV_UPDATE_FEED unset.
class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        installed = write_app(dir.path() / "Applications", "2.7.45");
        configure_for(installed);
    }

    void configure_for(std::optional<fs::path> app_folder, std::string key_setting = test_key().setting()) {
        update::UpdaterSettings settings;
        settings.endpoint = feed.feed_url();
        settings.public_key = std::move(key_setting);
        settings.current_version = "2.7.45";
        settings.app_folder = app_folder;
        settings.executable = app_folder ? *app_folder / "Contents/MacOS/orvane" : dir.path() / "build/bin/orvane";
        update::configure(settings, update::build_feed_updater);
    }

    // Packs `app` with tools/make-update and serves the package and its feed.
    void offer_with_make_update(const fs::path& app, bool with_length = true) {
        const fs::path out = dir.path() / "made";
        run_ok(std::string(ORVANE_SOURCE_DIR) + "/tools/make-update",
               {app.string(), test_key().secret_file.string(), feed.origin(), out.string()});
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".tar.gz")) feed.serve_file(name, read_all(entry.path()), with_length);
        }
        feed.serve_feed(read_all(out / "latest.json"));
    }

    // Writes hostile_package.py's `fault` case as the package of 2.7.46 and serves it signed.
    fs::path hostile_package(const std::string& fault) {
        const fs::path package = dir.path() / ("pkg-" + fault) / "orvane-2.7.46.tar.gz";
        fs::create_directories(package.parent_path());
        run_ok("/usr/bin/python3", {"-B", std::string(ORVANE_SOURCE_DIR) + "/tests/app/update/hostile_package.py",
                                    package.string(), fault});
        return package;
    }
    void offer_signed(const fs::path& package, const std::string& signature, const std::string& version = "2.7.46") {
        feed.serve_file("orvane-2.7.46.tar.gz", read_all(package));
        feed.serve_feed(feed_json(version, feed.url_of("orvane-2.7.46.tar.gz"), signature));
    }

    support::TempHome home;
    support::TempDir dir;
    support::ScopedEnv no_feed_override{"OV_UPDATE_FEED", std::nullopt};
    fakes::FakeFeedServer feed;
    fs::path installed;
};

}  // namespace update_test
