// Documents built to show a fault of the toolkit's parsers and file handlers, and their sound forms.
#pragma once

#include <cstdint>
#include <string>

// An FLV file whose one script tag at time 0, "onXMPData", is an ECMA array holding "liveXML": a short
// string of the packet. declaredLength is the string's length field (normally packet.size());
// tagDataSize, when not 0, replaces the tag's data size.
std::string Flv(const std::string& packet, uint16_t declaredLength, uint32_t tagDataSize = 0);
// FLV files whose onXMPData value holds no packet, made by the FLV audit.
// An ECMA array of one item nested levels objects deep (3 bytes a level).
std::string FlvWithNestedObjects(int levels);
// An ECMA array whose item holds blocks chained ECMA arrays of 2050 bytes, the last running off the tag.
std::string FlvWithChainedArrays(int blocks);

// A compressed SWF ("CWS"): FileAttributes (with its metadata flag), then, when fillerBytes is not 0,
// a tag of that many zero bytes, then the Metadata tag holding the packet (none when packet is
// empty), then End. declaredLength, when not 0, replaces the expanded length the header declares.
std::string CompressedSwf(const std::string& packet, uint32_t fillerBytes = 0, uint32_t declaredLength = 0);

// A compressed SWF holding no packet, whose zlib stream is corrupt from its 300th byte to its last 8.
std::string CompressedSwfWithCorruptStream();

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

// An ASF file whose header object holds a File Properties object claiming size bytes (normally 2 GiB).
std::string AsfWithHugeFileProperties(uint32_t size = 0x7FFFFFF0);

// ASF files (.wmv) the ASF audit made, one per fault of the reader. Unless said otherwise, a header
// object holds a File Properties object and what is named, then an XMP object follows whose packet, of
// one font (Probe, Open Type), has no xpacket wrapper, so only the ASF handler can find it.
// A Header Extension holding an object whose size says 0.
std::string AsfExtensionObjectOfSizeZero();
// A Header Extension holding objects of 24 and 2^64 - 24 bytes.
std::string AsfExtensionObjectsWrappingBack();
// count Header Extensions of 22 bytes, less than their own header, each walking over all the later ones
// (70 bytes a unit; the default makes 1 MB).
std::string AsfExtensionsShorterThanTheirHeader(int count = 15000);
// A Content Branding object, first in the header, whose banner length puts the next length at its last byte.
std::string AsfBrandingLengthAtItsEnd();
// A header object holding nothing, and nothing after it (no File Properties, no XMP).
std::string AsfHeaderHoldingNothing();
// No XMP: a header holding a Content Branding object whose copyright URL is half the length, then empty
// header objects up to the length.
std::string AsfWithManyHeaderObjects(size_t length = 1000000);
// No XMP: an empty header object, then an object of 2^64 - 30 bytes.
std::string AsfObjectWrappingBack();
// An XMP object of 16 bytes of the packet whose size claims that many more bytes than its header.
std::string AsfXmpLargerThanTheFile(uint64_t claimed);

// A WAV file with an empty "cart" chunk between its format and its data.
std::string WavWithEmptyCartChunk();

// A JPEG whose first APP1 segment is an Exif block as cameras write it (a little-endian TIFF stream,
// its first IFD at offset 8 with one entry, ImageDescription), then the XMP segment holding the packet.
std::string JpegWithExifAndPacket(const std::string& packet);

// An AVI file with a LIST chunk of type INFO holding one value (INAM, a title), as many programs write it.
std::string AviWithInfoList();

// RIFF-family files the RIFF audit made, one per fault of the toolkit's readers. The WAV files' format
// is PCM, mono, 8 kHz, 8 bits.
// A WebP (VP8X, VP8) whose last chunk, EXIF, claims 1000 bytes of which 4 are in the file.
std::string WebpWithChunkPastTheEnd();
// A WebP whose VP8X chunk is 1 byte long, then VP8, and no XMP chunk.
std::string WebpWithShortVp8x();
// An RF64 WAV whose ds64 gives the data chunk a size of 2^64 - 8; then the format and 8 bytes of data.
std::string Rf64WithDataSizeWrapping();
// An RF64 WAV ending inside its ds64 chunk, which claims 4 GiB - 16 bytes.
std::string Rf64WithDs64PastTheEnd();
// A WAV whose iXML chunk lists count empty TRACK elements (8 bytes each; the default makes 400 KB), and no
// data chunk.
std::string WavWithManyIxmlTracks(int count = 50000);

