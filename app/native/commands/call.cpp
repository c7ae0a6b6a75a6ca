/*
 * Copies of a Call share one State, whose flag lets a single answer through to the page.
 */
#include "commands/call.hpp"

namespace commands {

Call::Call(std::string name, Reply reply) : state_(std::make_shared<State>()) {
    state_->name = std::move(name);
    state_->reply = std::move(reply);
}

void Call::answer(Answer answer) const {
    // Setting and testing the flag is one atomic step, so of two racing answers just one is sent.
    if (state_->answered.exchange(true)) return;
    state_->reply(std::move(answer));
}

Call::State::~State() {
    if (!answered.load() && reply) reply(util::err("command " + name + " ended without an answer"));
}

}  // namespace commands
