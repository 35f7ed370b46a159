#pragma once

#include <string>

// Copy of text with the five XML markup characters replaced by their entities; other bytes unchanged.
std::string escape(const std::string& text);
