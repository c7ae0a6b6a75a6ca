#pragma once
// `ov-ane translate TARGET [SOURCE]`: the text on standard input translated on Apertium,
// straight or through one middle language (routes.hpp).

#include <string>
#include <vector>

namespace ov_ane {

// Prints {"text", "source"} and answers 0. A pair that `prepare` can install answers
// kExitPairMissing with "ov-ane: <source>-><target> is not installed (...)"; a pair nothing
// can provide, a text whose language cannot be told, or one whose translation comes out blank
// or without a letter where the text had some ("no translation from Catalan to Spanish for
// this text") answers kExitFailure with the reason.
int translate(const std::vector<std::string>& args);

}  // namespace ov_ane
