/*
 * Turns the page's speech requests into blocking tasks: a handler moves its arguments into the
 * task, and what the speech function returns becomes the call's answer. Only blank text to speak
 * is answered directly, with an empty label.
 */
#include "commands/speech_commands.hpp"

#include "speech/mic.hpp"
#include "speech/speak.hpp"
#include "speech/transcription.hpp"
#include "util/text.hpp"

namespace commands {

void transcribe_cmd(Call call, std::string path, std::optional<std::string> lang,
                    std::optional<std::uint64_t> timeout_secs) {
    // The task can outlive this function, so it owns its strings; captured by reference, they
    // would dangle.
    call.blocking([path = std::move(path), lang = std::move(lang), timeout_secs] {
        return speech::transcribe(path, lang, timeout_secs);
    });
}

void asr_models_cmd(Call call) {
    call.blocking([] { return speech::asr_models(); });
}

void mic_start_cmd(Call call) {
    call.blocking([] { return speech::mic_start(); });
}

void mic_stop_cmd(Call call) {
    call.blocking([] { return speech::mic_stop(); });
}

void speak_cmd(Call call, std::string text, std::string lang, std::string engine, std::optional<std::string> voice_ref) {
    // Blank text starts nothing, not even a task.
    if (util::trim(text).empty()) return call.ok(std::string());
    call.blocking([text = std::move(text), lang = std::move(lang), engine = std::move(engine),
                   voice_ref = std::move(voice_ref)] { return speech::speak(text, lang, engine, voice_ref); });
}

}  // namespace commands
