#include "startup/desktop_entries.hpp"

#include <sys/stat.h>

#include <system_error>

#include "util/file_io.hpp"

namespace startup {

namespace fs = std::filesystem;

namespace {

// --- The desktop entry format's escapes -----------------------------------------------------

// A value as the file holds it → its text (\s, \n, \t, \r and \\).
std::string unescape_value(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        switch (raw[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += raw[i]; break;
        }
    }
    return out;
}

std::string escape_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c; break;
        }
    }
    return out;
}

// One argument of an Exec value: where it lies in the value's text and what it says.
struct Argument {
    std::size_t begin;
    std::size_t end;
    std::string text;
};

// Splits an Exec value's text into its arguments: blanks separate them, double quotes group
// them (inside, a backslash escapes " ` $ and \), and %% stands for %.
std::vector<Argument> exec_arguments(const std::string& exec) {
    std::vector<Argument> args;
    std::size_t i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
        if (i == exec.size()) break;
        Argument arg{i, i, {}};
        bool quoted = false;
        for (; i < exec.size(); ++i) {
            const char c = exec[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '"') {
                quoted = !quoted;
            } else if (quoted && c == '\\' && i + 1 < exec.size()) {
                arg.text += exec[++i];
            } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                arg.text += '%';
                ++i;
            } else {
                arg.text += c;
            }
        }
        arg.end = i;
        args.push_back(std::move(arg));
    }
    return args;
}

// An argument as an Exec value writes it: % doubled, and in double quotes (inside which a
// backslash escapes " ` $ and itself) when it holds a character the format reserves.
std::string exec_quote(const std::string& text) {
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string plain;
    std::string escaped;
    bool needs_quotes = false;
    for (char c : text) {
        if (kReserved.find(c) != std::string_view::npos) needs_quotes = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\') escaped += '\\';
        plain += c == '%' ? std::string("%%") : std::string(1, c);
        escaped += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return needs_quotes ? "\"" + escaped + "\"" : plain;
}

// --- Paths inside an old copy ------------------------------------------------------------

// The forms under which a path may be written: as given, and with its existing part resolved.
std::vector<fs::path> forms(const fs::path& path) {
    std::vector<fs::path> out{path.lexically_normal()};
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (!ec && resolved != out[0]) out.push_back(resolved);
    return out;
}

// The same for an old copy, resolving only the folders that lead to it: a copy that is a
// symbolic link was moved as the link, and the folder it points at stays where it is, so an
// entry naming that folder still starts what it started.
std::vector<fs::path> copy_forms(const fs::path& copy) {
    const fs::path normal = copy.lexically_normal();
    std::vector<fs::path> out{normal};
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(normal.parent_path(), ec);
    if (!ec && folder / normal.filename() != normal) out.push_back(folder / normal.filename());
    return out;
}

// `value` repointed into `new_path` when it names an old copy or a path inside one.
std::optional<std::string> repointed(const std::string& value, const fs::path& new_path,
                                     const std::vector<fs::path>& old_paths) {
    if (value.empty() || value[0] != '/') return std::nullopt;
    for (const auto& old : old_paths) {
        for (const auto& old_form : copy_forms(old)) {
            for (const auto& value_form : forms(value)) {
                auto rest = value_form.lexically_relative(old_form);
                if (rest.empty() || *rest.begin() == "..") continue;
                fs::path moved = rest == "." ? new_path : new_path / rest;
                std::string text = moved.lexically_normal().string();
                // A folder named with a trailing slash keeps it.
                if (value.ends_with('/') && !text.ends_with('/')) text += '/';
                return text;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> repoint_exec(const std::string& exec, const fs::path& new_path,
                                        const std::vector<fs::path>& old_paths) {
    std::string out;
    std::size_t copied = 0;
    bool changed = false;
    for (const auto& arg : exec_arguments(exec)) {
        auto moved = repointed(arg.text, new_path, old_paths);
        if (!moved) continue;
        out += exec.substr(copied, arg.begin - copied);
        out += exec_quote(*moved);
        copied = arg.end;
        changed = true;
    }
    if (!changed) return std::nullopt;
    return out + exec.substr(copied);
}

// Icon and its localised forms (Icon[fr], Icon[sr@latin]) name icons; Exec and TryExec are
// never localised.
bool is_icon_key(std::string_view key) {
    if (key == "Icon") return true;
    return key.starts_with("Icon[") && key.ends_with(']') && key.size() > 6 &&
           key.substr(5, key.size() - 6).find_first_of("[]") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> repoint_entry(std::string_view text, const fs::path& new_path,
                                         const std::vector<fs::path>& old_paths) {
    std::string out;
    bool changed = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);
        start = last ? text.size() : end + 1;
        // A line may end in CR LF: the CR belongs to the line's end, not to its value.
        std::string_view line_end = line.ends_with('\r') ? "\r" : "";
        line.remove_suffix(line_end.size());

        std::string replaced;
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos && !line.starts_with('#')) {
            std::string_view key = line.substr(0, equals);
            while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
            std::string_view raw = line.substr(equals + 1);
            std::size_t lead = 0;
            while (lead < raw.size() && raw[lead] == ' ') ++lead;
            const std::string value = unescape_value(raw.substr(lead));
            std::optional<std::string> moved;
            if (key == "Exec") moved = repoint_exec(value, new_path, old_paths);
            if (key == "TryExec" || is_icon_key(key)) moved = repointed(value, new_path, old_paths);
            if (moved) {
                replaced = std::string(line.substr(0, equals + 1 + lead)) + escape_value(*moved);
                changed = true;
            }
        }
        out += replaced.empty() ? std::string(line) : replaced;
        out += line_end;
        if (!last) out += '\n';
    }
    if (!changed) return std::nullopt;
    return out;
}

void repoint_desktop_entries(const fs::path& applications, const fs::path& new_path,
                             const std::vector<fs::path>& old_paths, const Log& log) {
    int count = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(applications, fs::directory_options::skip_permission_denied, ec);
    for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        std::error_code status_ec;
        if (entry.extension() != ".desktop" || !fs::is_regular_file(it->symlink_status(status_ec))) continue;
        auto text = util::read_file(entry);
        if (!text) continue;
        auto moved = repoint_entry(*text, new_path, old_paths);
        if (!moved) continue;
        struct stat st {};
        const mode_t mode = ::stat(entry.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
        if (auto written = util::replace_file(entry, *moved, mode); !written) {
            log("versioned name: desktop entry not repointed: " + written.error());
            continue;
        }
        ++count;
    }
    log("versioned name: desktop entries repointed: " + std::to_string(count));
}

}  // namespace startup
