/*
 * Hands the model and language-pack work to the blocking pool, passing on whatever the models
 * functions return.
 */
#include "commands/model_commands.hpp"

#include "models/language_packs.hpp"
#include "models/local_models.hpp"

namespace commands {

void check_models_cmd(Call call) { call.blocking(models::check_models); }

void install_models_cmd(Call call) { call.blocking(models::install_models); }

void prepare_pair_cmd(Call call, std::string src, std::string tgt) {
    // The closure owns its strings, because the parameters end with this function while the work
    // may still be waiting or running.
    call.blocking([src = std::move(src), tgt = std::move(tgt)] { return models::prepare_pair(src, tgt); });
}

void prepare_langpacks_cmd(Call call, std::vector<std::string> langs) {
    call.blocking([langs = std::move(langs)] { return models::prepare_langpacks(langs); });
}

void langpacks_cmd(Call call) {
    call.blocking(models::current_language_packs, [](const std::string&) { return models::LangPacks{true, {}}; });
}

}  // namespace commands
