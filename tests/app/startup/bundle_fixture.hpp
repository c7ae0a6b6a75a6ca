#pragma once
// Builds application bundles in a temporary folder: Contents/Info.plist, Contents/MacOS/orvane and,
// on request, the bundled interpreter (a link to the system's Python).

#include <filesystem>
#include <fstream>
#include <string>

namespace bundle_fixture {

inline std::string info_plist(const std::string& id, const std::string& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "  <key>CFBundleIdentifier</key>\n  <string>" + id + "</string>\n"
           "  <key>CFBundleShortVersionString</key>\n  <string>" + version + "</string>\n"
           "</dict>\n</plist>\n";
}

// Returns the bundle's executable.
inline std::filesystem::path make_bundle(const std::filesystem::path& bundle, const std::string& id,
                                         const std::string& version, bool with_python = false) {
    namespace fs = std::filesystem;
    fs::create_directories(bundle / "Contents/MacOS");
    std::ofstream(bundle / "Contents/Info.plist") << info_plist(id, version);
    auto exe = bundle / "Contents/MacOS/orvane";
    std::ofstream(exe) << "#!/bin/sh\n";
    if (with_python) {
        fs::create_directories(bundle / "Contents/Resources/python/bin");
        fs::create_symlink("/usr/bin/python3", bundle / "Contents/Resources/python/bin/python3.12");
    }
    return exe;
}

}  // namespace bundle_fixture
