// settings.json: the record, the file's form, the reader that never fails, the merge of the page's record.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "../commands/command_support.hpp"
#include "settings/settings.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_umask.hpp"
#include "util/env.hpp"

namespace {

using command_support::read_text;
using nlohmann::json;
using settings::Settings;

std::filesystem::path settings_file(const support::TempHome& home) {
    return home.path() / ".config/orvane/settings.json";
}

// The folder is made first because a file stream does not create folders and would fail without a
// word. The stream is a temporary, so the text is flushed and the file closed before this returns.
void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // Drops the file type bits and keeps the permissions: 0100600 becomes 0600.
    return st.st_mode & 0777;
}

// The exact text of a default file: keys in the record's order, two spaces of indent, no newline
// at the end. A new setting has to be added here, and also changes the counts of 16 and the list
// forms tested below.
std::string defaults_text(const std::filesystem::path& home) {
    return "{\n"
           "  \"tts_output_dir\": \"" + home.string() + "/Downloads\",\n"
           "  \"tts_engine\": \"qwen\",\n"
           "  \"voice_ref_path\": null,\n"
           "  \"model\": null,\n"
           "  \"target_lang\": null,\n"
           "  \"picture_lang\": null,\n"
           "  \"theme\": \"light\",\n"
           "  \"smart_mode\": false,\n"
           "  \"mother_tongue\": \"en\",\n"
           "  \"last_foreign\": null,\n"
           "  \"compat_api\": false,\n"
           "  \"compat_lan\": false,\n"
           "  \"compat_relay\": false,\n"
           "  \"compat_key\": null,\n"
           "  \"voxen_key\": null,\n"
           "  \"langpacks\": null\n"
           "}";
}

// Sets just the two fields a stored file must have, so it equals what is read from a file holding
// only those. The values differ from the defaults, which makes a fallback to the defaults visible.
Settings minimal() {
    Settings s;
    s.tts_output_dir = "/d";
    s.tts_engine = "e";
    return s;
}

TEST(Settings, AFreshHomeGetsTheDefaultsAsAnOwnerOnlyFile) {
    support::TempHome home;
    // With no umask bits a plainly created file could end up as 0666, so the 0600 below must come
    // from the code that writes it.
    support::ScopedUmask permissive(0);
    auto reply = command_support::value_of("get_settings_cmd");
    EXPECT_EQ(reply.size(), 16u);
    // The page gets the same object as the file, its keys in the record's order.
    EXPECT_EQ(reply.dump(2), defaults_text(home.path()));
    EXPECT_EQ(reply["tts_output_dir"], home.path().string() + "/Downloads");
    EXPECT_EQ(read_text(settings_file(home)), defaults_text(home.path()));
    EXPECT_EQ(mode_of(settings_file(home)), 0600u);
}

TEST(Settings, ListsArePrintedOneElementPerLineAndEmptyListsAsBrackets) {
    Settings s = minimal();
    // `langpacks` is the record's last key, which is why the expected text can include the closing
    // brace.
    s.langpacks = std::vector<std::string>{"de", "fr"};
    EXPECT_NE(settings::format_settings(s).value().find("\"langpacks\": [\n    \"de\",\n    \"fr\"\n  ]\n}"),
              std::string::npos);
    s.langpacks = std::vector<std::string>{};
    EXPECT_NE(settings::format_settings(s).value().find("\"langpacks\": []\n}"), std::string::npos);
}

