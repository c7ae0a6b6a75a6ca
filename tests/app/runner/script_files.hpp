#pragma once
// Small shell scripts written by a test into its own temporary folder.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace script_files {

// Writes an executable /bin/sh script and answers its path.
inline std::filesystem::path write_script(const std::filesystem::path& folder, const std::string& name,
                                          const std::string& body) {
    std::filesystem::create_directories(folder);
    auto path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace script_files
