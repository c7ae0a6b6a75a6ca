/*
 * Reads an XML property list in one forward pass into a tree of PlistValue, keeping scalar values
 * as text. Control runs from document through element and element_named, which recurse through
 * array and dict with a growing depth. They all share one position in the input, and the first
 * failure ends the parse with that byte offset in its message. plist_extract_raw sits on top and
 * answers one scalar of the top-level dictionary.
 */
#include "platform/plist.hpp"

#include <cstdint>
#include <optional>

#include "util/file_io.hpp"
#include "util/text.hpp"

namespace platform {

namespace {

// Nesting deeper than this is refused, so a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 256;

using Parsed = util::Result<PlistValue, std::string>;

class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    Parsed document() {
        // A UTF-8 byte order mark is not white space to skip_misc, so it has to be stepped over
        // first.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        skip_misc();
        std::string name;
        bool empty = false;
        if (!open_tag(name, empty)) return fail("expected an element");
        std::optional<PlistValue> root;
        if (name == "plist") {
            if (empty) return fail("empty plist element");
            skip_misc();
            auto value = element(0);
            if (!value) return value;
            root = std::move(value).value();
            skip_misc();
            if (!close_tag("plist")) return fail("expected </plist>");
        } else {
            // A file may also hold a bare value without the plist wrapper; its tag has already
            // been read, so parsing continues by name.
            auto value = element_named(name, empty, 0);
            if (!value) return value;
            root = std::move(value).value();
        }
        skip_misc();
        if (pos_ != s_.size()) return fail("trailing content");
        return std::move(*root);
    }

private:
    Parsed fail(const std::string& what) const {
        return util::err("invalid property list at byte " + std::to_string(pos_) + ": " + what);
    }

    // pos_ must never pass the end of the input, because substr throws beyond it. At the end
    // itself the view is empty and no marker matches.
    bool starts(std::string_view t) const { return s_.substr(pos_, t.size()) == t; }

