#pragma once
// What the end-to-end page scripts share, and the configuration that sends the Text tab's
// translations to a fake model server.

#include <filesystem>
#include <fstream>
#include <string>

namespace e2e {

// The start of a page script: element lookup, a pause, a record of policy violations, and a
// wait for a condition (answering whether it came true in time).
inline const std::string page_helpers = R"JS(
const $ = (id) => document.getElementById(id);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
const until = async (fn, ms) => {
  const end = Date.now() + ms;
  while (!fn() && Date.now() < end) await sleep(50);
  return Boolean(fn());
};
)JS";

// A config.toml under `home` naming the model server at `base_url` (model "hy-mt1.5-7b",
// target Korean) with the on-device route off.
inline void write_model_server_config(const std::filesystem::path& home, const std::string& base_url) {
    const std::filesystem::path config = home / ".config" / "orvane" / "config.toml";
    std::filesystem::create_directories(config.parent_path());
    std::ofstream(config) << "base_url = \"" << base_url << "\"\napi_key = \"k\"\n"
                          << "model = \"hy-mt1.5-7b\"\n\n[targets]\nko = \"Korean\"\n\n[ane]\nenabled = false\n";
}

}  // namespace e2e