TEST(Settings, StoredFilesAreReadOrReplacedByTheDefaults) {
    Settings model_m = minimal();
    model_m.model = "m";
    Settings full = minimal();
    full.voice_ref_path = "/v.wav";
    full.theme = "dark";
    full.smart_mode = true;
    full.compat_key = "K";
    full.langpacks = std::vector<std::string>{"de"};

    struct Case {
        std::string text;
        std::optional<Settings> read;  // nothing: the defaults replace the file
    };
    // A file may hold an object or a list in field order whose tail is left off: three elements
    // are enough, two are not, and more than the record has are refused. Null is accepted for
    // optional fields but not for the first two. A repeated known key spoils the file, while a
    // repeat inside an unknown key's value does not. White space may surround the record, but
    // other text after it may not.
    const std::vector<Case> cases = {
        {R"({"tts_output_dir":"/d","tts_engine":"e"})", minimal()},
        {" \n\t{\"tts_output_dir\":\"/d\",\"tts_engine\":\"e\"}\n ", minimal()},
        {R"({"tts_output_dir":"/d","tts_engine":"e","theme":null,"smart_mode":null,"unknown":{"a":1,"a":2}})",
         minimal()},
        {R"(["/d","e",null])", minimal()},
        {R"(["/d","e",null,"m"])", model_m},
        {R"(["/d","e","/v.wav",null,null,null,"dark",true,null,null,null,null,null,"K",null,["de"]])", full},
        {"{}", std::nullopt},
        {"", std::nullopt},
        {R"({"tts_output_dir":"/d"})", std::nullopt},
        {R"({"tts_output_dir":"/d","tts_engine":"e","tts_engine":"f"})", std::nullopt},
        {R"({"tts_output_dir":"/d","tts_engine":"e"} x)", std::nullopt},
        {R"({"tts_output_dir":"/d","tts_engine":"e"}{})", std::nullopt},
        {R"(["/d","e"])", std::nullopt},
        {R"(["/d","e",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])", std::nullopt},
        {R"({"tts_output_dir":"/d","tts_engine":null})", std::nullopt},
        {R"({"tts_output_dir":"/d","tts_engine":"e","theme":5})", std::nullopt},
        {R"({"tts_output_dir":"/d","tts_engine":"e","smart_mode":"yes"})", std::nullopt},
        {R"({"tts_output_dir":"/d","tts_engine":"e","langpacks":["en",1]})", std::nullopt},
        {"{\"tts_output_dir\":\"/d\xff\",\"tts_engine\":\"e\"}", std::nullopt},
        {"\"just a string\"", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new home for each case, since a file that does not read is replaced by the defaults
        // and would otherwise be there for the next case.
        support::TempHome home;
        write_file(settings_file(home), c.text);
        Settings read = settings::read_settings();
        if (c.read) {
            EXPECT_EQ(read, *c.read) << c.text;
            EXPECT_EQ(read_text(settings_file(home)), c.text) << "a readable file is left alone";
        } else {
            // The defaults contain the home folder's path, so they are compared while this case's
            // home is still in place.
            EXPECT_EQ(read, settings::default_settings()) << c.text;
            EXPECT_EQ(read_text(settings_file(home)), defaults_text(home.path())) << c.text;
        }
    }
}

TEST(Settings, MissingKeysAreWrittenBackAsNullAndUnknownKeysDisappear) {
    support::TempHome home;
    write_file(settings_file(home), R"({"tts_output_dir":"/d","tts_engine":"e","unknown":1})");
    Settings read = settings::read_settings();
    // A key missing from a readable file stays unset and is not filled from the defaults: the
    // theme is not "light" here, and the mother tongue below is stored as null, not "en".
    EXPECT_FALSE(read.theme.has_value());
    EXPECT_FALSE(read.compat_api.value_or(false));
    ASSERT_TRUE(settings::write_settings(read).ok());
    auto stored = json::parse(read_text(settings_file(home)));
    // The whole record is written, so the 14 keys the file lacked are there as null.
    EXPECT_EQ(stored.size(), 16u);
    EXPECT_FALSE(stored.contains("unknown"));
    EXPECT_TRUE(stored["theme"].is_null());
    EXPECT_TRUE(stored["mother_tongue"].is_null());
    EXPECT_TRUE(stored["compat_api"].is_null());
}

TEST(Settings, AFileThatCannotBeReadCountsAsMissing) {
    support::TempHome home;
    // A folder in the file's place opens, but every read of it fails.
    std::filesystem::create_directories(settings_file(home));
    EXPECT_EQ(settings::read_settings(), settings::default_settings());
    // The read counts as a missing file and yields defaults to change, so the failure only comes
    // when the result is to be stored over the folder. A file without read permission fails
    // earlier, with another message.
    auto changed = settings::update_settings([](Settings& s) { s.theme = "dark"; });
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error(), "write error: Is a directory");
}

// The files in the folder whose names start with `prefix`.
std::vector<std::filesystem::path> files_starting(const std::filesystem::path& folder, const std::string& prefix) {
    // Files come in no particular order, so callers should not rely on one when several match. The
    // folder must exist, or the iterator throws.
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
}

TEST(Settings, AFileThatDoesNotReadIsKeptAsideBeforeDefaultsReplaceIt) {
    const std::string cases[] = {
        R"({"tts_output_dir":"/d","tts_engine":"e","theme":"dark",})",  // a trailing comma
        R"({"tts_output_dir":"/d","tts_engine":"e","smart_mode":"yes"})",  // a wrong type
        "{\"tts_output_dir\":\"/d\xff\",\"tts_engine\":\"e\"}",          // not UTF-8
    };
    for (const auto& bad : cases) {
        support::TempHome home;
        write_file(settings_file(home), bad);
        EXPECT_EQ(settings::read_settings(), settings::default_settings()) << bad;
        // Exactly one copy is expected: the failed read sets the old text aside once, before the
        // defaults take its place.
        auto kept = files_starting(settings_file(home).parent_path(), "settings.json.bad-");
        ASSERT_EQ(kept.size(), 1u) << bad;
        EXPECT_EQ(read_text(kept.front()), bad);
        // The copy may hold keys just as the settings do, so it is owner-only even though the file
        // was created with ordinary permissions.
        EXPECT_EQ(mode_of(kept.front()), 0600u);
        EXPECT_EQ(read_text(settings_file(home)), defaults_text(home.path()));
    }
}

