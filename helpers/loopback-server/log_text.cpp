#include "log_text.hpp"

#include "util/text.hpp"

namespace loopback {

namespace {

// The length of the UTF-8 sequence that `lead` starts; 0 for a byte that cannot start one.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

bool shown_as_is(std::string_view sequence) {
    const auto first = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return first >= 0x20 && first < 0x7f;
    if (!util::is_valid_utf8(sequence)) return false;
    const auto second = static_cast<unsigned char>(sequence[1]);
    // U+0080 to U+009F: terminals take some of them (U+009B) as the start of an escape.
    if (first == 0xc2 && second < 0xa0) return false;
    // U+2028 and U+2029, which some viewers break lines at.
    if (sequence == "\u2028" || sequence == "\u2029") return false;
    return true;
}

}  // namespace

std::string log_text(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = sequence_length(lead);
        if (length == 0 || at + length > text.size()) length = 1;
        const std::string_view sequence = text.substr(at, length);
        if (lead == '\\') {
            out += "\\\\";
        } else if (shown_as_is(sequence)) {
            out += sequence;
        } else {
            // An invalid sequence is escaped one byte at a time: its following bytes may begin
            // a valid character of their own.
            if (length > 1 && !util::is_valid_utf8(sequence)) length = 1;
            for (std::size_t i = 0; i < length; ++i) {
                const auto byte = static_cast<unsigned char>(text[at + i]);
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xf];
            }
        }
        at += length;
    }
    return out;
}

}  // namespace loopback
