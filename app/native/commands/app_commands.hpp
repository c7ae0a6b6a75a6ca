#pragma once
// Commands about the application itself.

#include "commands/call.hpp"

namespace commands {

// The application's version text; takes no arguments and never fails.
void app_version_cmd(Call call);

}  // namespace commands
