#include "update/swap.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>

namespace update {

namespace fs = std::filesystem;

util::Result<void, std::string> swap_into_place(const fs::path& fresh, const fs::path& installed, const fs::path& old_place,
                                                SwapMethod method) {
    if (method == SwapMethod::exchange) {
        if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) == 0) {
            // The old folder now has the fresh one's name. Should the rename fail, it merely
            // stays under that name in the staging folder, which goes all the same.
            (void)::rename(fresh.c_str(), old_place.c_str());
            return {};
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return util::err("cannot put the update in place: " + std::string(std::strerror(errno)));
    }
    if (::rename(installed.c_str(), old_place.c_str()) != 0)
        return util::err("cannot move " + installed.string() + " aside: " + std::strerror(errno));
    if (::rename(fresh.c_str(), installed.c_str()) != 0) {
        std::string why = std::strerror(errno);
        if (::rename(old_place.c_str(), installed.c_str()) != 0) {
            return util::err("cannot put the update in place (" + why + ") nor the old version back: " +
                             std::strerror(errno) + "; it is at " + old_place.string());
        }
        return util::err("cannot put the update in place: " + why);
    }
    return {};
}

}  // namespace update
