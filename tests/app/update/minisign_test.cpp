/*
 * Feeds signature texts, key settings and package files to the updater's parser and verifier and
 * checks which are refused, and with what words. Genuine material comes from the minisign program;
 * the forgeries are made by decoding one base64 line, exchanging some of its bytes and encoding it
 * again. The path is always parse first, then verify against an open descriptor, so the first test
 * demands that its forgeries still parse and fail at verification. The second test covers texts
 * that must already fail while parsing.
 */
#include "update/minisign.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/terminated_parts.hpp"
#include "update_fixture.hpp"

namespace {

using namespace update_test;

// Verification takes a descriptor, not a path, so this keeps one open for the length of a scope
// and closes it at the end.
struct Opened {
    int fd;
    explicit Opened(const fs::path& path) : fd(::open(path.c_str(), O_RDONLY)) {}
    ~Opened() { ::close(fd); }
};

// Base64 of `bytes`, as minisign writes its lines.
std::string base64(const std::string& bytes) {
    // The bytes go through a file because they may hold NULs, which a program argument cannot
    // carry. The -w0 option keeps the result on one line; a wrapped one would break the four-line
    // signature text.
    auto file = support::TempDir();
    write_all(file.path() / "b", bytes);
    return run_ok("/usr/bin/base64", {"-w0", (file.path() / "b").string()});
}

std::string unbase64(const std::string& text) {
    auto file = support::TempDir();
    write_all(file.path() / "t", text);
    return run_ok("/usr/bin/base64", {"-d", (file.path() / "t").string()});
}

std::vector<std::string> lines(const std::string& text) { return support::terminated_parts(text, '\n'); }

// The last line gets its newline too, as in the text minisign writes.
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += p + "\n";
    return out;
}

TEST(Minisign, OnlyThePrehashedSignatureOfThisKeyOverTheseBytesAndCommentVerifies) {
    support::TempDir dir;
    const fs::path package = dir.path() / "package.tar.gz";
    write_all(package, std::string(100000, 'p') + "end");
    const std::string good = sign(package, test_key(), "orvane 2.7.46");
    auto key = update::parse_public_key(test_key().setting());
    ASSERT_TRUE(key) << key.error();

    // The same signature with its key id replaced by that of another key.
    auto good_lines = lines(good);
    // The decoded line holds 2 bytes of algorithm, 8 of key id and 64 of signature, so substr(0,
    // 2), substr(2, 8) and substr(10) take it apart.
    std::string raw = unbase64(good_lines[1]);
    std::string other_id = unbase64(lines(read_all(other_key().public_file))[1]).substr(2, 8);
    // Algorithm and signature stay genuine, so the id alone must be enough for a refusal.
    std::string foreign_id = good_lines[0] + "\n" + base64(raw.substr(0, 2) + other_id + raw.substr(10)) + "\n" +
                             good_lines[2] + "\n" + good_lines[3] + "\n";
    // Our key id on another key's signature.
    auto other_lines = lines(sign(package, other_key(), "orvane 2.7.46"));
    std::string other_raw = unbase64(other_lines[1]);
    // The reverse forgery: the id now matches our key, so the id comparison passes and the
    // signature check itself has to fail.
    std::string borrowed_id = other_lines[0] + "\n" + base64(other_raw.substr(0, 2) + raw.substr(2, 8) + other_raw.substr(10)) +
                              "\n" + other_lines[2] + "\n" + other_lines[3] + "\n";
    auto comment_changed = good_lines;
    // The package signature still matches here. What breaks is the second signature, on the fourth
    // line, which covers the first signature together with this comment.
    comment_changed[2] = "trusted comment: orvane 9.9.9";

    const fs::path changed = dir.path() / "changed.tar.gz";
    std::string bytes = read_all(package);
    // Flips the lowest bit of one 'p', making it 'q'. The length stays the same, so the content
    // has to be what gives it away.
    bytes[50000] ^= 1;
    write_all(changed, bytes);

    const struct {
        const char* what;
        std::string signature;
        fs::path file;
        const char* error;  // empty: verifies
    } cases[] = {
        {"good", good, package, ""},
        {"another key", sign(package, other_key(), "orvane 2.7.46"), package, "signature: made with another key"},
        {"another key id", foreign_id, package, "signature: made with another key"},
        {"our key id on another key's signature", borrowed_id, package, "signature: does not match the package"},
        {"one package byte changed", good, changed, "signature: does not match the package"},
        {"trusted comment changed", join(comment_changed), package, "signature: the trusted comment does not verify"},
        {"legacy", sign(package, test_key(), "orvane 2.7.46", true), package, "signature: the legacy form is not accepted"},
    };
    for (const auto& c : cases) {
        auto signature = update::parse_signature(c.signature);
        // Even the legacy form has to parse: its refusal is expected from verify_file.
        ASSERT_TRUE(signature) << c.what << ": " << signature.error();
        // Opened anew for each case, so that reading starts at the beginning of the file.
        Opened file(c.file);
        auto verified = update::verify_file(file.fd, *signature, *key);
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(verified) << c.what << ": " << verified.error();
        } else {
            ASSERT_FALSE(verified) << c.what;
            EXPECT_EQ(verified.error(), c.error) << c.what;
        }
    }
}

TEST(Minisign, SignatureAndKeyTextsThatDoNotParseAreRefused) {
    support::TempDir dir;
    write_all(dir.path() / "f", "x");
    auto good = lines(sign(dir.path() / "f", test_key(), "orvane 2.7.46"));
    std::string raw = unbase64(good[1]);

    // Each text spoils one thing in a good signature. "XX" replaces the two algorithm bytes and
    // keeps the length at 74, so the length cannot be the reason; the cut to 40 bytes keeps
    // algorithm and key id but 30 of the 64 signature bytes.
    const struct {
        std::string text;
        const char* error;
    } signatures[] = {
        {good[0] + "\n" + good[1] + "\n", "signature: missing lines"},
        {good[0] + "\n!!not base64!!\n" + good[2] + "\n" + good[3] + "\n", "signature: bad base64 in its signature line"},
        {good[0] + "\n" + base64("XX" + raw.substr(2)) + "\n" + good[2] + "\n" + good[3] + "\n", "signature: unknown algorithm"},
        {good[0] + "\n" + base64(raw.substr(0, 40)) + "\n" + good[2] + "\n" + good[3] + "\n",
         "signature: its signature line has the wrong length"},
        {good[0] + "\n" + good[1] + "\ncomment: x\n" + good[3] + "\n", "signature: no trusted comment line"},
    };
    for (const auto& c : signatures) {
        auto parsed = update::parse_signature(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), c.error);
    }

    const std::string pub = read_all(test_key().public_file);
    // Three depths of failure: text that does not decode, text that decodes to a single line, and
    // two lines whose key has 2 + 20 = 22 bytes where a minisign public key has 2 + 8 + 32 = 42.
    for (const std::string& setting : {std::string("not base64"), base64("just one line"), base64(lines(pub)[0] + "\n" + base64("Ed" + std::string(20, 'k')) + "\n")}) {
        EXPECT_FALSE(update::parse_public_key(setting)) << setting;
    }
}

}  // namespace
