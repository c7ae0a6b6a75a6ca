/*
 * Translates and detects text for the page. A translation checks its target code first; then a
 * blocking task loads the configuration, has the client choose a route and packs text, source
 * language and engine name into a TranslateReply, which to_json turns into the page's object.
 */
#include "commands/text_commands.hpp"

#include "client/detect.hpp"
#include "config/config.hpp"
#include "lang/lang.hpp"

namespace commands {

void to_json(nlohmann::ordered_json& out, const TranslateReply& reply) {
    out = {{"text", reply.text}, {"detected_src", reply.detected_src}, {"engine", reply.engine}};
}

std::string engine_name(const client::Engine& engine) {
    switch (engine.kind()) {
        case client::Engine::Kind::NeuralEngine:
            return "ane";
        case client::Engine::Kind::Local:
            return "local";
        // An online engine has no fixed name here, so it leaves the switch and is named by its
        // label.
        case client::Engine::Kind::Online:
            break;
    }
    return engine.label();
}

void translate_cmd(Call call, std::string text, std::string target, std::optional<std::string> model) {
    auto to = lang::Lang::from_code(target);
    if (!to) return call.fail("bad target '" + target + "'");

    call.blocking([text = std::move(text), to = to->code(),
                   model = std::move(model)]() -> util::Result<TranslateReply, std::string> {
        // Loaded anew for this call, so the model override below touches only this copy.
        config::Config config = config::Config::load();
        if (model && !model->empty()) config.model = *model;
        auto translated = client::translate_auto(config, text, to);
        if (!translated) return util::err(translated.error().message());
        auto& [translation, engine] = translated.value();
        return TranslateReply{std::move(translation.text), std::move(translation.src), engine_name(engine)};
    });
}

void detect_lang_cmd(Call call, std::string text) {
    call.blocking([text = std::move(text)] { return client::detect_lang(text); });
}

}  // namespace commands
