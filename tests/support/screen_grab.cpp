// Saves the X screen, or a rectangle of it, as a PNG picture: the end-to-end tests keep one
// picture of the running application as an artifact.
//
//   screen-grab [--wait SECONDS] OUT.png [X Y W H]
//
// With --wait, grabs again until the picture holds more than one colour (the window has drawn
// its content) or the time is up; a picture of one flat colour then ends with status 3.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <gdk/gdk.h>

namespace {

bool is_flat(GdkPixbuf* picture) {
    int width = gdk_pixbuf_get_width(picture);
    int height = gdk_pixbuf_get_height(picture);
    int channels = gdk_pixbuf_get_n_channels(picture);
    int stride = gdk_pixbuf_get_rowstride(picture);
    const guchar* pixels = gdk_pixbuf_read_pixels(picture);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (std::memcmp(pixels + y * stride + x * channels, pixels, static_cast<std::size_t>(channels)) != 0) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* self = argv[0];
    if (!gdk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "%s: cannot open the display\n", self);
        return 1;
    }
    double wait_seconds = 0;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--wait") == 0) {
        wait_seconds = std::atof(argv[2]);
        first = 3;
    }
    int rest = argc - first;
    if (rest != 1 && rest != 5) {
        std::fprintf(stderr, "usage: %s [--wait SECONDS] OUT.png [X Y W H]\n", self);
        return 2;
    }
    const char* out = argv[first];
    GdkWindow* root = gdk_get_default_root_window();
    int x = 0, y = 0;
    int w = gdk_window_get_width(root);
    int h = gdk_window_get_height(root);
    if (rest == 5) {
        x = std::atoi(argv[first + 1]);
        y = std::atoi(argv[first + 2]);
        w = std::atoi(argv[first + 3]);
        h = std::atoi(argv[first + 4]);
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_seconds);
    GdkPixbuf* picture = nullptr;
    while (true) {
        picture = gdk_pixbuf_get_from_window(root, x, y, w, h);
        if (picture == nullptr) {
            std::fprintf(stderr, "%s: cannot read the screen\n", self);
            return 1;
        }
        if (wait_seconds <= 0 || !is_flat(picture) || std::chrono::steady_clock::now() >= deadline) break;
        g_object_unref(picture);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    bool flat = wait_seconds > 0 && is_flat(picture);
    GError* error = nullptr;
    bool saved = gdk_pixbuf_save(picture, out, "png", &error, nullptr);
    g_object_unref(picture);
    if (!saved) {
        std::fprintf(stderr, "%s: %s\n", self, error->message);
        g_error_free(error);
        return 1;
    }
    if (flat) {
        std::fprintf(stderr, "%s: the picture is one flat colour\n", self);
        return 3;
    }
    return 0;
}