// A gzip-compressed SVG holding the packet in its metadata element, followed by a second gzip member
// holding a comment, as concatenating two gzip files makes.
std::string SvgzOfTwoMembers(const std::string& packet);

// SVG documents and .svgz files (gzip-compressed SVG) the SVG audit made. Those given a packet hold it
// in a metadata element; an empty packet: no metadata element.
// Megabytes MiB of spaces inside the root element, after the packet: 1 MiB compressed per GiB.
std::string SvgzOfSpaces(const std::string& packet, int megabytes);
// A small document, then 4 bytes FF after its gzip member, where the handler read the expanded size.
std::string SvgzClaimingFourGiB(const std::string& packet);
// count empty desc elements in the root (the audit's file has 16 MB of them), then a metadata element with a
// packet naming the font AfterTheDescriptions, without the xpacket wrapper: only a parse past them reads it.
std::string SvgOfManyDescriptions(int count);
std::string SvgzOfManyDescriptions(int count);
// count declarations of one prefix, each for another namespace: on g elements in an SVG document, and on
// elements of an XMP packet (after 16 zero bytes) that packet scanning finds.
std::string SvgWithNamespaceDeclarations(int count);
std::string PacketWithNamespaceDeclarations(int count);
// A packet naming the font Probe, then count properties, each in a namespace of its own.
std::string PacketOfNamespaces(int count);
// A packet naming the font Probe whose rdf:Description carries count attributes, each holding the control
// character U+0001, which the parser's UTF-8 cleanup replaces with a space.
std::string PacketOfAttributesWithControls(int count);
// A comment of 6,000 hex digits before the root, which the first KiB of the file does not reach.
std::string SvgzWithRootPastTheFirstKiB();
// The root, 8,000 hex digits and its end; bytes 1500 to 1599 of the file are corrupt.
std::string SvgzCorruptAfterTheRoot();

// A QuickTime movie whose user data holds the packet, then a copyright box ("cprt", language "eng")
// whose text has no terminating NUL and ends the movie box.
std::string QuickTimeWithUnterminatedCopyright(const std::string& packet);

// A QuickTime movie whose user data holds the packet, then a timecode track whose sample description
// entry claims more bytes than its box holds; that box ends the movie box.
std::string QuickTimeWithOverlongTimecodeEntry(const std::string& packet);

// A little-endian TIFF holding the packet, and an Exif IFD whose one tag (of type UNDEFINED) holds the
// table: 0x8828 an OECF table, 0xA302 a CFA pattern. Of type SHORT, the tag holds the table's bytes as
// values (little-endian, two bytes each).
std::string TiffWithExifTable(uint16_t tag, const std::string& packet, const std::string& table,
                              bool tableAtAnOddOffset = false, bool ofShorts = false);

// A table of those tags: its column and row counts (little-endian), then the names and the values.
std::string ExifTable(uint16_t columns, uint16_t rows, const std::string& namesAndValues);

// A little-endian TIFF holding the packet, and a GPS IFD with a time stamp (hours as the rational
// given, 30 minutes, 15 seconds) and the date stamp given (more than 4 bytes, so it lies outside its entry).
std::string TiffWithGpsTimeStamp(const std::string& packet, const std::string& dateStamp, uint32_t hours = 12,
                                 uint32_t hoursDenominator = 1);

// A QuickTime movie (brand "qt  ") whose movie box holds the packet in udta/XMP_, then levels user-data
// boxes nested inside each other, 8 bytes a level.
std::string MovieWithNestedUserData(const std::string& packet, int levels);

// UCF packages (.idml: a zip whose first entry is the stored mimetype) the UCF audit made. Their
// META-INF/metadata.xml is deflated, so only the UCF handler reads its packet; unless one is given, the
// packet names no fonts.
std::string UcfPackage(const std::string& packet);
// The mimetype's central header carries an extended timestamp and a Unix owner, as zip tools write.
std::string UcfWithTwoExtraFields(const std::string& packet);
// The mimetype's central header carries a Zip64 field of 1 byte, its sizes and offset saying "in Zip64".
std::string UcfWithShortZip64Field();
// The packet's compressed and uncompressed sizes, when not 0, replace the true ones in both its headers.
std::string UcfDeclaringPacketSizes(uint32_t compressedSize, uint32_t size);
// Megabytes MiB of spaces after the packet, declared with their true size: 1 MiB compressed per GiB.
std::string UcfOfSpaces(const std::string& packet, int megabytes);
// The mimetype's local header declares length bytes (the file has 501).
std::string UcfMimetypePastTheEnd(uint32_t length);

