#pragma once
// A private PulseAudio server with one null sink ("room"), for one test: what is played into
// the room, parecord (and arecord through ALSA's pulse plugin) records from its monitor.
// Children reach it through PULSE_SERVER, which the server sets for its lifetime.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "process/process.hpp"
#include "support/scoped_env.hpp"

namespace support {

class SoundServer {
public:
    SoundServer() : pulse_("PULSE_SERVER", "unix:" + (dir_.path() / "native").string()) {
        if (::access("/usr/bin/pulseaudio", X_OK) != 0) {
            why_not_ = "pulseaudio is not installed (a desktop with pipewire-pulse keeps its own server)";
            return;
        }
        process::SpawnOptions options;
        options.argv = {"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                        "--use-pid-file=no", "-L",
                        "module-native-protocol-unix auth-anonymous=1 socket=" + (dir_.path() / "native").string(),
                        "-L", "module-null-sink sink_name=room"};
        options.out = process::Stdio::null;
        options.err = process::Stdio::null;
        // Kept off the session bus: a second server there finds its bus name taken and quits,
        // and tests running side by side share one session.
        options.env = {{"HOME", dir_.path().string()},
                       {"XDG_RUNTIME_DIR", dir_.path().string()},
                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_.path() / "no-bus").string()}};
        auto started = process::spawn(options);
        if (!started) {
            why_not_ = "cannot start pulseaudio: " + started.error();
            return;
        }
        pid_ = started->pid;
        // Ready once a client can talk to it; a loaded machine may take a few seconds.
        for (int i = 0; i < 100; ++i) {
            auto info = process::run({"pactl", {"info"}, std::nullopt});
            if (info && info->status.success()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        why_not_ = "pulseaudio did not come up";
    }
    ~SoundServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            process::wait_status(pid_);
        }
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Why the server is not there (empty when it runs): tests skip saying so.
    const std::string& why_not() const { return why_not_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // Plays a sound file into the room and waits until it has been played.
    bool play(const std::filesystem::path& file) const {
        auto played = process::run({"paplay", {"-d", "room", file.string()}, std::nullopt});
        return played && played->status.success();
    }

private:
    TempDir dir_;
    ScopedEnv pulse_;
    pid_t pid_ = -1;
    std::string why_not_;
};

// The fixture sentence spoken by flite's "slt" voice into a WAV file in `folder`.
inline std::filesystem::path fixture_sentence(const std::filesystem::path& folder) {
    std::filesystem::path wav = folder / "fixture.wav";
    process::run({"flite", {"-voice", "slt", "-t", "the weather is nice today and we are going to the park", "-o",
                            wav.string()},
                  std::nullopt});
    return wav;
}

}  // namespace support
