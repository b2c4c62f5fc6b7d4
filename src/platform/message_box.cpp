// Message boxes: shown with SDL in the player, recorded in tests and tools.

#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>

#include "platform/window.h"

namespace platform {

namespace {

bool g_recordBoxes = false;

std::vector<RecordedBox>& Recorded() {
    static std::vector<RecordedBox> boxes;
    return boxes;
}

// The box on one line of the log: line breaks in the text become spaces.
void LogBox(const std::string& text, const std::string& caption, BoxIcon icon) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    std::fprintf(stderr, "message box%s [%s]: %s\n", icon == BoxIcon::Error ? " (error)" : "",
                 caption.c_str(), line.c_str());
}

}  // namespace

void MessageBox(const char* text, const char* caption, BoxIcon icon) {
    const std::string textBytes = text != nullptr ? text : "";
    const std::string captionBytes = caption != nullptr ? caption : "";
    LogBox(textBytes, captionBytes, icon);
    if (g_recordBoxes) {
        Recorded().push_back(RecordedBox{textBytes, captionBytes, icon});
        return;
    }
    const Uint32 flags = icon == BoxIcon::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, Latin1ToUtf8(captionBytes).c_str(), Latin1ToUtf8(textBytes).c_str(),
                                 nullptr) != 0) {
        std::fprintf(stderr, "message box not shown: %s\n", SDL_GetError());
    }
}

void RecordMessageBoxes() { g_recordBoxes = true; }

const std::vector<RecordedBox>& RecordedMessageBoxes() { return Recorded(); }

void ClearRecordedMessageBoxes() { Recorded().clear(); }

}  // namespace platform
