#pragma once
// The local models of the helper scripts and the on-device language packs.

#include <string>
#include <vector>

#include "commands/call.hpp"

namespace commands {

// The model script's JSON answer to "--check", unchanged. Fails with the check's message.
void check_models_cmd(Call call);

// Installs the missing models, streaming "models-progress" events; answers the script's
// result line or the runner's error text.
void install_models_cmd(Call call);

// Asks the system to fetch one language pair; answers the helper's JSON lines.
void prepare_pair_cmd(Call call, std::string src, std::string tgt);

// Stores the chosen languages and asks the system to fetch every pair among them.
void prepare_langpacks_cmd(Call call, std::vector<std::string> langs);

// Every language of the helper with whether it is wanted and ready. Never fails: a failed
// task answers `asked` true and no languages.
void langpacks_cmd(Call call);

}  // namespace commands
