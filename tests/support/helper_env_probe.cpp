// Prints what the application's helpers would get when run from wherever this executable lies:
// {"path": PATH for helpers, "root": resource root, "from_build": true|false}. The development
// path tests copy it out of the build folder, as an installer would copy the application.
#include <iostream>

#include <nlohmann/json.hpp>

#include "runner/build_folder.hpp"
#include "runner/resource_lookup.hpp"

int main() {
    nlohmann::json report{{"path", runner::script_path_env()},
                          {"root", runner::ov_root()},
                          {"from_build", runner::running_from_build_folder()}};
    std::cout << report.dump() << '\n';
    return 0;
}
