#pragma once
// The natural-language identifier behind language detection: given a text, the most likely
// language as an ISO 639-3 code with a confidence, or nothing. A plain function object, so
// tests can put a fake in place of the real one.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace detect {

struct Guess {
    // ISO 639-3, lower case ("eng", "cmn", "nob").
    std::string iso639_3;
    // 0 (a wild guess) to 1 (certain).
    double confidence = 0;
    friend bool operator==(const Guess&, const Guess&) = default;
};

using Identifier = std::function<std::optional<Guess>(std::string_view text)>;

}  // namespace detect
