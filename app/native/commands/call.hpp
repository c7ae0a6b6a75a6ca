#pragma once
// One call from the page as a command body sees it: the reply slot, answered exactly once.

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "runtime/pools.hpp"
#include "util/result.hpp"

namespace commands {

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<util::Result<T, std::string>> : std::true_type {};

// nlohmann::json keeps its keys sorted, so whatever order a value was built or printed in is
// already lost; answers are built as nlohmann::ordered_json from the start.
template <class T>
inline constexpr bool kSortedJson =
    std::is_same_v<T, nlohmann::json> || std::is_same_v<T, std::vector<nlohmann::json>>;

// A body's return value as the page receives it: a value becomes JSON (nothing becomes null),
// a failed util::Result<T, std::string> becomes its error string. Records need a
// to_json(nlohmann::ordered_json&, const Record&) that puts their fields in declaration order.
template <class T>
Answer to_answer(T&& value) {
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, Answer>) {
        return std::forward<T>(value);
    } else if constexpr (std::is_same_v<V, util::Result<void, std::string>>) {
        if (!value.ok()) return util::err(value.error());
        return nlohmann::ordered_json(nullptr);
    } else if constexpr (IsResult<V>::value) {
        static_assert(!kSortedJson<std::decay_t<decltype(value.value())>>, "answer with nlohmann::ordered_json");
        if (!value.ok()) return util::err(value.error());
        return nlohmann::ordered_json(std::forward<T>(value).value());
    } else {
        static_assert(!kSortedJson<V>, "answer with nlohmann::ordered_json");
        return nlohmann::ordered_json(std::forward<T>(value));
    }
}

class Call {
public:
    Call(std::string name, Reply reply);

    const std::string& name() const { return state_->name; }

    // Answers the page. Only the first answer counts; later ones are dropped.
    void answer(Answer answer) const;
    template <class T>
    void ok(T&& value) const {
        answer(to_answer(std::forward<T>(value)));
    }
    void fail(std::string message) const { answer(util::err(std::move(message))); }

    // Runs `work` as one task on the blocking pool and answers with what it returns. When the
    // task ends by an exception instead of returning, answers `on_failure(text)`, where text is
    // the runtime's description of that failure.
    template <class Work, class OnFailure>
    void blocking(Work work, OnFailure on_failure) const {
        runtime::spawn_blocking([call = *this, work = std::move(work), on_failure = std::move(on_failure)]() mutable {
            std::string failure;
            try {
                call.answer(to_answer(work()));
                return;
            } catch (...) {
                failure = runtime::failure_text(std::current_exception());
            }
            call.answer(to_answer(on_failure(failure)));
        });
    }
    // As above; a failed task fails the call with the runtime's text.
    template <class Work>
    void blocking(Work work) const {
        blocking(std::move(work), [](const std::string& failure) { return Answer(util::err(failure)); });
    }

private:
    struct State {
        std::string name;
        Reply reply;
        std::atomic<bool> answered{false};
        // A body that lost its call without answering still leaves the page with an answer.
        ~State();
    };
    std::shared_ptr<State> state_;
};

}  // namespace commands
