/*
 * Takes a page call from its name to its answer: look up the row, bind the arguments, then run the
 * body here or on the runtime. Unknown names and bad arguments are answered before a Call exists.
 */
#include "commands/dispatcher.hpp"

#include <future>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "commands/command.hpp"
#include "runtime/pools.hpp"

namespace commands {

namespace {

const Command* find_command(std::string_view name) {
    static const auto* index = [] {
        auto* map = new std::unordered_map<std::string_view, const Command*>();
        // The keys view the names held in the table, which is never freed; emplace keeps the first
        // row if a name repeats.
        for (const auto& c : command_table()) map->emplace(c.name, &c);
        return map;
    }();
    auto it = index->find(name);
    return it == index->end() ? nullptr : it->second;
}

// A body that throws fails its own call; it never takes the thread (or the process) down.
void run_body(const Body& body, const Call& call) {
    try {
        body(call);
    } catch (...) {
        call.fail(runtime::failure_text(std::current_exception()));
    }
}

}  // namespace

void dispatch(const std::string& name, const Payload& args, Reply reply) {
    const Command* command = find_command(name);
    if (command == nullptr) {
        reply(util::err("Command " + name + " not found"));
        return;
    }
    auto body = command->bind(args);
    if (!body) {
        reply(util::err(std::move(body).error()));
        return;
    }
    // The reply moves into the Call here, so the direct replies above must come first.
    Call call(name, std::move(reply));
    if (command->runs == Runs::main) {
        run_body(body.value(), call);
        return;
    }
    runtime::spawn([body = std::move(body).value(), call = std::move(call)] { run_body(body, call); });
}

Answer dispatch_and_wait(const std::string& name, const Payload& args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    // The promise is shared because std::function needs a copyable callable.
    dispatch(name, args, [promise](Answer answer) { promise->set_value(std::move(answer)); });
    return future.get();
}

}  // namespace commands
