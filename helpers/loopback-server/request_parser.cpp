/*
 * Reads one HTTP request at a time out of a buffer that the caller keeps filling. Each feed()
 * takes what it can use off the front of the buffer and goes on from the state it stopped in: the
 * head first, then a body of known length or a run of chunks. Bytes behind the request stay in the
 * buffer for the next one. Once feed() returns Done, with a whole request or a failed one, it
 * reads nothing more until take() hands the request over and resets the parser.
 */
#include "request_parser.hpp"

#include <charconv>
#include <string_view>

namespace loopback {

namespace {

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!is_token_char(c)) return false;
    }
    return true;
}

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// One line of `text` from `from` (without its "\n" and a "\r" before it); npos-terminated when
// the text holds no further line end.
std::size_t line_end(std::string_view text, std::size_t from) { return text.find('\n', from); }

// Makes a bare "\n" end a line as well as "\r\n" does; only one "\r" is removed.
std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// At most 18 digits, so the number always fits a 64-bit integer and the conversion after this
// check cannot overflow there. Signs, spaces and an empty value are refused.
bool all_digits(std::string_view text) {
    if (text.empty() || text.size() > 18) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

// Ends the request early. The state becomes Done, so later bytes are not parsed as more of a
// request whose end is unknown.
RequestParser::Step RequestParser::fail(int status, std::string why) {
    request_.problem_status = status;
    request_.problem = std::move(why);
    request_.body.clear();
    state_ = State::Done;
    return Step::Done;
}

RequestParser::Step RequestParser::feed(std::string& input) {
    if (state_ == State::Head) {
        // Empty lines before a request line are left over from the request before it.
        std::size_t skip = 0;
        while (scanned_ == 0 && skip < input.size() && (input[skip] == '\r' || input[skip] == '\n')) ++skip;
        input.erase(0, skip);
        // The head ends at the first empty line; only the bytes not searched yet are searched.
        std::size_t from = scanned_ > 3 ? scanned_ - 3 : 0;
        std::size_t end = std::string::npos, after = 0;
        // Looks back from each line feed, so both "\n\n" and "\n\r\n" end the head, even when
        // split over two calls. In "GET / HTTP/1.1\r\n\r\n" the line feed at 17 matches: end is
        // 15, where the first line's own "\n" stands, and after is 18, where the body begins.
        for (std::size_t at = input.find('\n', from); at != std::string::npos; at = input.find('\n', at + 1)) {
            if (at >= 1 && input[at - 1] == '\n') {
                end = at - 1, after = at + 1;
                break;
            }
            if (at >= 2 && input[at - 1] == '\r' && input[at - 2] == '\n') {
                end = at - 2, after = at + 1;
                break;
            }
        }
        if (end == std::string::npos) {
            scanned_ = input.size();
            if (input.size() > kMaxHead) return fail(431, "the request head is larger than 16 KiB");
            return Step::More;
        }
        // A head that arrives whole in one call never passes the check above, so the limit is
        // tested here too.
        if (after > kMaxHead) return fail(431, "the request head is larger than 16 KiB");
        std::string head = input.substr(0, end);
        input.erase(0, after);
        scanned_ = 1;
        Step step = finish_head(head);
        // Otherwise a body follows, and its first bytes may already be in the input, so this call
        // goes on to read them.
        if (step == Step::Done || state_ == State::Done) return Step::Done;
    }
    if (state_ == State::Body) {
        if (!take_body(input)) return Step::More;
        state_ = State::Done;
        return Step::Done;
    }
    if (state_ == State::Done) return Step::Done;
    return read_chunks(input);
}

RequestParser::Step RequestParser::finish_head(std::string_view head) {
    std::size_t first_end = line_end(head, 0);
    std::string_view line = without_cr(head.substr(0, first_end));
    auto space = line.find(' ');
    auto last_space = line.rfind(' ');
    // The first and the last space bound the target, so "GET /a b HTTP/1.1" gives the target "/a
    // b", which the check for a space below refuses.
    if (space == std::string_view::npos || last_space == space) return fail(400, "the request line is not valid");
    std::string_view method = line.substr(0, space);
    std::string_view target = line.substr(space + 1, last_space - space - 1);
    std::string_view version = line.substr(last_space + 1);
    if (!is_token(method) || target.empty() || target.find(' ') != std::string_view::npos)
        return fail(400, "the request line is not valid");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return fail(400, "only HTTP/1.0 and HTTP/1.1 are served");
    request_.method = std::string(method);
    if (target.front() != '/') return fail(400, "the request target must be a path");
    auto mark = target.find('?');
    // Split at the "?" before decoding, so an escaped one stays in the path: "/a%3Fb?c=1" gives
    // the path "/a?b" and the query "c=1".
    request_.path = percent_decode(target.substr(0, mark));
    if (mark != std::string_view::npos) request_.query = std::string(target.substr(mark + 1));
    std::size_t at = first_end == std::string_view::npos ? head.size() : first_end + 1;
    while (at < head.size()) {
        std::size_t end = line_end(head, at);
        std::string_view header = without_cr(head.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end == std::string_view::npos ? head.size() : end + 1;
        auto colon = header.find(':');
        // A token holds no space, so this also refuses "Host : x" and a line that starts with a
        // space to continue the header before it.
        if (colon == std::string_view::npos || !is_token(header.substr(0, colon)))
            return fail(400, "a header line is not valid");
        if (request_.headers.size() >= kMaxHeaders) return fail(431, "the request has more than 100 headers");
        request_.headers.emplace_back(std::string(header.substr(0, colon)), std::string(trim_spaces(header.substr(colon + 1))));
    }
    // HTTP/1.0 clients expect the connection to end with the reply.
    auto connection = header_value(request_.headers, "Connection");
    request_.closes = version == "HTTP/1.0" || (connection && same_name(trim_spaces(*connection), "close"));

    const auto encoding = header_value(request_.headers, "Transfer-Encoding");
    const std::size_t lengths = header_count(request_.headers, "Content-Length");
    if (encoding) {
        // A length beside chunks would let two readers disagree where the request ends.
        if (lengths > 0) return fail(400, "Content-Length and Transfer-Encoding together");
        if (header_count(request_.headers, "Transfer-Encoding") > 1 || !same_name(trim_spaces(*encoding), "chunked"))
            return fail(501, "only the chunked Transfer-Encoding is served");
        state_ = State::ChunkSize;
    } else if (lengths > 0) {
        // Points into the header list, which must not change while this is in use. Equal lengths
        // sent twice pass, but they are compared as text, so "5" and "05" are refused.
        std::string_view first;
        for (const auto& [name, value] : request_.headers) {
            if (!same_name(name, "Content-Length")) continue;
            if (!all_digits(value) || (!first.empty() && value != first)) return fail(400, "bad Content-Length");
            first = value;
        }
        std::size_t length = 0;
        std::from_chars(first.data(), first.data() + first.size(), length);
        // Refused on the announced length, before any of the body is stored; a length equal to the
        // limit passes.
        if (length > max_body_) return fail(413, "the request body is too large");
        remaining_ = length;
        state_ = length > 0 ? State::Body : State::Done;
    } else {
        state_ = State::Done;
    }
    // A request without a body is done here, so its Expect header is never looked at.
    if (state_ == State::Done) return Step::Done;
    auto expect = header_value(request_.headers, "Expect");
    continue_wanted_ = expect && same_name(trim_spaces(*expect), "100-continue");
    return Step::More;
}

// Moves no more than the bytes still owed, so what follows the body or chunk stays in the input.
// With 10 owed and 4 at hand it takes 4, leaves 6 owed and returns false.
bool RequestParser::take_body(std::string& input) {
    std::size_t take = std::min(remaining_, input.size());
    request_.body.append(input, 0, take);
    input.erase(0, take);
    remaining_ -= take;
    return remaining_ == 0;
}

// Goes round ChunkSize, ChunkData and ChunkEnd until a size of 0 leads to Trailer.
// "4\r\nWiki\r\n0\r\n\r\n" gives the body "Wiki": size 4, the data, the empty rest of its line,
// size 0, then the empty line that ends the request. Each step stops with More when its bytes run
// out and is taken up again by the next call.
RequestParser::Step RequestParser::read_chunks(std::string& input) {
    while (true) {
        if (state_ == State::ChunkData) {
            if (!take_body(input)) return Step::More;
            state_ = State::ChunkEnd;
            continue;
        }
        std::size_t end = input.find('\n');
        if (end == std::string::npos) {
            // A size line or a trailer longer than this is no client's.
            if (input.size() > 4096) return fail(400, "a chunk line is too long");
            return Step::More;
        }
        std::string_view line = without_cr(std::string_view(input).substr(0, end));
        if (state_ == State::ChunkEnd) {
            if (!line.empty()) return fail(400, "a chunk does not end where its size says");
            state_ = State::ChunkSize;
        } else if (state_ == State::ChunkSize) {
            // Anything from a ";" on is a chunk extension and is ignored: "1a;x=1" is 26 bytes.
            std::string_view digits = trim_spaces(line.substr(0, line.find(';')));
            std::size_t size = 0;
            auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
            // The number must fill the whole field: "0x10" stops at the "x" and is refused, as is
            // a size too large for std::size_t.
            if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size())
                return fail(400, "a chunk size is not valid");
            // Subtracts rather than adds, since a huge size added to the body's could wrap round
            // to a small number. The difference cannot wrap, as each chunk passed this check
            // before it was stored. With a limit of 100 and 90 stored, 10 passes and 11 does not.
            if (size > max_body_ - request_.body.size()) return fail(413, "the request body is too large");
            remaining_ = size;
            state_ = size == 0 ? State::Trailer : State::ChunkData;
        } else if (state_ == State::Trailer) {
            // Trailer lines before the empty one are dropped, not added to the headers.
            if (line.empty()) {
                input.erase(0, end + 1);
                state_ = State::Done;
                return Step::Done;
            }
        }
        // `line` points into the input, so it may be erased only now that the line has been dealt
        // with.
        input.erase(0, end + 1);
    }
}

// Clears the flag as it reads it, so the caller is told to send "100 Continue" at most once for a
// request.
bool RequestParser::wants_continue() {
    bool wanted = continue_wanted_;
    continue_wanted_ = false;
    return wanted;
}

Request RequestParser::take() {
    Request done = std::move(request_);
    // A fresh Request is needed because a move leaves `closes` and `problem_status` as they were,
    // and they would carry over into the next request.
    request_ = Request{};
    state_ = State::Head;
    scanned_ = 0;
    remaining_ = 0;
    continue_wanted_ = false;
    return done;
}

}  // namespace loopback
