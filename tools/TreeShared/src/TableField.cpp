/*
 * Escapes text for one table field, then passes it through ConsoleSafe; doubling backslashes keeps
 * a literal \t distinct from a tab.
 */
#include "TableField.hpp"

#include "ConsoleText.hpp"

std::string TableField(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\t')
            escaped += "\\t";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return ConsoleSafe(escaped);
}
