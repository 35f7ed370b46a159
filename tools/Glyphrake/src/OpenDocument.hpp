// How a document is opened: read-only, metadata only, by a format-aware handler first, else by
// scanning the whole file for a packet.
#pragma once

#include <string>

#include "Xmp.hpp"

// False when neither way opens the document. The handler attempt's failures, exceptions included, are
// discarded; packet scanning's own toolkit errors (XMP_Error) travel to the caller.
bool OpenDocument(SXMPFiles& document, const std::string& path);
