#pragma once
// Switches that exist only for our own tests (a fake server's port, a stand-in package tool…).
// They are compiled in only when the build is configured with ORVANE_TEST_OVERRIDES=ON; a
// packaging build turns the option off and then ignores every one of them silently.

#include <optional>
#include <string>
#include <utility>

namespace util {

// Whether this build honours test switches at all.
bool test_overrides_built_in();

// The value of the test switch `name` (an environment variable) when this build honours test
// switches and it is set to valid UTF-8; otherwise nothing. The first time a switch takes effect
// in a process, one line names it on standard error ("orvane: test switch NAME in effect"), so
// nobody runs with one unknowingly. Safe to call from any thread.
std::optional<std::string> test_switch(const char* name);

// The same with the build's choice given by the caller, so one test executable can check both
// an overriding and a packaging build.
std::optional<std::string> test_switch(const char* name, bool overrides_allowed);

// The environment entry the application gives every helper script it starts, so that the
// scripts follow this build's choice rather than whatever the user's environment says:
// {"OV_TEST_OVERRIDES", "1"} in a build that honours test switches, "0" otherwise.
std::pair<std::string, std::string> test_overrides_for_scripts();

}  // namespace util
