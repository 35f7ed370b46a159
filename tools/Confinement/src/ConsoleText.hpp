// Text that came from a document, made safe to show on a terminal. Control characters could otherwise
// clear the screen, set the window's title or answer the terminal's queries on the user's behalf: C0
// controls but tab and newline, DEL, C1 controls (U+0080 to U+009F) and bytes that are not UTF-8 are shown
// as a backslash and three octal digits, one per byte, as file(1) shows unprintable bytes. Everything
// else passes unchanged.
#pragma once

#include <string>
#include <string_view>

class ConsoleText {
public:
    // The safe form of the next piece of a text. A character cut at the end of the piece is held back
    // and shown with the next piece.
    std::string Safe(std::string_view piece);
    // What was held back, when the text ends with it.
    std::string Finish();

private:
    std::string held;
};

// One whole text.
std::string ConsoleSafe(std::string_view text);
