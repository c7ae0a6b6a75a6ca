#pragma once
// One row of the command table: a name, where the body runs, and how its arguments are read.
//
// A row is built from the body function itself and the keys of its arguments, in the order of
// the body's parameters after the Call:
//
//   command("translate_cmd", Runs::blocking, translate_cmd, "text", "target", "model")
//
// The parameter types say how each key is read (std::optional<T> for "or null").

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/args.hpp"
#include "commands/call.hpp"
#include "commands/dispatcher.hpp"
#include "util/result.hpp"

namespace commands {

enum class Runs {
    // To completion on the thread that delivers page calls, before dispatch returns.
    main,
    // On the async runtime.
    async,
    // On the async runtime; the body hands its waiting work to the blocking pool (Call::blocking).
    blocking,
};

// A body with its arguments already read; it answers through the Call exactly once.
using Body = std::function<void(Call)>;

struct Command {
    std::string_view name;
    Runs runs;
    // Reads the arguments, in order, stopping at the first that cannot be read; the error is
    // the complete text for the page.
    std::function<util::Result<Body, std::string>(const Payload&)> bind;
};

template <class... Params, class... Keys>
Command command(std::string_view name, Runs runs, void (*body)(Call, Params...), Keys... keys) {
    static_assert(sizeof...(Params) == sizeof...(Keys), "one key per argument of the body");
    using Values = std::tuple<std::decay_t<Params>...>;
    std::array<std::string_view, sizeof...(Keys)> names{std::string_view(keys)...};

    auto bind = [name, body, names](const Payload& payload) -> util::Result<Body, std::string> {
        Values values;
        std::optional<std::string> error;
        auto read_one = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
            auto read = read_arg<std::tuple_element_t<I, Values>>(name, payload, names[I]);
            if (!read) {
                error = std::move(read).error();
                return false;
            }
            std::get<I>(values) = std::move(read).value();
            return true;
        };
        // Left to right; the first failure stops the reading.
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            static_cast<void>((read_one(std::integral_constant<std::size_t, I>{}) && ...));
        }(std::index_sequence_for<Params...>{});
        if (error) return util::err(std::move(*error));

        return Body([body, values = std::move(values)](Call call) mutable {
            std::apply([&](auto&... v) { body(std::move(call), std::move(v)...); }, values);
        });
    };
    return Command{name, runs, std::move(bind)};
}

// The whole table, built once; names are unique.
const std::vector<Command>& command_table();

}  // namespace commands
