#pragma once
// For end-to-end tests of the real application: when OV_TEST_PAGE_SCRIPT names a file, its text
// runs in the page as the body of an async function once the page has first loaded, and the
// outcome is appended to the file named by OV_TEST_PAGE_RESULT as one JSON line:
// {"result": <the returned value>} or {"error": "<text>"}.
//
// Nothing happens unless the variable is set. The script comes from a local file chosen by
// whoever starts the process, and runs only in a document of the page's own origin.

#include "shell/app.hpp"

namespace shell {

void page_test_hook(App& app);

}  // namespace shell
