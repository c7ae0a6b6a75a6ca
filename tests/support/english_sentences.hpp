#pragma once
// Plain English text of any length for speech tests and benchmarks.

#include <cstddef>
#include <string>

namespace support {

// Plain English sentences, `bytes` long: about 12 minutes of speech for every 13 KB.
inline std::string english_sentences(std::size_t bytes) {
    static const char* kSentences[] = {"The weather is nice today and we are going to the park. ",
                                       "My brother reads a book in the garden every morning. ",
                                       "Please close the window before you leave the house. ",
                                       "The train to the city leaves at half past seven. "};
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) text += kSentences[i % 4];
    return text;
}

}  // namespace support
