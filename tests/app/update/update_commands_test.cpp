// The five update commands through the dispatcher, against the real updater and a fake feed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "../commands/command_support.hpp"
#include "fakes/recording_events.hpp"
#include "update/staging.hpp"
#include "update/updater_log.hpp"
#include "util/test_switch.hpp"
#include "update_fixture.hpp"

namespace {

using namespace update_test;
using command_support::call;
using command_support::error_of;
using command_support::value_of;

// Returns the log's messages without their time stamps, so that tests can compare exact lists. A
// line without a proper stamp is kept and marked "unstamped: ", which makes such a comparison fail
// instead of passing over the line.
std::vector<std::string> log_messages() {
    static const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} - (.*))");
    std::vector<std::string> out;
    // HOME is the fixture's temporary one, so the log holds nothing from the user's own
    // application.
    std::istringstream text(read_all(fs::path(std::getenv("HOME")) / "Library/Logs/Orvane/updater.log"));
    for (std::string l; std::getline(text, l);) {
        std::smatch m;
        out.push_back(std::regex_match(l, m, line) ? m[1].str() : "unstamped: " + l);
    }
    return out;
}

class UpdateCommands : public UpdateTest {};

TEST_F(UpdateCommands, CheckStatusAndBarLinesAsThePageSeesThem) {
    fakes::RecordingEvents events;
    // The feed offers the version already installed, so the check ends at "up to date" and
    // p.tar.gz is never put on the server.
    feed.serve_feed(feed_json("2.7.45", feed.url_of("p.tar.gz"), sign(installed / "Contents/Info.plist", test_key(), "x")));
    // Both are globals that outlive a test, so they are cleared for the empty status and the zero
    // time to mean that no check has happened yet.
    update::UPD_LAST.set("");
    update::UPD_LAST_AT.store(0);

    EXPECT_EQ(value_of("update_status_cmd"), "");
    EXPECT_EQ(value_of("update_check_cmd"), nullptr);
    EXPECT_GT(update::UPD_LAST_AT.load(), 0u);
    // The status is the last message with its stamp. The dots of the version are escaped so that
    // they match nothing but dots.
    EXPECT_TRUE(std::regex_match(value_of("update_status_cmd").get<std::string>(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} - \[ui\] 2\.7\.45: up to date)")));

    EXPECT_EQ(value_of("update_bar_shown_cmd", {{"version", "2.7.46"}}), nullptr);
    EXPECT_EQ(error_of("update_install_cmd"), "already up to date");
    // The refused install adds no line of its own: the list ends with the bar message that came
    // before it.
    EXPECT_THAT(log_messages(), testing::ElementsAre("[ui] 2.7.45: up to date", "[ui] update bar shown 2.7.46"));
    // The page's check announces nothing, and "already up to date" sends no progress.
    EXPECT_TRUE(events.events().empty());
}

TEST_F(UpdateCommands, AFullInstallReplacesTheFolderAndTheOldOneGoesAtTheEnd) {
    // Both rounds run in one fixture, so each has to clear what the one before left behind.
    for (bool with_length : {true, false}) {
        SCOPED_TRACE(with_length ? "with Content-Length" : "without Content-Length");
        support::TempDir source;
        fs::path next = write_app(source.path(), "2.7.46");
        // Large and unpredictable enough to arrive in several pieces even compressed.
        std::string noise(3 << 20, '\0');
        // A xorshift generator with a fixed seed gives the same bytes in every run. The seed must
        // not be zero, since the shifts and XORs would then yield zeros forever and the file would
        // compress to almost nothing.
        std::uint32_t state = 2463534242u;
        for (char& c : noise) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            c = static_cast<char>(state);
        }
        write_all(next / "Contents/Resources/big.bin", noise);
        offer_with_make_update(next, with_length);
        // The size of the packed file, not of the application: progress counts the bytes that are
        // downloaded.
        const std::size_t package_size = read_all(dir.path() / "made/orvane-2.7.46.tar.gz").size();
        const auto expected = snapshot(next);
        update::remove_kept_staging();
        // Without this the second round would find the first round's two messages in the log as
        // well. Removing a file that is not there is no error.
        fs::remove(home.path() / "Library/Logs/Orvane/updater.log");

        fakes::RecordingEvents events;
        EXPECT_EQ(value_of("update_install_cmd"), "2.7.46");

        auto progress = events.payloads("update-progress");
        // At least two reports, so that growth between them can be seen at all.
        ASSERT_GE(progress.size(), 2u);
        std::uint64_t last = 0;
        for (const auto& p : progress) {
            // Strictly greater, starting from 0: a report of no bytes or a repeated one fails.
            EXPECT_GT(p["done"].get<std::uint64_t>(), last);
            last = p["done"].get<std::uint64_t>();
            // Without a Content-Length the total is null, not 0 or a guess.
            EXPECT_EQ(p["total"], with_length ? nlohmann::json(package_size) : nlohmann::json(nullptr));
        }
        EXPECT_EQ(last, package_size);
        EXPECT_TRUE(events.payloads("update-available").empty());
        EXPECT_THAT(log_messages(), testing::ElementsAre("[install] downloading 2.7.46", "[install] installed 2.7.46"));
        EXPECT_EQ(feed.requests_to("/orvane-2.7.46.tar.gz").back().header("Accept"), "application/octet-stream");

        // The new version under the installed name; the old one waits in staging until the end.
        EXPECT_EQ(snapshot(installed), expected);
        // Exactly one staging folder is left, the one that keeps the old application.
        ASSERT_EQ(staging_left(installed.parent_path()).size(), 1u);
        update::remove_kept_staging();
        EXPECT_TRUE(staging_left(installed.parent_path()).empty());

        // Back to 2.7.45 for the next round.
        fs::remove_all(installed);
        write_app(installed.parent_path(), "2.7.45");
    }
}

