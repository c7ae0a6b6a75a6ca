// Reading account::Session and account::User from JSON by their field names, with the rules a
// strict record reader applies: unknown keys ignored, missing required fields, duplicate keys
// and wrong types rejected, and the array form read by position.
#include <nlohmann/json.hpp>

#include <set>
#include <vector>

#include "account/account.hpp"
#include "util/json_guard.hpp"

namespace account {

namespace {

using nlohmann::json;

// Finds the first key given twice in the session object or in its user object. Keys inside
// values the reader ignores are not its concern.
class DuplicateFinder : public json::json_sax_t {
public:
    // At most one of these two is set, because the handler returns false on either and that ends
    // the parse. read_session looks at them once sax_parse is back.
    std::optional<std::string> duplicate;
    std::optional<std::string> syntax_error;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        // A key event comes only inside an object, so a frame is open here. The name is kept even
        // in unchecked frames' parents' sense: checks_child() reads it when the key's value turns
        // out to be a container.
        Frame& frame = frames_.back();
        frame.key = name;
        if (frame.checked && !frame.keys.insert(name).second) {
            duplicate = name;
            return false;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        syntax_error = e.what();
        return false;
    }

private:
    // One container that is still open. `key` is the latest key of an object, `index` the number
    // of values already finished in an array, and `keys` is filled only when `checked` is set.
    struct Frame {
        bool object = false;
        bool checked = false;
        std::string key;
        std::size_t index = 0;
        std::set<std::string> keys;
    };

    // The root record, and the user record inside it (by key or by position).
    bool checks_child() const {
        // With no frame open the new container is the root, which is checked; with two or more
        // open it lies too deep to be a record.
        if (frames_.size() != 1) return frames_.empty();
        const Frame& parent = frames_.back();
        // In ["a","b",60,{"id":"7"}] three values are finished when the object opens, so the index
        // is 3 and the object is taken as the user.
        return parent.object ? parent.key == "user" : parent.index == 3;
    }
    // Counts a finished value in the array around it. Objects go by key and need no count, and at
    // the root there is no frame to count in.
    bool value() {
        if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
        return true;
    }
    bool open(bool object) {
        // Asked before the push, while the top frame is still the parent of the container being
        // opened.
        bool checked = checks_child();
        frames_.push_back(Frame{object, checked, {}, 0, {}});
        return true;
    }
    bool close() {
        // The frame goes first, so that value() then counts the whole closed container as one
        // value of its parent.
        frames_.pop_back();
        return value();
    }

    // The open containers, innermost last; empty before the root opens and after it closes.
    std::vector<Frame> frames_;
};

std::string type_text(const json& value) { return std::string(value.type_name()); }

util::Result<std::string, std::string> read_string(const json& value, const char* field) {
    if (!value.is_string()) return util::err("invalid type: " + type_text(value) + ", expected a string for `" + field + "`");
    return value.get<std::string>();
}

// Takes the object form by key and the array form by position. A field that is not given keeps its
// default, so ["7"] sets the id alone, whereas a field that is given must be a string: null is
// refused.
util::Result<User, std::string> read_user(const json& value) {
    User user;
    // The two arrays run in parallel, and their order is also the order of the array form, so a
    // new field has to take the same place in both.
    std::string* fields[] = {&user.id, &user.email, &user.plan};
    const char* names[] = {"id", "email", "plan"};
    if (value.is_object()) {
        for (int i = 0; i < 3; ++i) {
            auto found = value.find(names[i]);
            if (found == value.end()) continue;
            auto text = read_string(*found, names[i]);
            if (!text) return util::err(text.error());
            *fields[i] = std::move(text).value();
        }
        return user;
    }
    if (value.is_array()) {
        // Also keeps the index below within the two arrays of three.
        if (value.size() > 3) return util::err("invalid length " + std::to_string(value.size()) + ", expected struct User with 3 elements");
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto text = read_string(value[i], names[i]);
            if (!text) return util::err(text.error());
            *fields[i] = std::move(text).value();
        }
        return user;
    }
    return util::err("invalid type: " + type_text(value) + ", expected struct User");
}

// The parser stores an integer without a minus sign as unsigned when it fits 64 bits. So 3600
// passes, while -1, 3600.0 and an integer too large for 64 bits, which is stored as a
// floating-point number, are refused.
util::Result<std::uint64_t, std::string> read_seconds(const json& value) {
    if (!value.is_number_unsigned()) {
        return util::err("invalid type: " + type_text(value) + ", expected a non-negative integer for `expires_in`");
    }
    return value.get<std::uint64_t>();
}

// Reads field `index` of the session from `value` into `session`.
util::Result<void, std::string> read_field(Session& session, std::size_t index, const json& value) {
    // The index follows the order of `names` in read_session, which is also the order of the array
    // form; the two must change together. Index 3, the user, falls to the default case.
    switch (index) {
        case 0:
        case 1: {
            auto text = read_string(value, index == 0 ? "access_token" : "refresh_token");
            if (!text) return util::err(text.error());
            (index == 0 ? session.access_token : session.refresh_token) = std::move(text).value();
            return {};
        }
        case 2: {
            auto seconds = read_seconds(value);
            if (!seconds) return util::err(seconds.error());
            session.expires_in = seconds.value();
            return {};
        }
        default: {
            auto user = read_user(value);
            if (!user) return util::err(user.error());
            session.user = std::move(user).value();
            return {};
        }
    }
}

std::string invalid_length(std::size_t length) {
    return "invalid length " + std::to_string(length) + ", expected struct Session with 4 elements";
}

}  // namespace

util::Result<Session, std::string> read_session(std::string_view json_text) {
    // The nesting is bounded before either parse touches the text.
    if (!util::json_nesting_within(json_text)) {
        return util::err("the JSON nests deeper than " + std::to_string(util::kJsonDepthLimit) + " levels");
    }
    DuplicateFinder finder;
    // This separate pass is needed because the parsed tree keeps one value per key, so a repeated
    // key could no longer be seen in it. The result of sax_parse is not used: the finder's own
    // fields say why it stopped.
    json::sax_parse(json_text, &finder);
    if (finder.syntax_error) return util::err(*finder.syntax_error);
    if (finder.duplicate) return util::err("duplicate field `" + *finder.duplicate + "`");

    // The same text has just passed the first pass, so its syntax is known to be good here.
    json value = json::parse(json_text, nullptr, false);
    Session session;
    const char* names[] = {"access_token", "refresh_token", "expires_in", "user"};
    if (value.is_object()) {
        // The only required field of the object form; the other three keep their defaults when
        // absent.
        if (!value.contains(names[0])) return util::err(std::string("missing field `access_token`"));
        // Fields are read in the order of `names`, not of the text, so with two bad fields the
        // error tells of the one that comes first here.
        for (std::size_t i = 0; i < 4; ++i) {
            auto found = value.find(names[i]);
            if (found == value.end()) continue;
            auto read = read_field(session, i, *found);
            if (!read) return util::err(read.error());
        }
        return session;
    }
    if (value.is_array()) {
        // One to four elements are accepted. The first is the access token, so refusing an empty
        // array keeps that field required in this form too.
        if (value.empty() || value.size() > 4) return util::err(invalid_length(value.size()));
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto read = read_field(session, i, value[i]);
            if (!read) return util::err(read.error());
        }
        return session;
    }
    return util::err("invalid type: " + type_text(value) + ", expected struct Session");
}

}  // namespace account
