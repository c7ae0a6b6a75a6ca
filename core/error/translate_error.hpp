#pragma once
// Every failure of the core library is one TranslateError; callers show its message() unchanged.

#include <string>

#include "util/result.hpp"

namespace error {

class TranslateError {
public:
    enum class Kind {
        Unreachable,
        ModelNotServed,
        BadResponse,
        Message,
        AneUnavailable,
        NotDownloaded,
        Config,
    };

    static TranslateError Unreachable(std::string url_and_reason);
    static TranslateError ModelNotServed(std::string model);
    static TranslateError BadResponse(std::string what);
    static TranslateError Message(std::string message);
    static TranslateError AneUnavailable(std::string why);
    static TranslateError NotDownloaded(std::string from, std::string to);
    static TranslateError Config(std::string what);

    TranslateError() = default;

    Kind kind() const { return kind_; }
    // The payload of every variant but NotDownloaded.
    const std::string& detail() const { return detail_; }
    // The pair of NotDownloaded, as the on-device helper reported it.
    const std::string& from() const { return from_; }
    const std::string& to() const { return to_; }

    // The text shown to the user. Never fails.
    std::string message() const;

    friend bool operator==(const TranslateError&, const TranslateError&) = default;

private:
    TranslateError(Kind kind, std::string detail, std::string from = {}, std::string to = {});

    Kind kind_ = Kind::Message;
    std::string detail_;
    std::string from_;
    std::string to_;
};

template <class T>
using Result = util::Result<T, TranslateError>;

}  // namespace error
