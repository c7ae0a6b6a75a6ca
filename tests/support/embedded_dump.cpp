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

// Every embedded file is unpacked, encoded as base64 and collected into one JSON object, printed
// with the policy in a single write at the end. Base64 keeps arbitrary bytes valid inside a JSON
// string. A file that cannot be unpacked ends the program with status 1 before anything reaches
// standard output.
std::string base64(std::string_view bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto byte = [&](std::size_t i) -> unsigned { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes past the end count as zero and their characters become '=': "Ma" gives n =
        // 0x4D6100 and so "TWE=".
        unsigned n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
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
    // A failed write also gives status 1.
    return std::cout ? 0 : 1;
}
