/*
 * Turns the raw text of an HTTP request into values a handler can use, and a Reply into the bytes
 * to send. Header lookups share one comparison that ignores case; path and query share one
 * decoder, which differs between them only in how it treats "+". Nothing here keeps state, and
 * results are copies that outlive the request they came from.
 */
#include "request.hpp"

#include <algorithm>
#include <cctype>

namespace loopback {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in one pass, so decoded text is never decoded again: "%2541" gives "%41", not "A". An
// escape needs two characters behind the "%", so a "%4" that ends the text stays as it is.
std::string decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(plus_is_space && c == '+' ? ' ' : c);
    }
    return out;
}

const char* reason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "Status";
    }
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
    // The four-iterator std::equal also compares lengths, so a prefix is no match. The casts are
    // needed because std::tolower is undefined for a negative char.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::optional<std::string> header_value(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return std::nullopt;
}

std::size_t header_count(const HeaderList& headers, std::string_view name) {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [&](const auto& header) { return same_name(header.first, name); }));
}

std::string percent_decode(std::string_view text) { return decode(text, false); }

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view member = query.substr(0, amp);
        // Moves on before the member is looked at, so the `continue` below cannot loop forever;
        // the last member leaves an empty query.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        auto equals = member.find('=');
        // Split first, decoded after: an escaped "&" or "=" stays part of its name or value.
        // "a%26b=1=2" has the name "a&b" and the value "1=2".
        std::string key = decode(member.substr(0, equals), true);
        if (key != name) continue;
        return equals == std::string_view::npos ? std::string() : decode(member.substr(equals + 1), true);
    }
    return std::nullopt;
}

std::string serialize(const Reply& reply, bool closing, bool head_only) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    // These statuses end at the empty line after the headers, so a body set on such a reply is
    // dropped; sent, it would be read as the start of the next reply.
    const bool bodiless = reply.status == 204 || reply.status < 200;
    if (!bodiless) {
        if (!reply.content_type.empty()) out += "Content-Type: " + reply.content_type + "\r\n";
        // Written for a HEAD request too, with the size of the body that is then left out.
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    if (closing) out += "Connection: close\r\n";
    out += "\r\n";
    if (!bodiless && !head_only) out += reply.body;
    return out;
}

}  // namespace loopback
