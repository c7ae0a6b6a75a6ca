#pragma once
// What tests ask of an audio file: its length, its loudest moment, and what PocketSphinx hears.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "process/process.hpp"

namespace support {

// Seconds of sound, from ffprobe; nothing when it cannot be read.
inline std::optional<double> audio_seconds(const std::filesystem::path& file) {
    auto probed = process::run(
        {"ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()}, std::nullopt});
    if (!probed || !probed->status.success() || probed->out.empty()) return std::nullopt;
    return std::strtod(probed->out.c_str(), nullptr);
}

// The loudest sample in dBFS (ffmpeg's volumedetect); -91 stands for digital silence.
inline double max_volume_db(const std::filesystem::path& file) {
    auto measured = process::run(
        {"ffmpeg", {"-hide_banner", "-nostats", "-i", file.string(), "-af", "volumedetect", "-f", "null", "-"},
         std::nullopt});
    if (!measured) return -999;
    std::smatch m;
    if (!std::regex_search(measured->err, m, std::regex("max_volume: (-?[0-9.]+) dB"))) return -999;
    return std::strtod(m[1].str().c_str(), nullptr);
}

// What transcribe.py of the checkout hears in the file (its standard output).
inline std::string transcript_of(const std::filesystem::path& file) {
    auto ran = process::run(
        {"/usr/bin/python3", {std::string(ORVANE_SOURCE_DIR) + "/resources/scripts/transcribe.py", file.string()},
         std::nullopt});
    return ran ? ran->out : std::string();
}

}  // namespace support
