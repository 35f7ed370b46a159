// Strict UTF-8 validation: no overlong forms, no UTF-16 surrogates, nothing past U+10FFFF.
#pragma once

#include <string_view>

bool isValidUtf8(std::string_view text);
