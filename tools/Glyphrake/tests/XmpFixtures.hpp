// Test documents made from bytes: XMP packets as text, and tiny JPEG, PNG and TIFF images into which
// the toolkit itself writes a packet.
#pragma once

#include <string>

// The maker's namespace as documents may write it: with a prefix of their own ("tt"), which the
// program's registration replaces.
extern const char* const kDocumentNamespaces;

// A complete packet (wrapper, padding-free) whose one rdf:Description holds body.
std::string XmpPacket(const std::string& body);

std::string MinimalJpeg();
std::string MinimalPng();
// A PNG chunk: length, type, data, and the CRC of type and data.
std::string PngChunk(const std::string& type, const std::string& data);
std::string MinimalTiff();

// Writes the packet's metadata into the image at path through the toolkit's format-aware handler.
void EmbedXmp(const std::string& path, const std::string& packet);

// Starts the toolkit in the test process, as the program does.
void StartToolkit();
