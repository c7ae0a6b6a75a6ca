#pragma once
// Where the page-translation server listens, where its files lie, and the addresses built for it.
// Each value is worked out afresh on every call; any thread may call these.

#include <cstdint>
#include <string>
#include <string_view>

namespace browser {

inline constexpr std::uint16_t kServerPort = 8766;
inline constexpr const char* kServerHost = "127.0.0.1";
// The live browser's start page when the user names none.
inline constexpr const char* kDefaultStartPage = "https://www.wikipedia.org/";

// The server's port: 8766, or the port that OV_TEST_TRANSLATE_PORT names (tests run their own
// server on a free port; the server script reads the same variable).
std::uint16_t server_port();

// "{root}/browser/translate_server.py" and "{root}/browser/extension", root = runner::ov_root().
std::string server_script();
std::string extension_folder();

// The live browser's own profile: "{HOME}/.local/share/orvane-browser" ("/tmp" without HOME).
std::string profile_folder();

// The text with "https://" in front unless it begins with "http".
std::string with_scheme(std::string_view address);

// "http://127.0.0.1:{port}/website?tl={target}&url={page}", both values percent-encoded.
std::string page_address(std::string_view page, std::string_view target);

}  // namespace browser
