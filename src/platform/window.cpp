// The start-up dialog, the main window and its events, on SDL2.

#include "platform/window.h"

#include <SDL.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/gpu/device.h"

namespace platform {

namespace {

constexpr const char* kDialogCaption = "the demo";
constexpr int kWindowedWidth = 1280;
constexpr int kWindowedHeight = 768;

bool EnsureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return true;
    }
    // Without a display SDL would still start, and the dialog would fail with a helper program's message.
    // A video driver chosen by the user (SDL_VIDEODRIVER) is taken at its word.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    auto set = [](const char* v) { return v != nullptr && v[0] != '\0'; };
    if (!set(x11) && !set(wayland) && !set(driver)) {
        std::fprintf(stderr, "player: no display: the player needs a graphical session (DISPLAY is not set)\n");
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "player: cannot start SDL video: %s\n", SDL_GetError());
        return false;
    }
    // Where the display named cannot be opened (no server behind DISPLAY), SDL falls back to a driver
    // that shows nothing; the dialog would then fail with a helper program's message.
    const char* current = SDL_GetCurrentVideoDriver();
    if (!set(driver) && current != nullptr &&
        (std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "dummy") == 0)) {
        std::fprintf(stderr, "player: cannot open the display (%s=%s): the player needs a graphical session\n",
                     set(x11) ? "DISPLAY" : "WAYLAND_DISPLAY", set(x11) ? x11 : wayland);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

// SDL's X11 message box acts on Escape only when one of its buttons is flagged for it, and the dialog has
// no Cancel button. This watcher listens, on an X connection of its own, for Escape on the dialog window
// and then asks the window to close, exactly as its close box does. It uses XCB, not Xlib: SDL shows the
// box from a forked child, and XCB keeps no process-wide locks that a fork could leave held. Without an X
// display (Wayland, or a box drawn by another program) it simply never finds the window.
class DialogEscapeWatcher {
public:
    DialogEscapeWatcher() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) {
            Close();
            return;
        }
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        root_ = xcb_setup_roots_iterator(setup).data->root;
        wmProtocols_ = InternAtom("WM_PROTOCOLS");
        wmDeleteWindow_ = InternAtom("WM_DELETE_WINDOW");
        wmName_ = InternAtom("WM_NAME");
        netWmName_ = InternAtom("_NET_WM_NAME");
        FindEscapeKeycodes(setup);
        // Every window made from now on is announced to us; the dialog is made after this returns.
        const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t cookie =
            xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &rootMask);
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            std::free(error);
            Close();
            return;
        }
        thread_ = std::thread([this] { Run(); });
    }

    ~DialogEscapeWatcher() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        Close();
    }

    DialogEscapeWatcher(const DialogEscapeWatcher&) = delete;
    DialogEscapeWatcher& operator=(const DialogEscapeWatcher&) = delete;