    void skip_space() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) {
            ++pos_;
        }
    }

    // Skips white space, comments, the XML declaration, processing instructions and the doctype.
    void skip_misc() {
        for (;;) {
            skip_space();
            if (starts("<!--")) {
                skip_past("-->");
            } else if (starts("<?")) {
                skip_past("?>");
            } else if (starts("<!DOCTYPE")) {
                skip_doctype();
            } else {
                return;
            }
        }
    }

    void skip_past(std::string_view end) {
        auto at = s_.find(end, pos_);
        // A missing end marker moves the position to the end of the input, which also stops the
        // loop in skip_misc.
        pos_ = at == std::string_view::npos ? s_.size() : at + end.size();
    }

    void skip_doctype() {
        // Declarations inside square brackets have their own ">". In <!DOCTYPE plist [<!ELEMENT a
        // ANY>]> the first ">" is met at depth 1 and passed over, and only the last one ends the
        // doctype.
        int depth = 0;
        for (; pos_ < s_.size(); ++pos_) {
            char c = s_[pos_];
            if (c == '[') ++depth;
            if (c == ']') --depth;
            if (c == '>' && depth <= 0) {
                ++pos_;
                return;
            }
        }
    }

    // Reads "<name attr=...>" or "<name/>"; leaves the position unchanged when there is no opening tag.
    bool open_tag(std::string& name, bool& empty) {
        if (!starts("<") || starts("</")) return false;
        std::size_t at = pos_ + 1;
        std::size_t start = at;
        while (at < s_.size() && s_[at] != '>' && s_[at] != '/' && s_[at] != ' ' && s_[at] != '\t' &&
               s_[at] != '\n' && s_[at] != '\r') {
            ++at;
        }
        if (at == start) return false;
        std::size_t end = at;
        // Quotes are tracked so that a ">" inside an attribute value does not end the tag.
        // Attributes themselves are skipped and not kept.
        char quote = 0;
        while (end < s_.size()) {
            char c = s_[end];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
            ++end;
        }
        if (end >= s_.size()) return false;
        name.assign(s_.substr(start, at - start));
        // In <true/> the character before ">" is the slash, which marks the element as having no
        // content and no closing tag.
        empty = s_[end - 1] == '/';
        pos_ = end + 1;
        return true;
    }

    bool close_tag(std::string_view name) {
        std::string tag = "</" + std::string(name);
        // A different name leaves the position where it was, so array and dict can test for their
        // end before they try the next item.
        if (!starts(tag)) return false;
        pos_ += tag.size();
        skip_space();
        if (!starts(">")) return false;
        ++pos_;
        return true;
    }

    // Character data up to the closing tag, with entities and CDATA sections decoded.
    util::Result<std::string, std::string> text_until(std::string_view name) {
        std::string out;
        for (;;) {
            if (pos_ >= s_.size()) return util::err(std::string("unterminated <") + std::string(name) + ">");
            if (starts("<![CDATA[")) {
                pos_ += 9;
                auto at = s_.find("]]>", pos_);
                if (at == std::string_view::npos) return util::err(std::string("unterminated CDATA section"));
                // CDATA content is copied as it stands, so "&amp;" inside it stays five
                // characters.
                out.append(s_.substr(pos_, at - pos_));
                pos_ = at + 3;
            } else if (starts("<!--")) {
                // A comment inside text vanishes and its neighbours join: a<!--x-->b gives "ab".
                skip_past("-->");
            } else if (starts("<")) {
                // The only tag allowed here is the matching closing one, so an element nested in a
                // scalar is an error.
                if (!close_tag(name)) return util::err("expected </" + std::string(name) + ">");
                return out;
            } else if (s_[pos_] == '&') {
                auto decoded = entity();
                if (!decoded) return util::err(std::string("bad entity"));
                out += *decoded;
            } else {
                out += s_[pos_++];
            }
        }
    }

    std::optional<std::string> entity() {
        auto semi = s_.find(';', pos_);
        // Called with the position on "&". The limit keeps a stray "&" from reaching for a distant
        // semicolon, yet leaves room for "&#x10FFFF;", where the distance is 9.
        if (semi == std::string_view::npos || semi - pos_ > 12) return std::nullopt;
        std::string_view name = s_.substr(pos_ + 1, semi - pos_ - 1);
        pos_ = semi + 1;
        if (name == "amp") return "&";
        if (name == "lt") return "<";
        if (name == "gt") return ">";
        if (name == "quot") return "\"";
        if (name == "apos") return "'";
        if (name.size() < 2 || name[0] != '#') return std::nullopt;
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return std::nullopt;
        // Digits accumulate from the left: "&#x41;" gives 4, then 4 * 16 + 1 = 65, which is "A".
        std::uint32_t cp = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (hex && c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (hex && c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else {
                return std::nullopt;
            }
            cp = cp * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
            // Checking after each digit also prevents overflow: the largest value carried on is
            // 0x10FFFF, and 16 times that plus 15 still fits in 32 bits.
            if (cp > 0x10FFFF) return std::nullopt;
        }
        // Zero and the surrogate range are refused, as surrogates have no valid UTF-8 form.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        return util::utf8_encode(std::u32string(1, static_cast<char32_t>(cp)));
    }

    Parsed element(int depth) {
        std::string name;
        bool empty = false;
        if (!open_tag(name, empty)) return fail("expected a value element");
        return element_named(name, empty, depth);
    }

    // The text is not checked against its kind, so an integer element with letters in it still
    // parses. An empty element gives empty text.
    Parsed scalar(PlistValue::Kind kind, const std::string& name, bool empty) {
        PlistValue v;
        v.kind = kind;
        if (empty) return v;
        auto text = text_until(name);
        if (!text) return fail(text.error());
        v.text = std::move(text).value();
        return v;
    }

    Parsed element_named(const std::string& name, bool empty, int depth) {
        // The root has depth 0, so depth 256 is still accepted and 257 is refused before any
        // further recursion.
        if (depth > kMaxDepth) return fail("nested too deeply");
        using K = PlistValue::Kind;
        if (name == "string") return scalar(K::String, name, empty);
        if (name == "date") return scalar(K::Date, name, empty);
        if (name == "integer" || name == "real") {
            auto v = scalar(name == "integer" ? K::Integer : K::Real, name, empty);
            // Numbers lose the white space around them, while strings and dates keep theirs.
            if (v) v->text = std::string(util::trim(v->text));
            return v;
        }
        if (name == "data") {
            auto v = scalar(K::Data, name, empty);
            // Encoded data is often wrapped over several lines, so white space is removed
            // throughout; the content stays encoded.
            if (v) std::erase_if(v->text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
            return v;
        }
        if (name == "true" || name == "false") {
            // Both <true/> and <true></true> are accepted, with nothing between the tags.
            if (!empty && !close_tag(name)) return fail("expected </" + name + ">");
            PlistValue v;
            v.kind = K::Boolean;
            v.text = name;
            return v;
        }
        if (name == "array") return array(empty, depth);
        if (name == "dict") return dict(empty, depth);
        return fail("unknown element <" + name + ">");
    }

    Parsed array(bool empty, int depth) {
        PlistValue v;
        v.kind = PlistValue::Kind::Array;
        if (empty) return v;
        for (;;) {
            skip_misc();
            if (close_tag("array")) return v;
            // At the end of the input close_tag fails and so does this call, so an unclosed array
            // ends in an error and not an endless loop.
            auto item = element(depth + 1);
            if (!item) return item;
            v.items.push_back(std::move(item).value());
        }
    }

    Parsed dict(bool empty, int depth) {
        PlistValue v;
        v.kind = PlistValue::Kind::Dict;
        if (empty) return v;
        for (;;) {
            skip_misc();
            if (close_tag("dict")) return v;
            std::string name;
            bool key_empty = false;
            if (!open_tag(name, key_empty) || name != "key") return fail("expected <key>");
            std::string key;
            // An empty <key/> has no closing tag to read and stands for the empty key.
            if (!key_empty) {
                auto text = text_until("key");
                if (!text) return fail(text.error());
                key = std::move(text).value();
            }
            skip_misc();
            // A key directly followed by </dict> fails here, because a closing tag is not an
            // opening one.
            auto value = element(depth + 1);
            if (!value) return value;
            // Entries keep file order and repeated keys; find decides which of them counts.
            v.entries.emplace_back(std::move(key), std::move(value).value());
        }
    }

    // The parser does not own the input, which must outlive it; the values it returns hold their
    // own copies.
    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

const PlistValue* PlistValue::find(std::string_view key) const {
    const PlistValue* found = nullptr;
    for (const auto& [k, v] : entries) {
        // The search goes on after a match, so the last of several equal keys wins. The pointer
        // refers into entries and is valid only while they stay unchanged.
        if (k == key) found = &v;
    }
    return found;
}

util::Result<PlistValue, std::string> parse_plist(std::string_view xml) {
    return Parser(xml).document();
}

// An empty answer can mean an unreadable file, a failed parse, a missing key, a container or a
// value that is itself empty; callers cannot tell these apart. A boolean answers "true" or
// "false".
std::string plist_extract_raw(const std::filesystem::path& file, std::string_view key) {
    auto bytes = util::read_file(file);
    if (!bytes) return {};
    auto root = parse_plist(*bytes);
    if (!root || root->kind != PlistValue::Kind::Dict) return {};
    const PlistValue* value = root->find(key);
    if (!value || value->kind == PlistValue::Kind::Array || value->kind == PlistValue::Kind::Dict) return {};
    return std::string(util::trim(value->text));
}

}  // namespace platform
