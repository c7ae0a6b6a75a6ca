#include "update/url.hpp"

#include <curl/curl.h>

#include <memory>

namespace update {

namespace {

struct UrlHandleFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

struct CurlTextFree {
    void operator()(char* text) const { curl_free(text); }
};

}  // namespace

util::Result<Url, std::string> parse_absolute_url(std::string_view text) {
    std::unique_ptr<CURLU, UrlHandleFree> handle(curl_url());
    if (!handle) return util::err(std::string("out of memory"));
    // The parser takes a C string: a NUL inside the text would silently cut it short.
    if (text.find('\0') != std::string_view::npos) return util::err(std::string("the address holds a NUL"));
    const std::string copy(text);
    // Schemes that libcurl cannot fetch still parse, so that such an address gets the clearer
    // error of is_web_scheme's caller.
    if (CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
        code != CURLUE_OK) {
        return util::err(std::string(curl_url_strerror(code)));
    }
    char* raw = nullptr;
    if (CURLUcode code = curl_url_get(handle.get(), CURLUPART_URL, &raw, 0); code != CURLUE_OK)
        return util::err(std::string(curl_url_strerror(code)));
    std::unique_ptr<char, CurlTextFree> whole(raw);
    raw = nullptr;
    if (CURLUcode code = curl_url_get(handle.get(), CURLUPART_SCHEME, &raw, 0); code != CURLUE_OK)
        return util::err(std::string(curl_url_strerror(code)));
    std::unique_ptr<char, CurlTextFree> scheme(raw);
    return Url{whole.get(), scheme.get()};
}

bool is_web_scheme(const Url& url) { return url.scheme == "http" || url.scheme == "https"; }

}  // namespace update
