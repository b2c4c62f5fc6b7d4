// Window tests under X: what the X server shows in a window, and turns on the display.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

// What the X server shows in the window, 0x00RRGGBB, top row first.
bool GrabWindow(SDL_Window* window, int width, int height, std::vector<std::uint32_t>* rgb);
// Waits until the X server has mapped the window (a present to a window not yet viewable shows nothing).
bool WaitWindowViewable(SDL_Window* window, int timeoutMs);
// Grabs again, for up to timeoutMs, until `ready` accepts what the window shows.
bool GrabWindowWhen(SDL_Window* window, int width, int height, std::vector<std::uint32_t>* rgb,
                    const std::function<bool(const std::vector<std::uint32_t>&)>& ready, int timeoutMs);

// Window tests on one X display take turns, from creating their window to destroying it. Test processes
// run side by side on the same display and there is no window manager: windows open at the same place,
// and where one covers another, a picture put into the covered window is cut away and a grab returns the
// covering window's pixels. Held from construction to destruction (a lock file per display).
class DisplayTurn {
public:
    DisplayTurn();
    ~DisplayTurn();
    DisplayTurn(const DisplayTurn&) = delete;
    DisplayTurn& operator=(const DisplayTurn&) = delete;

private:
    int fd_ = -1;
};
