#include "audio_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace ov_ane {

util::Result<process::Fd, std::string> create_exclusive(const std::string& path, mode_t mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return util::err("cannot create " + path + ": " + std::strerror(errno));
    return process::Fd(fd);
}

std::vector<std::string> aac_encoder_args(const std::vector<std::string>& input, Coder coder) {
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-nostats"};
    args.insert(args.end(), input.begin(), input.end());
    for (const char* a : {"-i", "pipe:0", "-vn", "-c:a", "aac", "-b:a", "64k"}) args.emplace_back(a);
    if (coder == Coder::fast) {
        args.emplace_back("-aac_coder");
        args.emplace_back("fast");
    }
    // The file is ours and empty, so "-y" only lets ffmpeg open it again through /dev/fd.
    for (const char* a : {"-f", "ipod", "-y", "file:/dev/fd/1"}) args.emplace_back(a);
    return args;
}

int fail(const std::string& message) {
    std::cerr << "ov-ane: " << message << std::endl;
    return 1;
}

}  // namespace ov_ane
