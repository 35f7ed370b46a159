// Documents built to show a fault of the toolkit's parsers and file handlers, and their sound forms.
#pragma once

#include <cstdint>
#include <string>

// An FLV file whose one script tag at time 0, "onXMPData", is an ECMA array holding "liveXML": a short
// string of the packet. declaredLength is the string's length field (normally packet.size());
// tagDataSize, when not 0, replaces the tag's data size.
std::string Flv(const std::string& packet, uint16_t declaredLength, uint32_t tagDataSize = 0);
