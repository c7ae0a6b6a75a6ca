/*
 * Turns the feed's JSON into a Release, or into nothing when the offer is not newer. The types of
 * the keys are checked first, then the meaning of the version, address and signature, and the
 * running version comes last, so a malformed feed is an error even if it offers nothing new.
 */
#include "update/feed.hpp"

#include <nlohmann/json.hpp>

#include "update/url.hpp"
#include "update/version.hpp"

namespace update {

namespace {

util::Result<std::string, std::string> text_key(const nlohmann::json& feed, const char* key) {
    auto found = feed.find(key);
    if (found == feed.end()) return util::err(std::string("feed has no \"") + key + "\"");
    if (!found->is_string()) return util::err(std::string("feed \"") + key + "\" is not text");
    return found->get<std::string>();
}

}  // namespace

util::Result<std::optional<Release>, std::string> read_feed(std::string_view body, std::string_view current_version) {
    if (body.size() > kMaxFeedBytes) return util::err(std::string("feed is larger than 1 MiB"));
    // The false turns exceptions off: bad JSON comes back as a discarded value, tested next.
    nlohmann::json feed = nlohmann::json::parse(body, nullptr, false);
    if (feed.is_discarded() || !feed.is_object()) return util::err(std::string("feed is not a JSON object"));

    auto version = text_key(feed, "version");
    if (!version) return util::err(std::move(version).error());
    auto url = text_key(feed, "url");
    if (!url) return util::err(std::move(url).error());
    auto signature_text = text_key(feed, "signature");
    if (!signature_text) return util::err(std::move(signature_text).error());
    // Checked for its type only; the text does not go into the Release.
    if (auto notes = feed.find("notes"); notes != feed.end() && !notes->is_string() && !notes->is_null())
        return util::err(std::string("feed \"notes\" is not text"));
    std::optional<std::uint64_t> size;
    if (auto declared = feed.find("size"); declared != feed.end() && !declared->is_null()) {
        // Refuses -1 and 1.5, while 0 passes.
        if (!declared->is_number_unsigned()) return util::err(std::string("feed \"size\" is not a number of bytes"));
        size = declared->get<std::uint64_t>();
    }

    auto offered = parse_release_version(*version);
    if (!offered) return util::err("feed version \"" + *version + "\" is not a semantic version");
    auto address = parse_absolute_url(*url);
    if (!address) return util::err("feed url \"" + *url + "\": " + address.error());
    if (!is_web_scheme(*address)) return util::err("feed url \"" + *url + "\" is not an http or https address");
    // Only the signature's form is checked here; verify_file compares it with the package after
    // the download.
    auto signature = parse_signature(*signature_text);
    if (!signature) return util::err("feed " + signature.error());

    auto current = parse_release_version(current_version);
    if (!current) return util::err("the running version \"" + std::string(current_version) + "\" is not a semantic version");
    // An equal or lower precedence is a success with an empty optional, not an error.
    if (compare_precedence(*offered, *current) <= 0) return std::optional<Release>();

    // "v2.7.46" becomes "2.7.46", the text that install later hands to check_app_folder.
    std::string shown = version->starts_with('v') ? version->substr(1) : *version;
    return std::optional<Release>(Release{std::move(shown), address->text, std::move(signature).value(), size});
}

}  // namespace update
