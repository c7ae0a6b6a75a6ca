#pragma once
// The Picture tab's capture: a screen request for the overlay worker.

#include <string>

#include "commands/call.hpp"

namespace commands {

// Asks the overlay worker for an area in `target` (or closes the open overlay); answers null
// at once and never fails.
void screen_translate_cmd(Call call, std::string target);

}  // namespace commands
