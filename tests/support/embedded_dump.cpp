// Prints the application's embedded page files and security policy as JSON, for the page tests'
// server: {"policy": "...", "files": {"/index.html": "<base64 of the bytes>", ...}}.

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "context/context.hpp"
#include "context/embedded_files.hpp"

namespace {

std::string base64(std::string_view bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    if (i + 1 == bytes.size()) {
        unsigned n = (unsigned char)bytes[i] << 16;
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

}  // namespace

int main() {
    nlohmann::ordered_json files = nlohmann::ordered_json::object();
    for (std::string_view path : context::file_paths()) {
        auto bytes = context::find_file(path);
        if (!bytes) {
            std::fprintf(stderr, "embedded-files-dump: %.*s does not decompress\n", int(path.size()), path.data());
            return 1;
        }
        files[std::string(path)] = base64(*bytes);
    }
    nlohmann::ordered_json out;
    out["policy"] = std::string(context::get().content_security_policy);
    out["files"] = std::move(files);
    std::cout << out.dump() << '\n';
    return std::cout ? 0 : 1;
}