TEST(Settings, ALinkedFileKeepsItsLinkAndItsTargetIsReplaced) {
    support::TempHome home;
    auto target = home.path() / "dotfiles/settings.json";
    write_file(target, R"({"tts_output_dir":"/d","tts_engine":"e"})");
    std::filesystem::create_directories(settings_file(home).parent_path());
    std::filesystem::create_symlink(target, settings_file(home));
    // Renaming a new file onto the link's own path would put a plain file where the link was. The
    // change has to land in the link's target for both the link check and the target's text to
    // pass.
    ASSERT_TRUE(settings::update_settings([](Settings& s) { s.theme = "dark"; }).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(settings_file(home)));
    EXPECT_EQ(settings::read_settings().theme, "dark");
    EXPECT_NE(read_text(target).find("\"dark\""), std::string::npos);
}

TEST(Settings, AFileThatMayNotBeReadIsReportedAndNeverReplaced) {
    // Root is not held back by permission bits, so the file would read normally and nothing here
    // would be tested.
    if (::geteuid() == 0) GTEST_SKIP() << "the administrator may read every file";
    support::TempHome home;
    const std::string mine = R"({"tts_output_dir":"/d","tts_engine":"e","theme":"dark"})";
    write_file(settings_file(home), mine);
    std::filesystem::permissions(settings_file(home), std::filesystem::perms::none);
    // The reader still answers with defaults, but only in memory: the checks at the end find the
    // stored text unchanged and no copy set aside.
    EXPECT_EQ(settings::read_settings(), settings::default_settings());
    // Going on from the defaults would overwrite a good record with them plus one change, so the
    // update must stop at the failed read.
    auto changed = settings::update_settings([](Settings& s) { s.theme = "light"; });
    ASSERT_FALSE(changed.ok());
    EXPECT_TRUE(changed.error().starts_with("cannot read the settings: ")) << changed.error();
    // Read permission is given back only so that the test itself can compare the text.
    std::filesystem::permissions(settings_file(home), std::filesystem::perms::owner_read);
    EXPECT_EQ(read_text(settings_file(home)), mine);
    EXPECT_TRUE(files_starting(settings_file(home).parent_path(), "settings.json.bad-").empty());
}

