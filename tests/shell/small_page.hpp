#pragma once
// The options of an application that shows one small page of its own, so that a shell test
// exercises only the shell.

#include <optional>
#include <string>
#include <string_view>

#include "context/context.hpp"
#include "shell/app.hpp"

namespace shell {

inline AppOptions small_page_options(const std::string& name, CommandHandler handler) {
    AppOptions options;
    options.window = WindowOptions{"main", name + " test", 400, 300, true, {}, 0, 0, 0};
    options.page.identifier = "orvane-" + name + "-test";
    options.page.entry = "/index.html";
    options.page.content_security_policy = std::string(context::get().content_security_policy);
    options.page.find_file = [name](std::string_view path) -> std::optional<std::string> {
        if (path == "/index.html") return "<!DOCTYPE html><title>" + name + "</title><p>page</p>";
        return std::nullopt;
    };
    options.page.content_type = [](std::string_view) { return std::string_view("text/html"); };
    options.page.commands = std::move(handler);
    return options;
}

}  // namespace shell
