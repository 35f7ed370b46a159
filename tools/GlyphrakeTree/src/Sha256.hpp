// SHA-256 (FIPS 180-4), for the hashes by which the audit page's Content-Security-Policy names its own
// inline script and style.
#pragma once

#include <string>
#include <string_view>

// The digest's 32 bytes.
std::string Sha256(std::string_view bytes);

// Standard base64 with padding, as a policy's 'sha256-...' source takes it.
std::string Base64(std::string_view bytes);
