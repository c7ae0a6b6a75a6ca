/*
 * Walks UTF-8 text one character at a time for the rest of the core. Decoding, counting, cutting,
 * trimming and lower-casing all go through one strict decoder, which moves its index by at least
 * one byte on every call, so the loops built on it end on malformed input too. Functions that cut
 * or keep text copy the original bytes, while the lenient conversion decodes and re-encodes. The
 * validity check and the control-character filter scan raw bytes instead.
 */
#include "util/text.hpp"

namespace util {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at `i`, advancing it; invalid sequences yield U+FFFD and one byte.
char32_t decode_one(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    // The smallest value that needs the chosen length; anything below it is an overlong form,
    // refused after the loop.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // Tested before any continuation byte is read, so a sequence cut short never reads past the
    // end. E2 82 at the end of the text gives two U+FFFD, one per byte.
    if (i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < len; ++k) {
        unsigned char b = byte(i + static_cast<std::size_t>(k));
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is skipped, because the byte that broke the sequence may start a
            // character itself: E2 41 gives U+FFFD, then 'A'.
            ++i;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 AF has the right shape but gives 0x2F, below the minimum of 0x80, so it is refused here.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

// Does not check `cp`: the caller must pass a scalar value, which whatever decode_one returns is.
void encode_one(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u32string utf8_decode(std::string_view text) {
    std::u32string out;
    // A character takes at least one byte, so the byte count is enough room for the result.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) out += decode_one(text, i);
    return out;
}

char32_t utf8_next(std::string_view text, std::size_t& i) { return decode_one(text, i); }

std::string utf8_encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) encode_one(c, out);
    return out;
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_unicode_space(decode_one(text, next))) break;
        // Moves only past a character known to be white space, so the break leaves `begin` on the
        // first one to keep.
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        std::size_t probe = start;
        char32_t c = decode_one(text, probe);
        // The decoded character must end exactly at `end`. For a space followed by a stray 0x80,
        // the step back lands on the space, but decoding stops one byte short, so the stray byte
        // is kept and trimming ends.
        if (probe != end || !is_unicode_space(c)) break;
        end = start;
    }
    // The result is a view into the caller's text and is valid only as long as that text.
    return text.substr(begin, end - begin);
}

std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    // Advances `i` by whole characters, so the cut never splits one: two characters of "héllo" end
    // at byte 3. An invalid byte counts as one character.
    for (std::size_t n = 0; n < count && i < text.size(); ++n) decode_one(text, i);
    return std::string(text.substr(0, i));
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) decode_one(text, i);
    return n;
}

std::string to_lower_unicode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        char32_t c = decode_one(text, i);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (c == 0x212A) {  // KELVIN SIGN lower-cases to 'k'
            out += 'k';
        } else {
            // Copies the source bytes rather than encoding `c`, so invalid bytes stay as they were
            // instead of becoming U+FFFD.
            out.append(text.substr(start, i - start));
        }
    }
    return out;
}

std::string utf8_lenient(std::string_view bytes) {
    std::string out;
    // Only a starting size: an invalid byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) encode_one(decode_one(bytes, i), out);
    return out;
}

std::optional<std::string> last_non_blank_line(std::string_view output) {
    // The views below point into this local string, which is why the line found is returned as a
    // copy.
    const std::string decoded = utf8_lenient(output);
    std::string_view rest(decoded);
    while (true) {
        const std::size_t nl = rest.rfind('\n');
        std::string_view line = nl == std::string_view::npos ? rest : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!trim(line).empty()) return std::string(line);
        if (nl == std::string_view::npos) return std::nullopt;
        // Drops the blank line and the line feed before it. "done\r\n\n" takes three passes: two
        // empty lines, then "done".
        rest = rest.substr(0, nl);
    }
}

bool is_valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        // Sequence length and the allowed range of the second byte (which rules out overlong
        // forms, surrogates and values past U+10FFFF), as in the Unicode table of well-formed
        // byte sequences.
        unsigned char b0 = *p;
        int len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 are left out because they could only begin overlong forms of ASCII.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            // E0 9F BF would be 0x7FF, which fits in two bytes, and ED A0 80 would be the
            // surrogate 0xD800.
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            // F0 8F BF BF would be 0xFFFF, which fits in three bytes, and F4 90 80 80 would be
            // 0x110000.
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // Must come before the reads of p[1] and beyond, which a truncated sequence would not
        // have.
        if (end - p < len) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (int k = 2; k < len; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
        }
        p += len;
    }
    return true;
}

std::string size_text(std::size_t bytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    // The lower bound keeps zero, which also divides evenly, as "0 bytes"; 1572864 is one and a
    // half MiB and stays in bytes.
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string controls_as_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        bool kept_c0 = b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r';
        if ((b < 0x20 && !kept_c0) || b == 0x7F) {
            out += ' ';
            continue;
        }
        // U+0080 to U+009F are encoded as C2 followed by the same byte value. In well-formed text
        // C2 is always a lead byte, so this cannot match inside another character.
        if (b == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F && next != 0x85) {
                out += ' ';
                // Skips the second byte as well, so the pair C2 9B becomes one space and the text
                // gets a byte shorter.
                ++i;
                continue;
            }
        }
        out += static_cast<char>(b);
    }
    return out;
}

}  // namespace util
