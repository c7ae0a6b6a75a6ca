#pragma once
// "--selftest": the handlers checked offline against a stand-in route.

namespace compat_server {

// Prints one line per failed check on standard error; 0 when all pass, else 1.
int run_selftest();

}  // namespace compat_server
