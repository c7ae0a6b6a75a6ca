/*
 * Goes through the arguments once, reads standard input if they held no text, then prints the
 * translation. Bad arguments are reported before any input is read, so a usage error does not wait
 * for it.
 */
#include <iostream>
#include <iterator>
#include <optional>
#include <ostream>

#include "commands.hpp"
#include "client/routing.hpp"
#include "config/config.hpp"
#include "lang/lang.hpp"

namespace cli {

int translate_command(const Args& args, std::ostream& out, std::ostream& err) {
    std::string to = "en";
    std::optional<std::string> from;
    std::optional<std::string> text;
    bool options_ended = false;
    bool from_stdin = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!options_ended && (arg == "--to" || arg == "--from")) {
            if (i + 1 == args.size()) return usage_error(err, "translate");
            // Takes the next argument whatever it looks like, even "--".
            const std::string& value = args[++i];
            // The code that Lang returns is stored, not the text as typed; a repeated option
            // replaces the earlier value.
            auto code = lang::Lang::from_code(value);
            if (!code) {
                print_error(err, (arg == "--to" ? "bad target '" : "bad source '") + value + "'");
                return 1;
            }
            (arg == "--to" ? to : from.emplace()) = code->code();
        } else if (!options_ended && arg == "--") {
            // From here on arguments are plain text: `ov translate -- --to` translates "--to".
            options_ended = true;
        } else if (!options_ended && arg.size() > 1 && arg.starts_with("-")) {
            return usage_error(err, "translate");
        } else if (text || from_stdin) {
            return usage_error(err, "translate");
        } else if (!options_ended && arg == "-") {
            // The flag only makes a second text an error; the reading below happens because text
            // is still unset.
            from_stdin = true;
        } else {
            text = arg;
        }
    }
    if (!text) text = std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());

    auto translated = client::translate_auto(config::Config::load(), *text, to,
                                             from ? std::optional<std::string_view>(*from) : std::nullopt);
    if (!translated) {
        print_error(err, translated.error().message());
        return 1;
    }
    out << translated->first.text << '\n';
    return 0;
}

}  // namespace cli