private:
    xcb_atom_t InternAtom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    void FindEscapeKeycodes(const xcb_setup_t* setup) {
        constexpr std::uint32_t kEscapeKeysym = 0xFF1B;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection_,
            xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr);
        if (reply == nullptr) {
            return;
        }
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
        const int perKeycode = reply->keysyms_per_keycode;
        for (int i = 0; i < count && perKeycode > 0; ++i) {
            // The unshifted symbol, as the box itself reads it.
            if (keysyms[i * perKeycode] == kEscapeKeysym) {
                escapeKeycodes_.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + i));
            }
        }
        std::free(reply);
    }

    bool HasDialogCaption(xcb_window_t window) {
        for (xcb_atom_t property : {netWmName_, wmName_}) {
            const xcb_get_property_cookie_t cookie =
                xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
            xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
            bool match = false;
            if (reply != nullptr && reply->format == 8) {
                const int length = xcb_get_property_value_length(reply);
                const char* value = static_cast<const char*>(xcb_get_property_value(reply));
                match = length == static_cast<int>(std::strlen(kDialogCaption)) &&
                        std::memcmp(value, kDialogCaption, static_cast<std::size_t>(length)) == 0;
            }
            std::free(reply);
            if (match) {
                return true;
            }
        }
        return false;
    }

    // A new window: watch its title, and take it as the dialog once the title is the dialog's caption.
    void Consider(xcb_window_t window) {
        if (dialog_ != XCB_WINDOW_NONE) {
            return;
        }
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
        // Read after selecting, so a title set in between still arrives as a property event.
        if (HasDialogCaption(window)) {
            dialog_ = window;
            const std::uint32_t dialogMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_KEY_PRESS;
            xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &dialogMask);
            xcb_flush(connection_);
        }
    }

    void CloseDialog() {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = dialog_;
        message.type = wmProtocols_;
        message.data.data32[0] = wmDeleteWindow_;
        message.data.data32[1] = XCB_CURRENT_TIME;
        char event[32] = {};
        std::memcpy(event, &message, sizeof message);
        xcb_send_event(connection_, 0, dialog_, XCB_EVENT_MASK_NO_EVENT, event);
        xcb_flush(connection_);
    }

    void Handle(const xcb_generic_event_t* event) {
        switch (event->response_type & 0x7F) {
            case XCB_CREATE_NOTIFY:
                Consider(reinterpret_cast<const xcb_create_notify_event_t*>(event)->window);
                break;
            case XCB_PROPERTY_NOTIFY: {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (notify->atom == wmName_ || notify->atom == netWmName_) {
                    Consider(notify->window);
                }
                break;
            }
            case XCB_KEY_PRESS: {
                const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
                const bool escape =
                    std::ranges::find(escapeKeycodes_, press->detail) != escapeKeycodes_.end();
                if (escape && press->event == dialog_ && dialog_ != XCB_WINDOW_NONE) {
                    CloseDialog();
                }
                break;
            }
            case XCB_DESTROY_NOTIFY:
                if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == dialog_) {
                    dialog_ = XCB_WINDOW_NONE;
                }
                break;
            default:  // errors (a window gone before we looked at it) and everything else
                break;
        }
    }

    void Run() {
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (!stop_ && xcb_connection_has_error(connection_) == 0) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                Handle(event);
                std::free(event);
            }
            poll(&descriptor, 1, 20);
        }
    }

    void Close() {
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
            connection_ = nullptr;
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t dialog_ = XCB_WINDOW_NONE;
    xcb_atom_t wmProtocols_ = XCB_ATOM_NONE;
    xcb_atom_t wmDeleteWindow_ = XCB_ATOM_NONE;
    xcb_atom_t wmName_ = XCB_ATOM_NONE;
    xcb_atom_t netWmName_ = XCB_ATOM_NONE;
    std::vector<xcb_keycode_t> escapeKeycodes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

bool KeyEndsProgram(std::int32_t sdlKeycode, std::uint16_t sdlKeymod) {
    if (sdlKeycode == SDLK_LALT || sdlKeycode == SDLK_RALT || sdlKeycode == SDLK_F10) {
        return false;
    }
    const bool alt = (sdlKeymod & KMOD_ALT) != 0;
    const bool ctrl = (sdlKeymod & KMOD_CTRL) != 0;
    return !(alt && !ctrl);
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

StartupChoice ShowStartupDialog() {
    if (!EnsureVideo()) {
        return StartupChoice::Unavailable;
    }
    // Neither button answers Return; Escape and the close box cancel (see DialogEscapeWatcher).
    const SDL_MessageBoxButtonData buttons[] = {
        {0, static_cast<int>(StartupChoice::Fullscreen), "Fullscreen [1280x720]"},
        {0, static_cast<int>(StartupChoice::Windowed), "Windowed"},
    };
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = nullptr;
    data.title = kDialogCaption;
    data.message = "";
    data.numbuttons = 2;
    data.buttons = buttons;
    int pressed = -1;
    int result;
    {
        DialogEscapeWatcher escapeWatcher;
        result = SDL_ShowMessageBox(&data, &pressed);
    }
    if (result != 0) {
        std::fprintf(stderr, "player: cannot show the start-up dialog: %s\n", SDL_GetError());
        return StartupChoice::Unavailable;
    }
    if (pressed == static_cast<int>(StartupChoice::Windowed)) {
        return StartupChoice::Windowed;
    }
    if (pressed == static_cast<int>(StartupChoice::Fullscreen)) {
        return StartupChoice::Fullscreen;
    }
    return StartupChoice::Cancel;
}

std::unique_ptr<Window> Window::CreateHidden(const char* title, bool windowed) {
    if (!EnsureVideo()) {
        return nullptr;
    }
    gpu::Device::PrepareWindowAttributes();
    // The client area is the back buffer's size; full screen is a borderless window over the desktop,
    // without a mode switch. Presenting scales the picture to whatever the window's drawable is.
    // The full-screen window is also made the display's size, which is what it gets where no window
    // manager acts on the full-screen request.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    SDL_Rect area{0, 0, kWindowedWidth, kWindowedHeight};
    if (windowed) {
        flags |= SDL_WINDOW_RESIZABLE;
    } else {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
            area = bounds;
        }
    }
    SDL_Window* handle = SDL_CreateWindow(title != nullptr ? Latin1ToUtf8(title).c_str() : "", area.x, area.y,
                                          area.w, area.h, flags);
    if (handle == nullptr) {
        std::fprintf(stderr, "player: cannot create the window: %s\n", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<Window> window(new Window);
    window->window_ = handle;
    window->windowed_ = windowed;
    return window;
}

Window::~Window() {
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
}

void Window::PlaceAndShow(int width, int height) {
    if (windowed_) {
        SDL_Rect bounds{0, 0, kWindowedWidth, kWindowedHeight};
        if (SDL_GetDisplayBounds(0, &bounds) != 0) {
            bounds = SDL_Rect{0, 0, kWindowedWidth, kWindowedHeight};
        }
        // Centred, but never off the top or left edge on a screen smaller than the window.
        const int x = std::max(0, (bounds.w - width) / 2);
        const int y = std::max(0, (bounds.h - height) / 2);
        SDL_SetWindowSize(window_, width, height);
        SDL_SetWindowPosition(window_, bounds.x + x, bounds.y + y);
    }
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
}

void Window::Hide() {
    // SDL waits until the server has unmapped the window and flushes the connection.
    SDL_HideWindow(window_);
}

void Window::SetTitle(const char* latin1Title) {
    SDL_SetWindowTitle(window_, Latin1ToUtf8(latin1Title != nullptr ? latin1Title : "").c_str());
}

void Window::HideCursor() { SDL_ShowCursor(SDL_DISABLE); }

namespace {

WindowEvent Translate(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            return WindowEvent::Quit;
        case SDL_WINDOWEVENT:
            return e.window.event == SDL_WINDOWEVENT_CLOSE ? WindowEvent::Quit : WindowEvent::None;
        case SDL_KEYDOWN:
            return KeyEndsProgram(e.key.keysym.sym, e.key.keysym.mod) ? WindowEvent::Quit : WindowEvent::None;
        default:
            return WindowEvent::None;
    }
}

}  // namespace

bool Window::PollEvent(WindowEvent* event) {
    SDL_Event e;
    if (SDL_PollEvent(&e) == 0) {
        return false;
    }
    *event = Translate(e);
    return true;
}

bool Window::TakeQueuedEvent(WindowEvent* event) {
    SDL_Event e;
    if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) {
        return false;
    }
    *event = Translate(e);
    return true;
}

void Window::WaitEvent(int timeoutMs) {
    // A null event leaves the event in the queue for PollEvent.
    SDL_WaitEventTimeout(nullptr, std::max(0, timeoutMs));
}

void Window::FlushKeyEvents() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);
}

}  // namespace platform
