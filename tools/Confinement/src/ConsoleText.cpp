/*
 * Turns text arriving in pieces into a form a terminal shows without acting on it. Each piece is
 * joined to the bytes held from the one before, then walked from the front: ASCII is judged byte
 * by byte, anything else by the UTF-8 sequence it starts. An unfinished sequence at the end waits
 * in held, so Finish must follow the last piece or those bytes are never shown.
 */
#include "ConsoleText.hpp"

#include <cstdio>

namespace {

void appendEscaped(std::string& out, unsigned char byte)
{
    // Room for the backslash, three digits and the terminator: 0x1B becomes \033, and 0xFF, the
    // largest, \377.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
    out += escaped;
}

// The length of the UTF-8 sequence that starts at text[at]: 0 when it is not one, -1 when the text ends
// inside it.
int sequenceLength(std::string_view text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    int length;
    unsigned char low = 0x80, high = 0xBF;   // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
        // be a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        // F4 90 and up would lie beyond U+10FFFF.
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    for (int i = 1; i < length; ++i) {
        // Reached only while the bytes so far fit: E2 82 at the end gives -1, but E2 41 gives 0.
        // So at most three bytes are ever held.
        if (at + i >= text.size())
            return -1;
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if (i == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF))
            return 0;
    }
    return length;
}

} // namespace

std::string ConsoleText::Safe(std::string_view piece)
{
    std::string text = held + std::string(piece);
    held.clear();
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F)
                appendEscaped(out, byte);
            else
                out += static_cast<char>(byte);
            ++at;
            continue;
        }
        const int length = sequenceLength(text, at);
        if (length < 0) {
            held = text.substr(at);
            break;
        }
        if (length == 0) {
            appendEscaped(out, byte);
            // Only the lead byte is used up, so the next is judged afresh: E2 41 shows as \342A.
            ++at;
            continue;
        }
        // U+0080 to U+009F: C2 80 to C2 9F.
        const bool c1 = byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        // A C1 control is escaped whole: C2 9B becomes \302\233.
        for (int i = 0; i < length; ++i) {
            if (c1)
                appendEscaped(out, static_cast<unsigned char>(text[at + i]));
            else
                out += text[at + i];
        }
        at += static_cast<size_t>(length);
    }
    return out;
}

std::string ConsoleText::Finish()
{
    std::string out;
    for (const char c : held)
        appendEscaped(out, static_cast<unsigned char>(c));
    held.clear();
    return out;
}

std::string ConsoleSafe(std::string_view text)
{
    ConsoleText console;
    // A statement of its own, because Safe must fill held before Finish empties it.
    std::string out = console.Safe(text);
    return out + console.Finish();
}
