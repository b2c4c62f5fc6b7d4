// Reads back what the X server shows in an SDL window. Kept apart: Xlib's macros clash with C++ names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

// Copies the X11 window's current pixels into rgb, row by row with the top row first, one
// low-24-bit pixel value per entry. It returns false when the window is not an X11 window or the
// server gives no image.
bool GrabWindow(SDL_Window* window, int width, int height, std::vector<std::uint32_t>* rgb) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    // Waits until the server has handled every request sent so far, so the grab sees what was last
    // drawn.
    XSync(info.info.x11.display, False);
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    rgb->assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            (*rgb)[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu);
        }
    }
    // The image is freed on the success path only after every pixel has been copied.
    XDestroyImage(image);
    return true;
}
