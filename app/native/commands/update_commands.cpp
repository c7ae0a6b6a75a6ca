#include "commands/update_commands.hpp"

#include <vector>

#include "update/self_update.hpp"
#include "update/updater_log.hpp"

namespace commands {

void update_check_cmd(Call call) {
    update::UPD_LAST_AT.store(update::now_seconds());
    call.blocking([] {
        auto found = update::update_check("ui");
        if (!found) return Answer(util::err(std::move(found).error()));
        return Answer(found->has_value() ? nlohmann::ordered_json(**found) : nlohmann::ordered_json(nullptr));
    });
}

void update_install_cmd(Call call) {
    // Claimed here, so a second install is refused at once, without waiting for a pool thread.
    auto slot = update::InstallSlot::claim();
    if (!slot) {
        call.fail("an update is already being installed");
        return;
    }
    call.blocking([slot] { return update::install_update(*slot); });
}

void update_status_cmd(Call call) { call.ok(update::UPD_LAST.get()); }

void update_bar_shown_cmd(Call call, std::string version) {
    update::upd_log("[ui] update bar shown " + version);
    call.ok(nullptr);
}

void update_restart_cmd(Call call) {
    auto restarting = update::request_restart();
    if (!restarting) {
        call.fail(std::move(restarting).error());
        return;
    }
    // The application is ending: the page gets no answer. Each such call is kept unanswered
    // for the rest of the process rather than answered "ended without an answer".
    static auto* pending = new std::vector<Call>();
    pending->push_back(std::move(call));
}

}  // namespace commands
