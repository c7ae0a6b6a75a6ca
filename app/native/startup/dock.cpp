/*
 * Rewrites Dock tiles by handing a Python program to the interpreter inside the new bundle.
 * repoint_dock passes the new path and the old ones as arguments, waits for the process, and turns
 * its exit status and output into one log line. The function returns nothing, so the log is where
 * a caller's user can learn that the Dock was left unchanged.
 */
#include "startup/dock.hpp"

#include <system_error>

#include "process/process.hpp"
#include "util/text.hpp"

namespace startup {

namespace {

constexpr std::string_view kScript = R"PY(
import os, plistlib, subprocess, sys, tempfile, urllib.parse, pathlib

new = sys.argv[1]
old = {os.path.realpath(p) for p in sys.argv[2:]}
current = os.path.realpath(new)
label = os.path.splitext(os.path.basename(new.rstrip("/")))[0]

fixture = os.environ.get("OV_UPDATE_TEST_DOCK_PLIST")
if fixture is not None:
    with open(fixture, "rb") as f:
        data = f.read()
else:
    done = subprocess.run(["/usr/bin/defaults", "export", "com.apple.dock", "-"], capture_output=True)
    if done.returncode != 0:
        sys.stderr.write("defaults export failed: " + done.stderr.decode("utf-8", "replace").strip() + "\n")
        sys.exit(1)
    data = done.stdout

prefs = plistlib.loads(data)
new_url = pathlib.Path(os.path.abspath(new)).as_uri() + "/"
hits = 0
apps = prefs.get("persistent-apps", []) if isinstance(prefs, dict) else []
for item in apps if isinstance(apps, list) else []:
    tile = item.get("tile-data") if isinstance(item, dict) else None
    if not isinstance(tile, dict):
        continue
    entry = tile.get("file-data")
    if not isinstance(entry, dict):
        continue
    url = entry.get("_CFURLString", "")
    if not isinstance(url, str):
        continue
    path = url
    if url.startswith("file://"):
        parts = urllib.parse.urlsplit(url)
        if parts.hostname not in (None, "", "localhost"):
            continue
        path = urllib.parse.unquote(parts.path)
    if not os.path.isabs(path):
        continue
    real = os.path.realpath(path)
    if real in old or (real == current and tile.get("file-label") != label):
        entry["_CFURLString"] = new_url
        entry["_CFURLStringType"] = 15
        tile["file-label"] = label
        tile.pop("book", None)
        hits += 1

if hits:
    folder = os.path.dirname(os.path.abspath(fixture)) if fixture is not None else None
    fd, temp = tempfile.mkstemp(suffix=".plist", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            plistlib.dump(prefs, f, fmt=plistlib.FMT_XML)
        if fixture is not None:
            os.replace(temp, fixture)
        else:
            subprocess.run(["/usr/bin/defaults", "import", "com.apple.dock", temp], check=True)
            subprocess.run(["/usr/bin/killall", "Dock"])
    finally:
        if os.path.exists(temp):
            os.remove(temp)

print(hits)
)PY";

// A process without an exit code is described by its signal, or by 0 when no signal is recorded
// either.
std::string status_text(const process::ExitStatus& status) {
    if (status.code) return "exit status: " + std::to_string(*status.code);
    return "signal: " + std::to_string(status.signal.value_or(0));
}

}  // namespace

std::string_view dock_script() { return kScript; }

void repoint_dock(const std::filesystem::path& new_path, const std::vector<std::filesystem::path>& old_paths,
                  const Log& log) {
    // The interpreter is looked up under the new path, so the bundle must already be there when
    // this runs.
    auto interpreter = new_path / "Contents/Resources/python/bin/python3.12";
    // Passing an error code keeps exists from throwing; a lookup that fails is handled like a
    // missing interpreter.
    std::error_code ec;
    if (!std::filesystem::exists(interpreter, ec)) {
        log("versioned name: no bundled Python, Dock left as is");
        return;
    }
    // With -c, Python sets sys.argv[0] to "-c", so the new path arrives as argv[1] and the old
    // ones follow it. -B stops Python from writing .pyc files for what it imports.
    process::Command command{interpreter, {"-B", "-c", std::string(kScript), new_path.string()}, std::nullopt};
    for (const auto& old : old_paths) command.args.push_back(old.string());
    auto done = process::run(command);
    if (!done) {
        log("versioned name: Dock not repointed: " + done.error());
    } else if (!done->status.success()) {
        log("versioned name: Dock not repointed: " + status_text(done->status) + " " +
            std::string(util::trim(util::utf8_lenient(done->err))));
    } else {
        // Reached with nothing matched as well: "0\n" from the script is logged as "0".
        log("versioned name: Dock items repointed: " + std::string(util::trim(util::utf8_lenient(done->out))));
    }
}

}  // namespace startup
