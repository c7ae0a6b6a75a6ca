#pragma once
// Reads HTTP/1.x requests from the bytes of one connection as they arrive, in any pieces:
// the head (at most kMaxHead bytes, at most kMaxHeaders headers), then a body by
// Content-Length or chunked, at most `max_body` bytes. Anything it cannot read becomes a
// Request with its problem set; after that the connection cannot be read further.

#include <cstddef>
#include <string>

#include "request.hpp"

namespace loopback {

inline constexpr std::size_t kMaxHead = 16 * 1024;
inline constexpr std::size_t kMaxHeaders = 100;

class RequestParser {
public:
    enum class Step { More, Done };

    explicit RequestParser(std::size_t max_body) : max_body_(max_body) {}

    // Consumes what it can from the front of `input` (bytes of a next request are left there).
    // Done: take() holds a whole request, or one with its problem set.
    Step feed(std::string& input);

    // True once the head is read and it asked for "100-continue" before sending its body; read
    // once (the next call answers false).
    bool wants_continue();

    // The request read (after Done), and a fresh start for the next one.
    Request take();

    // Whether any byte of the current request has arrived.
    bool started() const { return state_ != State::Head || scanned_ > 0; }

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    Step fail(int status, std::string why);
    Step finish_head(std::string_view head);
    Step read_chunks(std::string& input);
    // Moves what `input` holds of the `remaining_` body bytes into the body; whether all came.
    bool take_body(std::string& input);

    std::size_t max_body_;
    State state_ = State::Head;
    std::size_t scanned_ = 0;
    std::size_t remaining_ = 0;
    bool continue_wanted_ = false;
    Request request_;
};

}  // namespace loopback