TEST_F(UpdateCommands, AFailedDownloadOrSignatureLeavesTheFolderUntouched) {
    support::TempDir source;
    offer_with_make_update(write_app(source.path(), "2.7.46"));
    // Kept as text so that a case can change one field of a feed that is otherwise good.
    const std::string good_feed = read_all(dir.path() / "made/latest.json");
    const auto before = snapshot(installed);

    // The cases share one server and run in order, so the second has to serve the package again
    // after the first put a 404 in its place.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string error;
    } cases[] = {
        {"404 download", [&] { feed.on("/orvane-2.7.46.tar.gz", fakes::Reply::with(404, "gone", "text/plain")); },
         "download failed: 404 Not Found"},
        {"signed with another key",
         [&] {
             auto f = nlohmann::json::parse(good_feed);
             // A genuine signature over the very same package. The key is the one thing wrong with
             // it.
             f["signature"] = sign(dir.path() / "made/orvane-2.7.46.tar.gz", other_key(), "orvane 2.7.46");
             feed.serve_file("orvane-2.7.46.tar.gz", read_all(dir.path() / "made/orvane-2.7.46.tar.gz"));
             feed.serve_feed(f.dump());
         },
         "signature: made with another key"},
    };
    for (const auto& c : cases) {
        c.arrange();
        fakes::RecordingEvents events;
        EXPECT_EQ(error_of("update_install_cmd"), c.error) << c.what;
        // The answer to the page and the stored status must carry the same words.
        EXPECT_TRUE(update::UPD_LAST.get().ends_with(" - [install] error: " + c.error)) << update::UPD_LAST.get();
        EXPECT_EQ(snapshot(installed), before) << c.what;
        EXPECT_TRUE(staging_left(installed.parent_path()).empty()) << c.what;
    }
}

