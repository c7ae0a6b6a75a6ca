#pragma once
// A fake OpenAI-compatible server on a free loopback port, for tests and benchmarks: the
// scripted server of fake_http_server.hpp with the addresses a configuration names.

#include <string>

#include "fakes/fake_http_server.hpp"

namespace fakes {

class FakeModelServer : public FakeHttpServer {
public:
    // origin() + "/v1", the form of a configured `base_url`.
    std::string base_url() const;
};

// The text a chat-completions request asks to have translated: what follows "Text to
// translate:" in its last message; empty when the request holds no such prompt.
std::string text_to_translate(const RecordedRequest& request);

// A chat-completions reply translating `text` as the client expects a model to: a JSON object
// with the source language ("en") and the text.
Reply translation(const std::string& text);

// A base_url on 127.0.0.1 where nothing listens: that of a server that has stopped again.
std::string closed_base_url();

}  // namespace fakes
