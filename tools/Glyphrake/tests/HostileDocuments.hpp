// Documents built to show a fault of the toolkit's parsers and file handlers, and their sound forms.
#pragma once

#include <cstdint>
#include <string>

// An FLV file whose one script tag at time 0, "onXMPData", is an ECMA array holding "liveXML": a short
// string of the packet. declaredLength is the string's length field (normally packet.size());
// tagDataSize, when not 0, replaces the tag's data size.
std::string Flv(const std::string& packet, uint16_t declaredLength, uint32_t tagDataSize = 0);

// A compressed SWF ("CWS"): FileAttributes (with its metadata flag), then, when fillerBytes is not 0,
// a tag of that many zero bytes, then the Metadata tag holding the packet (none when packet is
// empty), then End. declaredLength, when not 0, replaces the expanded length the header declares.
std::string CompressedSwf(const std::string& packet, uint32_t fillerBytes = 0, uint32_t declaredLength = 0);

// A JPEG whose APP1 XMP segment holds the packet exactly as given, written without the toolkit (which
// would refuse to write a packet it cannot parse).
std::string JpegWithRawPacket(const std::string& packet);

// A property for an rdf:Description, nested levels elements deep: each level a struct field of the
// maker's namespace holding the next, the innermost a plain value. Inside x:xmpmeta, rdf:RDF and
// rdf:Description its innermost element is 3 + levels deep.
std::string NestedStructs(int levels);

// n attributes of the maker's namespace on the rdf:Description, as text to place inside its start tag.
std::string ManyAttributes(int count);

// An ASF file: a header object holding no objects, then an object whose size field says 0.
std::string AsfWithEmptyObject();

// An ASF file whose header object holds a File Properties object claiming 2 GiB.
std::string AsfWithHugeFileProperties();

// A WAV file with an empty "cart" chunk between its format and its data.
std::string WavWithEmptyCartChunk();
