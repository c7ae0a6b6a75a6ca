#pragma once
// The configuration that sends the Text tab's translations to a fake model server (the page
// scripts' shared start, kPageHelpers, is in running_app.hpp).

#include <filesystem>
#include <fstream>
#include <string>

namespace e2e {

// A config.toml under `home` naming the model server at `base_url` (model "hy-mt1.5-7b",
// target Korean), with the on-device route off unless `on_device`.
inline void write_model_server_config(const std::filesystem::path& home, const std::string& base_url,
                                      bool on_device = false) {
    const std::filesystem::path config = home / ".config" / "orvane" / "config.toml";
    std::filesystem::create_directories(config.parent_path());
    std::ofstream(config) << "base_url = \"" << base_url << "\"\napi_key = \"k\"\n"
                          << "model = \"hy-mt1.5-7b\"\n\n[targets]\nko = \"Korean\"\n\n[ane]\nenabled = "
                          << (on_device ? "true" : "false") << "\n";
}

}  // namespace e2e
