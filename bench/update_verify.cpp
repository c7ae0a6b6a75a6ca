// Checking a 100 MB update package against its minisign signature: the updater's own check
// (update::verify_file, libsodium) beside `minisign -V` on the same file with the same key.
// The ratio is what our check costs against the reference tool, process start included.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "median_ratio.hpp"
#include "process/process.hpp"
#include "update/minisign.hpp"
#include "util/file_io.hpp"

namespace {

namespace fs = std::filesystem;

// These globals carry the inputs to the benchmark functions, which receive nothing but a State.
// main fills all three before it runs them.
fs::path g_dir;
update::Signature g_signature;
update::PublicKey g_key;

bool run(const std::string& program, std::vector<std::string> args) {
    auto ran = process::run(process::Command{program, std::move(args), std::nullopt});
    return ran && ran->status.success();
}

// The package is opened once, before the timed loop starts the clock, so opening and closing it
// stay out of the figure. One descriptor serves every iteration.
void BM_OurVerification(benchmark::State& state) {
    int fd = ::open((g_dir / "package.tar.gz").c_str(), O_RDONLY | O_CLOEXEC);
    for (auto _ : state) {
        auto verified = update::verify_file(fd, g_signature, g_key);
        if (!verified) {
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            state.SkipWithError(verified.error().c_str());
            break;
        }
    }
    ::close(fd);
}

// No signature path is passed: minisign looks for the package's name with ".minisig" added, which
// is where the signing step in main put it.
void BM_MinisignVerify(benchmark::State& state) {
    for (auto _ : state) {
        if (!run("minisign", {"-V", "-q", "-p", (g_dir / "k.pub").string(), "-m", (g_dir / "package.tar.gz").string()})) {
            state.SkipWithError("minisign -V failed");
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // mkdtemp writes the final name over the X's, so this has to be a writable array, and it holds
    // the real path afterwards.
    char pattern[] = "/tmp/orvane-bench-verify-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    g_dir = pattern;

    {
        // Bytes that do not repeat, as a compressed package's do not.
        std::ofstream out(g_dir / "package.tar.gz", std::ios::binary);
        // One 1 MiB buffer is refilled for each of the 100 rounds, giving 104,857,600 bytes. The
        // stream closes with this block, so the whole file is flushed before minisign signs it.
        std::string block(1 << 20, '\0');
        // The state must not start at zero, since shifts and xors would keep it zero and fill the
        // file with one byte. It runs on from block to block, so the blocks differ, and the fixed
        // seed gives the same package every time.
        std::uint64_t state = 88172645463325252ull;
        for (int mb = 0; mb < 100; ++mb) {
            for (char& c : block) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                c = static_cast<char>(state);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    const std::string pub = (g_dir / "k.pub").string();
    const std::string key = (g_dir / "k.key").string();
    const std::string package = (g_dir / "package.tar.gz").string();
    // -W makes a key without a password, so neither command stops to ask for one. Signing needs
    // the key file, hence the order; || skips it when the first command fails.
    if (!run("minisign", {"-G", "-W", "-p", pub, "-s", key}) ||
        !run("minisign", {"-S", "-s", key, "-m", package, "-t", "orvane 2.7.46"})) {
        std::fprintf(stderr, "bench: minisign could not make the key or the signature\n");
        fs::remove_all(g_dir);
        return 1;
    }
    auto pub_text = util::read_file(pub);
    auto sig_text = util::read_file(package + ".minisig");
    // parse_public_key is handed the whole .pub file in base64, and -w0 keeps that on a single
    // line.
    auto b64 = process::run(process::Command{"/usr/bin/base64", {"-w0", pub}, std::nullopt});
    auto parsed_key = update::parse_public_key(b64 ? b64->out : "");
    auto parsed_sig = update::parse_signature(sig_text ? *sig_text : "");
    if (!pub_text || !parsed_key || !parsed_sig) {
        std::fprintf(stderr, "bench: the key or the signature does not read\n");
        fs::remove_all(g_dir);
        return 1;
    }
    g_key = *parsed_key;
    g_signature = *parsed_sig;

    bench_support::print_median_ratio({"our_verification", "ours", BM_OurVerification},
                                      {"minisign_verify", "minisign -V", BM_MinisignVerify});
    // The directory has to last until here, because both benchmarks open files in it while they
    // run.
    fs::remove_all(g_dir);
    return 0;
}
