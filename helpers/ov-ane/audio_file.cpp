/*
 * Creates the output file and builds the ffmpeg argument lists that write AAC into it. Both lists
 * end with the same output options, which name standard output, so the caller must attach the
 * created descriptor there when it starts ffmpeg.
 */
#include "audio_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace ov_ane {

util::Result<process::Fd, std::string> create_exclusive(const std::string& path, mode_t mode) {
    // O_EXCL makes the existence check and the creation one step, so no other process can slip a
    // file in between.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return util::err("cannot create " + path + ": " + std::strerror(errno));
    return process::Fd(fd);
}

namespace {

// The file is ours and empty, so "-y" only lets ffmpeg open it again through /dev/fd.
void add_output(std::vector<std::string>& args, Container container) {
    for (const char* a : {"-f", container == Container::m4a ? "ipod" : "adts", "-y", "file:/dev/fd/1"}) {
        args.emplace_back(a);
    }
}

}  // namespace

std::vector<std::string> aac_encoder_args(const std::vector<std::string>& input, Coder coder, Container container) {
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-nostats"};
    // ffmpeg applies options to the next file named, so the caller's input options must stand
    // before "-i".
    args.insert(args.end(), input.begin(), input.end());
    for (const char* a : {"-i", "pipe:0", "-vn", "-c:a", "aac", "-b:a", "64k"}) args.emplace_back(a);
    if (coder == Coder::fast) {
        args.emplace_back("-aac_coder");
        args.emplace_back("fast");
    }
    add_output(args, container);
    return args;
}

std::vector<std::string> adts_to_m4a_args() {
    // Here "-f aac" describes the input; add_output later adds a second "-f" for the output.
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-nostats", "-f", "aac", "-i", "pipe:0",
                                  "-vn", "-c:a", "copy"};
    add_output(args, Container::m4a);
    return args;
}

int fail(const std::string& message) {
    std::cerr << "ov-ane: " << message << std::endl;
    return 1;
}

}  // namespace ov_ane