TEST(Settings, AWriteLeavesTheFileOwnerOnlyEvenIfItWasNot) {
    support::TempHome home;
    write_file(settings_file(home), R"({"tts_output_dir":"/d","tts_engine":"e"})");
    // The new file must not take over the 0644 of the one it replaces.
    std::filesystem::permissions(settings_file(home), std::filesystem::perms(0644));
    ASSERT_TRUE(settings::write_settings(minimal()).ok());
    EXPECT_EQ(mode_of(settings_file(home)), 0600u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(settings_file(home).parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A null or empty key from the page means "unchanged", so the stored one stays, and a non-empty
// key replaces it. The page's `langpacks` never count: with "de" and "fr" stored, a null leaves
// both, and "xx" sent with nothing stored leaves nothing.
TEST(SetSettings, MergesThePagesRecordWithTheStoredKeys) {
    struct Case {
        json compat_key;      // as the page sends it
        json langpacks;       // as the page sends it
        std::optional<std::string> stored_key;
        std::optional<std::vector<std::string>> stored_langpacks;
        // Holds for both `compat_key` and `voxen_key`, which get the same stored and sent values
        // in every case.
        std::optional<std::string> expected_key;
    };
    using Langs = std::vector<std::string>;
    const std::vector<Case> cases = {
        {nullptr, nullptr, "K", std::nullopt, "K"},
        {"", nullptr, "K", std::nullopt, "K"},
        {"N", nullptr, "K", std::nullopt, "N"},
        {"", nullptr, std::nullopt, std::nullopt, std::nullopt},
        {nullptr, Langs{"xx"}, std::nullopt, std::nullopt, std::nullopt},
        {nullptr, nullptr, std::nullopt, Langs{"de", "fr"}, std::nullopt},
        {nullptr, Langs{}, std::nullopt, Langs{"de"}, std::nullopt},
    };
    for (const auto& c : cases) {
        support::TempHome home;
        Settings stored = settings::default_settings();
        stored.compat_key = c.stored_key;
        stored.voxen_key = c.stored_key;
        stored.langpacks = c.stored_langpacks;
        // The opposite of what the page sends, so the final check can tell a replaced switch from
        // a kept one.
        stored.compat_api = true;
        ASSERT_TRUE(settings::write_settings(stored).ok());

        // The page sends a complete record, so the fields not changed below carry the defaults.
        json page = settings::to_ordered_json(settings::default_settings());
        page["theme"] = "dark";
        page["compat_api"] = false;
        page["compat_key"] = c.compat_key;
        page["voxen_key"] = c.compat_key;
        page["langpacks"] = c.langpacks;
        // Null is the command's answer when the record was stored.
        EXPECT_EQ(command_support::value_of("set_settings_cmd", json{{"settings", page}}), nullptr);

        Settings now = settings::read_settings();
        EXPECT_EQ(now.compat_key, c.expected_key) << page.dump();
        EXPECT_EQ(now.voxen_key, c.expected_key) << page.dump();
        EXPECT_EQ(now.langpacks, c.stored_langpacks) << page.dump();
        EXPECT_EQ(now.theme, "dark");
        EXPECT_EQ(now.compat_api, false) << "the page's switches replace the stored ones";
    }
}

TEST(SetSettings, AnUnwritableFileIsReportedAndReadsStillAnswerTheDefaults) {
    support::TempHome home;
    // The settings folder is taken by a plain file, so nothing can be written there.
    write_file(home.path() / ".config/orvane", "not a folder");
    // A path that leads through a plain file fails with "Not a directory", and the command passes
    // that on as a write error.
    EXPECT_EQ(command_support::error_of("set_settings_cmd", json{{"settings", settings::to_ordered_json(minimal())}}),
              "write error: Not a directory");
    // Reading finds no settings and cannot store the defaults either, yet the page still gets the
    // full default record.
    EXPECT_EQ(command_support::value_of("get_settings_cmd").dump(2), defaults_text(home.path()));
}

TEST(Settings, WithoutAUsableHomeTmpStandsInItsPlace) {
    {
        support::ScopedEnv home("HOME", std::nullopt);
        EXPECT_EQ(util::home_or_tmp(), "/tmp");
        EXPECT_EQ(settings::default_settings().tts_output_dir, "/tmp/Downloads");
    }
    // An empty HOME and one that is not valid UTF-8 are treated like a missing one.
    for (std::string unusable : {"", "/home/\xff"}) {
        support::ScopedEnv home("HOME", unusable);
        EXPECT_EQ(util::home_or_tmp(), "/tmp");
    }
}

// Read-modify-write sequences inside the process are serialised and files are replaced whole:
// no change is lost, and no reader ever sees a half-written file (which it would reset).
TEST(Settings, ConcurrentChangesAreAllKeptAndReadersNeverSeeAPartialFile) {
    support::TempHome home;
    Settings start = minimal();
    // The writers push through `langpacks->` without a check, so the stored record must hold a
    // list, even an empty one.
    start.langpacks = std::vector<std::string>{};
    ASSERT_TRUE(settings::write_settings(start).ok());

    constexpr int kWriters = 6;
    constexpr int kChanges = 25;
    std::atomic<bool> writing{true};
    std::atomic<int> resets{0};
    std::thread reader([&] {
        while (writing) {
            // The stored engine is "e" and the default is "qwen", so a read that fell back to the
            // defaults, as it does for a file cut short, is counted here.
            if (settings::read_settings().tts_engine != "e") ++resets;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([w] {
            for (int i = 0; i < kChanges; ++i) {
                // A failed ASSERT in a thread only returns from this lambda: that writer stops,
                // the others go on, and the final count falls short as well.
                ASSERT_TRUE(settings::update_settings([&](Settings& s) {
                                s.langpacks->push_back(std::to_string(w) + "-" + std::to_string(i));
                            }).ok());
            }
        });
    }
    for (auto& t : writers) t.join();
    // Cleared only after all writers have been joined, so the reader keeps reading through the
    // whole run of writes.
    writing = false;
    reader.join();
    // 6 writers with 25 changes each make 150 entries. Two updates starting from the same stored
    // record would lose one and leave fewer.
    EXPECT_EQ(settings::read_settings().langpacks->size(), static_cast<std::size_t>(kWriters * kChanges));
    EXPECT_EQ(resets.load(), 0);
}

}  // namespace