TEST_F(UpdateCommands, ADownloadStopsAtItsLimitAndLeavesNothingBehind) {
    support::TempDir source;
    offer_with_make_update(write_app(source.path(), "2.7.46"));
    const std::string package = read_all(dir.path() / "made/orvane-2.7.46.tar.gz");
    const auto declared = nlohmann::json::parse(read_all(dir.path() / "made/latest.json"));
    // The limits below are worked out from the declared size, so a feed without it would make them
    // meaningless.
    ASSERT_EQ(declared["size"], package.size()) << "make-update declares the package's size";
    auto undeclared = declared;
    undeclared.erase("size");
    auto huge = declared;
    // 2^60 bytes is 2^60 / 2^20 = 2^40 MiB, the figure the expected message gives, and more than a
    // disk has free.
    huge["size"] = std::uint64_t{1} << 60;
    // The whole good package followed by 3 MiB of zeros, so what is wrong with it is its length.
    const std::string padded = package + std::string(3 << 20, '\0');
    const std::string over_declared =
        "download stopped: the package is larger than the " + std::to_string(package.size()) + " bytes the feed declares";
    const auto before = snapshot(installed);

    // The limit switch is the text for OV_TEST_UPDATE_LIMIT, with nullopt leaving it unset. In the
    // first case "1048576" is the 1 MiB named in the message, and 1 << 20 the most that may be
    // reported. Where the feed declares a size, the bound is that size plus kDeclaredSizeMargin. A
    // too large Content-Length is refused before any progress is reported, so its bound is 0.
    struct Case {
        const char* what;
        nlohmann::json feed_body;
        fakes::Reply package_reply;
        std::optional<std::string> limit_switch;
        std::string error;                // how the answer begins
        std::uint64_t most_received = 0;  // at most this much arrived; 0: nothing was asked for
    } cases[] = {
        {"endless, no size declared", undeclared, fakes::Reply::endless(std::string(64 << 10, 'x')), "1048576",
         "download stopped: the package is larger than 1 MiB, more than any update of Orvane", 1 << 20},
        {"endless, size declared", declared, fakes::Reply::endless(std::string(64 << 10, 'x')), std::nullopt,
         over_declared, package.size() + update::kDeclaredSizeMargin},
        {"more than declared, with Content-Length", declared,
         fakes::Reply::with(200, padded, "application/octet-stream"), std::nullopt, over_declared, 0},
        {"more than declared, chunked", declared,
         [&] {
             auto r = fakes::Reply::with(200, padded, "application/octet-stream");
             r.without_length = true;
             return r;
         }(),
         std::nullopt, over_declared, package.size() + update::kDeclaredSizeMargin},
        {"more than the free space", huge, fakes::Reply::with(200, package, "application/octet-stream"), std::nullopt,
         "not enough free space for the update: it needs " + std::to_string(std::uint64_t{1} << 40) + " MiB, " +
             installed.parent_path().string() + " has ",
         0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit can be lowered only in a build that has the test overrides. Elsewhere this
        // case is passed over and the others still run.
        if (c.limit_switch && !util::test_overrides_built_in()) continue;
        support::ScopedEnv limit("OV_TEST_UPDATE_LIMIT", c.limit_switch);
        feed.serve_feed(c.feed_body.dump());
        feed.on("/orvane-2.7.46.tar.gz", c.package_reply);
        // The server keeps its requests across the cases, so the count before this one is needed
        // to tell whether it asked again.
        const std::size_t asked_before = feed.requests_to("/orvane-2.7.46.tar.gz").size();
        fakes::RecordingEvents events;

        const std::string error = error_of("update_install_cmd");
        // Compared by its beginning because the free-space message goes on with the amount that is
        // free, which differs between machines. The status line is then held against the full text
        // received.
        EXPECT_TRUE(error.starts_with(c.error)) << error;
        EXPECT_TRUE(update::UPD_LAST.get().ends_with(" - [install] error: " + error)) << update::UPD_LAST.get();
        EXPECT_EQ(snapshot(installed), before);
        EXPECT_TRUE(staging_left(installed.parent_path()).empty());
        auto progress = events.payloads("update-progress");
        if (c.most_received > 0) {
            ASSERT_FALSE(progress.empty()) << "the download had begun";
            // The last report has the highest count, so it stands for all that arrived. An endless
            // reply has to be cut off by the updater, as it never ends by itself.
            EXPECT_LE(progress.back()["done"].get<std::uint64_t>(), c.most_received);
        } else {
            EXPECT_TRUE(progress.empty());
        }
        if (c.error.starts_with("not enough free space")) {
            // An equal count shows that the space was checked from the feed's declared size alone,
            // without a request for the package.
            EXPECT_EQ(feed.requests_to("/orvane-2.7.46.tar.gz").size(), asked_before) << "checked before asking";
        }
    }
}

TEST_F(UpdateCommands, AnInstallThatCannotSucceedStopsBeforeDownloading) {
    support::TempDir source;
    offer_with_make_update(write_app(source.path(), "2.7.46"));

    // Without an application folder there is nothing to replace, so the install has to be refused
    // although the offer is good.
    configure_for(std::nullopt);  // a development build
    EXPECT_EQ(error_of("update_install_cmd"), "cannot install: Orvane is not running from an application folder");
    EXPECT_TRUE(update::UPD_LAST.get().ends_with(
        " - [install] error: cannot install: Orvane is not running from an application folder"));

    // The installed folder is set again so that the first reason no longer applies, and its parent
    // is made read-only, because the swap needs to rename entries there.
    configure_for(installed);
    ::chmod(installed.parent_path().c_str(), 0555);
    // The mode does not bind root, so the refusal could not be provoked. The mode is put back
    // before skipping, because the temporary folder has to be removable at the end.
    if (::access(installed.parent_path().c_str(), W_OK) == 0) {
        ::chmod(installed.parent_path().c_str(), 0755);
        GTEST_SKIP() << "running as root: every folder is writable";
    }
    EXPECT_EQ(error_of("update_install_cmd"), "cannot install: " + installed.parent_path().string() + " is not writable");
    ::chmod(installed.parent_path().c_str(), 0755);
    // Asked after both refusals, so it covers the two together.
    EXPECT_TRUE(feed.requests_to("/orvane-2.7.46.tar.gz").empty());
}

TEST_F(UpdateCommands, OneInstallAtATimeAndNoRestartDuringIt) {
    support::TempDir source;
    offer_with_make_update(write_app(source.path(), "2.7.46"));
    // The feed's answer is held back, which stops the first install at a known point for as long
    // as the test needs.
    feed.on("/latest.json", fakes::Reply::held_until_released(fakes::Reply::with(200, read_all(dir.path() / "made/latest.json"))));

    // Runs in its own thread because the call does not return until the feed is released.
    auto first = std::async(std::launch::async, [] { return call("update_install_cmd"); });
    // Once this request has arrived the first install is surely under way. Without the wait the
    // second call could get ahead of it and become the one that runs.
    ASSERT_TRUE(feed.wait_for_request("/latest.json"));
    // The two refused calls must not overwrite the status of the install that is running.
    const std::string before = update::UPD_LAST.get();
    EXPECT_EQ(error_of("update_install_cmd"), "an update is already being installed");
    EXPECT_EQ(error_of("update_restart_cmd"), "an update is being installed");
    EXPECT_EQ(update::UPD_LAST.get(), before);

    // Has to come before first.get(), which would otherwise wait for an answer that is still held
    // back.
    feed.release();
    auto answer = first.get();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), "2.7.46");
    update::remove_kept_staging();
}

