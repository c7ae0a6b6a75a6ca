#pragma once
// Sets the process umask for one scope (and so the umask of every child started meanwhile).

#include <sys/stat.h>
#include <sys/types.h>

namespace support {

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

}  // namespace support
