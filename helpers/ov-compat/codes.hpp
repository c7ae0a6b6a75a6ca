#pragma once
// Language codes as clients of the DeepL and Papago forms send them, turned into ours.

#include <optional>
#include <string>
#include <string_view>

namespace compat_server {

// Our code for a client's code (case-insensitive): EN-US/EN-GB → en, PT-BR/PT-PT → pt,
// ZH/ZH-HANS/zh-CN → zh, ZH-HANT/zh-TW → zh-tw, NB → no, any other lower-cased. Nothing when
// the result is not a language we know.
std::optional<std::string> our_code(std::string_view client_code);

// True for a source that asks for detection: absent, empty or "auto".
bool asks_detection(const std::optional<std::string>& source);

// The form DeepL clients expect for a reported source: the primary part upper-cased ("zh-tw" → "ZH").
std::string deepl_code(std::string_view code);

}  // namespace compat_server
