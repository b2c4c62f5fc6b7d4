// Every message box of the program goes through MessageBox: an SDL box in the player, a recorder in
// tests and tools, so nothing ever blocks where no person is looking.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class BoxIcon { None, Error };

struct RecordedBox {
    std::string text;
    std::string caption;  // empty when the box has no caption
    BoxIcon icon;
};

// Shows a modal box (or records it). caption may be null for "no caption".
void MessageBox(const char* text, const char* caption, BoxIcon icon = BoxIcon::None);

// Switches every following box to the recorder (no window is shown); used by tests and tools.
void RecordMessageBoxes();
const std::vector<RecordedBox>& RecordedMessageBoxes();
void ClearRecordedMessageBoxes();

}  // namespace platform
