// Reads back what the X server shows in an SDL window. Kept apart: Xlib's macros clash with C++ names.
#include "support/device_screen_grab.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

bool GrabWindow(SDL_Window* window, int width, int height, std::vector<std::uint32_t>* rgb) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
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
    XDestroyImage(image);
    return true;
}

bool WaitWindowViewable(SDL_Window* window, int timeoutMs) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        SDL_PumpEvents();
        XWindowAttributes attributes;
        XSync(info.info.x11.display, False);
        if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            return true;
        }
        SDL_Delay(10);
    }
    return false;
}

// The X server takes the software renderer's picture in its own time: grabs again, for up to timeoutMs,
// until `ready` accepts what the window shows (the last grab is left in `rgb` either way).
bool GrabWindowWhen(SDL_Window* window, int width, int height, std::vector<std::uint32_t>* rgb,
                    const std::function<bool(const std::vector<std::uint32_t>&)>& ready, int timeoutMs) {
    for (int waited = 0;; waited += 20) {
        if (!GrabWindow(window, width, height, rgb)) return false;
        if (ready(*rgb) || waited >= timeoutMs) return true;
        SDL_Delay(20);
    }
}

DisplayTurn::DisplayTurn() {
    const char* display = std::getenv("DISPLAY");
    std::string path = "/tmp/.player-window-tests-";
    for (const char* c = display != nullptr ? display : ""; *c != '\0'; ++c) {
        path += (*c == '/' ? '_' : *c);
    }
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    int result = -1;
    do {
        result = fd_ >= 0 ? ::flock(fd_, LOCK_EX) : 0;
    } while (result != 0 && errno == EINTR);
}

DisplayTurn::~DisplayTurn() {
    if (fd_ >= 0) {
        ::close(fd_);  // ends the turn
    }
}
