// Writing config.toml: a fixed layout, key order as in the record, tables with header lines.
#include "config/config.hpp"

#include <cstdio>
#include <limits>
#include <string>

#include "util/text.hpp"

namespace config {

namespace {

using error::TranslateError;

// A TOML basic string that reads back to the same value.
util::Result<std::string, std::string> quoted(std::string_view value, std::string_view what) {
    // Bytes from 0x80 up are copied unescaped below, so the whole value is checked first. The
    // error gives only the field's name, which keeps an API key out of the message.
    if (!util::is_valid_utf8(value)) return util::err(std::string(what) + " is not valid UTF-8");
    std::string out = "\"";
    for (char ch : value) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the c < 0x20
        // test.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", c);
                    out += escape;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

// "zh-Hant" passes, but "a.b" must be quoted, since TOML reads a bare dot as a path into a nested
// table. An empty key also needs quotes.
bool is_bare_key(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Collects the file's text in call order. A failed string() or entry() appends nothing and leaves
// its reason in error_, so the caller has to stop at the first false.
class Writer {
public:
    void line(std::string_view text) {
        out_ += text;
        out_ += '\n';
    }
    void blank() { out_ += '\n'; }
    // Neither argument is checked or escaped: both must already be valid TOML.
    void raw(std::string_view key, std::string_view value) {
        out_ += key;
        out_ += " = ";
        out_ += value;
        out_ += '\n';
    }
    bool string(std::string_view key, std::string_view value, std::string_view what) {
        auto q = quoted(value, what);
        if (!q) {
            error_ = q.error();
            return false;
        }
        raw(key, *q);
        return true;
    }
    bool entry(std::string_view key, std::string_view value) {
        std::string written_key(key);
        if (!is_bare_key(key)) {
            auto q = quoted(key, "a key of targets");
            if (!q) {
                error_ = q.error();
                return false;
            }
            written_key = *q;
        }
        // string() doesn't quote keys, so written_key goes out as prepared above, while the error
        // label uses the key as configured.
        return string(written_key, value, "targets." + std::string(key));
    }
    const std::string& text() const { return out_; }
    const std::string& error() const { return error_; }

private:
    std::string out_;
    std::string error_;
};

const char* boolean(bool b) { return b ? "true" : "false"; }

}  // namespace

error::Result<std::string> Config::to_toml(const Config& config) {
    // TOML integers are signed 64-bit; a larger value has no way into the file.
    if (config.hotkey.window_ms > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        // The largest value accepted is 9223372036854775807; one more is refused here.
        return util::err(TranslateError::Config("hotkey.window_ms: " + std::to_string(config.hotkey.window_ms) +
                                                " is out of range for a TOML integer"));
    }

    Writer w;
    auto written = [&]() -> bool {
        // These three must precede the first header, because TOML assigns a key to the latest
        // table opened above it.
        if (!w.string("base_url", config.base_url, "base_url")) return false;
        if (!w.string("api_key", config.api_key, "api_key")) return false;
        if (!w.string("model", config.model, "model")) return false;

        w.blank();
        w.line("[targets]");
        for (const auto& [code, name] : config.targets) {
            if (!w.entry(code, name)) return false;
        }

        w.blank();
        w.line("[hotkey]");
        w.raw("window_ms", std::to_string(config.hotkey.window_ms));

        w.blank();
        w.line("[online]");
        w.raw("enabled", boolean(config.online.enabled));
        // An empty list needs this line inside [online]. With endpoints present it must be absent:
        // TOML doesn't let [[online.endpoints]] extend an array already written as a value.
        if (config.online.endpoints.empty()) w.raw("endpoints", "[]");
        for (const auto& e : config.online.endpoints) {
            w.blank();
            // Each repeated header appends one table to the array, so endpoints read back in the
            // same order.
            w.line("[[online.endpoints]]");
            if (!w.string("label", e.label, "online.endpoints.label")) return false;
            if (!w.string("base_url", e.base_url, "online.endpoints.base_url")) return false;
            if (!w.string("api_key", e.api_key, "online.endpoints.api_key")) return false;
            if (!w.string("model", e.model, "online.endpoints.model")) return false;
        }

        w.blank();
        w.line("[ane]");
        w.raw("enabled", boolean(config.ane.enabled));
        return w.string("helper", config.ane.helper, "ane.helper");
    }();
    // On failure the partly built text is dropped, so the caller never receives half a config.
    if (!written) return util::err(TranslateError::Config(w.error()));
    return w.text();
}

}  // namespace config
