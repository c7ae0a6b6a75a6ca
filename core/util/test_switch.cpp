/*
 * Reads an environment variable as a test switch, but only where the build's compile-time choice,
 * or the flag a caller passes instead, allows it.
 */
#include "util/test_switch.hpp"

#include <cstdio>
#include <mutex>
#include <set>

#include "util/env.hpp"

namespace util {

bool test_overrides_built_in() {
#if defined(ORVANE_TEST_OVERRIDES) && ORVANE_TEST_OVERRIDES
    return true;
#else
    return false;
#endif
}

std::optional<std::string> test_switch(const char* name, bool overrides_allowed) {
    if (!overrides_allowed) return std::nullopt;
    auto value = env_text(name);
    if (!value) return std::nullopt;
    // Both statics last for the whole process and are shared by its threads, so the lock covers
    // the insert, which reports true just once per name.
    static std::mutex announced_lock;
    static std::set<std::string> announced;
    std::lock_guard lock(announced_lock);
    if (announced.insert(name).second) std::fprintf(stderr, "orvane: test switch %s in effect\n", name);
    return value;
}

std::pair<std::string, std::string> test_overrides_for_scripts() {
    return {"OV_TEST_OVERRIDES", test_overrides_built_in() ? "1" : "0"};
}

std::optional<std::string> test_switch(const char* name) { return test_switch(name, test_overrides_built_in()); }

}  // namespace util
