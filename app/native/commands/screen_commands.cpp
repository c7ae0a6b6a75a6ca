/*
 * Hands the page's target to the overlay worker's toggle, then answers null whatever comes of it.
 */
#include "commands/screen_commands.hpp"

#include "screen/worker.hpp"

namespace commands {

void screen_translate_cmd(Call call, std::string target) {
    screen::toggle("app screen translation", std::move(target));
    call.ok(nlohmann::ordered_json(nullptr));
}

}  // namespace commands