TEST_F(UpdateCommands, RestartChecksItsTargetRecordsItAndQuits) {
    int quits = 0;
    // Counts the requests to quit instead of ending the test process. The function refers to the
    // local counter, so it is taken out again at the end of the test.
    update::set_quit([&quits] { ++quits; });
    const fs::path app_target = installed / "Contents/MacOS/orvane";
    // The same path configure_for records as the executable when it is given no application
    // folder. Nothing has been written there yet.
    const fs::path dev_target = dir.path() / "build/bin/orvane";

    // Missing and not executable: answered, nothing stops.
    configure_for(std::nullopt);
    EXPECT_EQ(error_of("update_restart_cmd"), "cannot restart: " + dev_target.string() + " is missing");
    // The file now exists but has mode 0644, so the answer moves on from "missing" to "not
    // executable".
    write_all(dev_target, "#!/bin/sh\n");
    ::chmod(dev_target.c_str(), 0644);
    EXPECT_EQ(error_of("update_restart_cmd"), "cannot restart: " + dev_target.string() + " is not executable");
    EXPECT_EQ(quits, 0);

    // A development build restarts the executable recorded at start; an installed one the
    // executable inside its folder, whatever the running file is now.
    ::chmod(dev_target.c_str(), 0755);
    for (auto [folder, target] : {std::pair{std::optional<fs::path>(), dev_target},
                                  std::pair{std::optional<fs::path>(installed), app_target}}) {
        configure_for(folder);
        // The command is dispatched directly, with a promise to catch an answer, because a helper
        // that returns the answer would have none to return here.
        std::promise<commands::Answer> answered;
        commands::dispatch("update_restart_cmd", nlohmann::json::object(),
                           [&answered](commands::Answer a) { answered.set_value(std::move(a)); });
        // Silent when it succeeds: the application ends instead of answering.
        EXPECT_EQ(answered.get_future().wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        // The target is recorded, not started, so the test can read it back.
        EXPECT_EQ(update::restart_target(), target);
    }
    // One for each of the two successful restarts. The two refused ones before them added none.
    EXPECT_EQ(quits, 2);
    update::set_quit(nullptr);
}

}  // namespace
