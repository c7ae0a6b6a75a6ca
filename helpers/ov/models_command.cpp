/*
 * Loads the configuration and prints one model id per line; a failed listing becomes one error
 * line and status 1.
 */
#include <ostream>

#include "commands.hpp"
#include "client/client.hpp"
#include "config/config.hpp"

namespace cli {

int models_command(const Args& args, std::ostream& out, std::ostream& err) {
    if (!args.empty()) return usage_error(err, "models");
    auto models = client::list_models(config::Config::load());
    if (!models) {
        print_error(err, models.error().message());
        return 1;
    }
    for (const auto& id : *models) out << id << '\n';
    return 0;
}

}  // namespace cli