// An MP3 file whose ID3 tag holds one title frame in UTF-16: its text starts at an odd offset, as in
// every such frame.
std::string Mp3WithUtf16Title(const std::string& title);

// Photoshop documents (RGB, 1x1, 8 bits) whose image resources hold the packet (resource 1060) and what is
// named. Two copies of resource 1034, the first empty and named, the second with one byte of data.
std::string PsdWithResourceTwice(const std::string& packet);
// An IPTC block (resource 1028) of one keyword, then count empty keywords (5 bytes each).
std::string PsdWithKeywords(const std::string& packet, int count);
// An IPTC block of one keyword, and an IPTC digest (resource 1061) that does not match it, so the reader
// compares the block with one made from the packet.
std::string PsdWithStaleIptcDigest(const std::string& packet);

// PostScript files, each showing a fault of the toolkit's PostScript reader; none holds a packet.
// A header comment line whose CR is the last byte of the reader's 128 KiB buffer.
std::string PostScriptWithCrEndingTheBuffer();
// A %%Title: value that starts in the reader's first buffer and ends in the second.
std::string PostScriptWithTitleAcrossTheBuffer();
// kibibytes KiB of text lines after the header comments, then one /DOCINFO pdfmark dictionary with no '['.
std::string PostScriptWithDocInfoAfter(size_t kibibytes);
// 46 bytes: the header line, %%EndComments and one /DOCINFO pdfmark with no '['.
std::string PostScriptWithDocInfoAndNoBracket();
// One '[' after the header comments, then "/DOCINFO pdfmark" lines over kibibytes KiB.
std::string PostScriptWithRepeatedDocInfo(size_t kibibytes);
// After the header comments, mebibytes MiB of minimal empty packets, one a line (70 bytes each).
std::string PostScriptOfPackets(size_t mebibytes);

// An InDesign file (two master pages, one XMP contiguous object) whose packet names one font, Probe, Open
// Type. streamLength, when not 0, replaces the stream length in the object's header and in the stream.
std::string InDesignWithXmpStreamLength(uint32_t streamLength = 0);

// JPEG, PNG and GIF files that once lost their XMP or crashed the toolkit's readers. Their packets name one font
// and have no xpacket wrapper, so only the format's handler finds them.
// A JPEG whose main XMP points to an extended XMP naming ExtendedOnly-Regular; before that, count extended-XMP
// segments of 1 byte, each under a GUID of its own, claim fullLength bytes.
std::string JpegWithExtendedXmpClaims(uint32_t fullLength, int count = 1);
// That JPEG without the claims, after an APP1 segment of 28 bytes, the main XMP signature less its NUL, whose
// next byte (0) completes the signature.
std::string JpegWithShortXmpLookalike();
// A PNG of one pixel, up to the data of its second chunk, which claims chunkLength bytes.
std::string PngBeforeChunkData(uint32_t chunkLength);
// What follows that chunk's data and CRC: an iTXt chunk, the XMP naming AfterTheBigChunk-Regular, and IEND.
std::string PngAfterChunkData();
// A GIF of one pixel whose XMP extension (GifFont-Regular) is followed by a looping extension, as in animations.
std::string GifWithLoopingAfterXmp();

// An MP3 file whose ID3 tag (version 2.3 or 2.4) has a 6-byte extended header, then a PRIV frame holding the XMP
// (naming ProbeFont, without the xpacket wrapper) and a title frame.
std::string Mp3WithExtendedHeader(int majorVersion);

// Side files of the folder-based video formats, read by the toolkit's folder handlers beside the clip.
// A P2 card's clip metadata (CONTENTS/CLIP/<clip>.XML) for a clip named T, with the essence list and clip
// metadata given as XML.
std::string P2ClipMetadata(const std::string& essenceList, const std::string& clipMetadata);
// An XDCAM clip's NonRealTimeMeta (<clip>M01.XML) naming its material, urn:clip, and nothing the handlers import.
std::string NonRealTimeMetaOfClip();
// An empty NonRealTimeMeta root, without an XML declaration.
std::string NonRealTimeMetaHoldingNothing();
// An XDCAM disc's MEDIAPRO.XML listing count Material elements without attributes (11 bytes each).
std::string MediaProfileOfMaterials(int count);
// An XDCAM EX MEDIAPRO.XML whose one Material, a take of the clip urn:clip, lies at the uri given.
std::string MediaProfileOfTake(const std::string& uri);
// An HDV camcorder's index (.IDX) of one HD clip recorded at the time given (a year from 2000 on).
std::string HdvIndexOfOneClip(int year, int month, int day, int hour, int minute, int second);
