/*
 * Hands the path to GIO as a GFile, releases that object on success and failure alike, and copies
 * the error's message before freeing it.
 */
#include "platform/trash.hpp"

#include <gio/gio.h>

namespace platform {

util::Result<void, std::string> move_to_desktop_trash(const std::filesystem::path& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const bool moved = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (moved) return {};
    std::string message = error != nullptr ? error->message : "the Trash refused it";
    g_clear_error(&error);
    return util::err(std::move(message));
}

}  // namespace platform
