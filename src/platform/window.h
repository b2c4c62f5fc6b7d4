// The windowing side of the platform layer (SDL2): the start-up dialog, the main window, its events and
// the cursor. Only the main thread calls these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct SDL_Window;

namespace platform {

// Result of the start-up dialog: the id of the button chosen, Cancel (close box, Escape), or Unavailable
// when the dialog could not be shown at all (no display, video not started): a failure, not an answer.
enum class StartupChoice { Unavailable = -1, Cancel = 2, Windowed = 5, Fullscreen = 6 };

// Shows the modal dialog with caption "the demo" and the buttons "Fullscreen [1280x720]" (on top) and
// "Windowed"; neither is the default. Returns Unavailable, with the reason on stderr, when it cannot be
// shown.
StartupChoice ShowStartupDialog();

// Whether a key-down ends the program (SDL key code and modifier state). Every key does, except the
// keys that belong to the desktop's menu handling: Alt on its own, F10, and any key pressed with Alt
// held (without Ctrl).
bool KeyEndsProgram(std::int32_t sdlKeycode, std::uint16_t sdlKeymod);

// 8-bit Latin-1 text as UTF-8, for titles and message boxes.
std::string Latin1ToUtf8(std::string_view text);

// What one pending window event means to the main loop.
enum class WindowEvent { None, Quit };

class Window {
public:
    // Creates the main window hidden, with an OpenGL surface. Full screen is a borderless desktop-size
    // window (no display-mode switch) that shows the picture scaled. Returns null on failure.
    static std::unique_ptr<Window> CreateHidden(const char* title, bool windowed);
    ~Window();

    // Centres the window on the primary screen with the given size and shows it on top.
    void PlaceAndShow(int width, int height);
    // Takes the window off the screen at once (the program is ending); it stays hidden.
    void Hide();
    void SetTitle(const char* latin1Title);  // 8-bit text, converted for display
    void HideCursor();

    // Takes one waiting event, if any. Returns false when none is waiting.
    bool PollEvent(WindowEvent* event);
    // Takes one event that an earlier poll or wait has already read from the display, if any, without
    // reading the display connection itself.
    bool TakeQueuedEvent(WindowEvent* event);
    // Sleeps until an event arrives or the timeout (milliseconds) passes.
    void WaitEvent(int timeoutMs);
    // Drops key events left over from the dialog.
    void FlushKeyEvents();

    SDL_Window* Handle() const { return window_; }
    bool Windowed() const { return windowed_; }

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    bool windowed_ = true;
};

}  // namespace platform
