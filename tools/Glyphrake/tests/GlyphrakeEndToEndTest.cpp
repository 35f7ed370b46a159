// Glyphrake as callers see it: each row runs the real binary in a fresh folder and compares exit
// status, standard output, standard error and the report byte for byte. Every file present before the
// run must be unchanged afterwards (bytes and modification time).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <optional>

#include "FolderSetUp.hpp"
#include "ProgramRunner.hpp"
#include "HostileDocuments.hpp"
#include "Xmp.hpp"
#include "XmpFixtures.hpp"

namespace {

struct Case {
    std::string name;
    SetUp setUp;
    std::vector<std::string> arguments;
    int exitStatus;
    std::string out;
    std::string err;
    std::optional<std::string> report;   // expected bytes at reportPath; nullopt: nothing there
    std::string reportPath = "out.xml";
    RunOptions options = RunOptions();
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::string Head(const std::string& escapedInput)
{
    return "<document>\n\t<sourceDocument>" + escapedInput + "</sourceDocument>\n";
}

std::string Success(const std::string& output)
{
    return "\nXMP dumped to " + output + "\n";
}

const std::string kEnd = "</document>\n";

const std::string kUsage =
    "Glyphrake: lists the fonts a document's XMP metadata names.\n"
    "\n"
    "Usage:\n"
    "Glyphrake <inputDocumentPath> <outputFilePath>\n"
    "\n"
    "Input document will be scanned for font usage data.\n"
    "Output file will be in XML format, named exactly as specified; directory part of path must pre-exist.\n";

// One font of the standard Font type, as a document writes it.
const std::string kFontsBody =
    "<xmpTPg:Fonts><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
    "<stFnt:fontName>SampleSans-Bold</stFnt:fontName>"
    "<stFnt:fontFamily>Sample Sans</stFnt:fontFamily>"
    "<stFnt:fontFace>Bold</stFnt:fontFace>"
    "<stFnt:fontType>Open Type</stFnt:fontType>"
    "<stFnt:versionString>Version 1.002</stFnt:versionString>"
    "<stFnt:composite>False</stFnt:composite>"
    "<stFnt:fontFileName>SampleSans-Bold.otf</stFnt:fontFileName>"
    "</rdf:li></rdf:Bag></xmpTPg:Fonts>\n";

// A fonts list whose one name the memory-ceiling row fills in.
const std::string kHugeFontNamePacket =
    XmpPacket("<xmpTPg:Fonts><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><stFnt:fontName>NAME</stFnt:fontName>"
              "</rdf:li></rdf:Bag></xmpTPg:Fonts>");

// The metadata of a placed image, with a fonts list of its own.
const std::string kPantryWithFonts =
    "<xmpMM:Pantry xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"><rdf:Bag><rdf:li>"
    "<rdf:Description xmpMM:InstanceID=\"uuid:placed-1\"><xmpTPg:Fonts><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
    "<stFnt:fontName>PlacedImageFont</stFnt:fontName></rdf:li></rdf:Bag></xmpTPg:Fonts></rdf:Description>"
    "</rdf:li></rdf:Bag></xmpMM:Pantry>";

const std::string kFontsReport =
    "\t<Fonts>\n"
    "            <Bag>\n"
    "               <li parseType=\"Resource\">\n"
    "                  <fontName>SampleSans-Bold</fontName>\n"
    "                  <fontFamily>Sample Sans</fontFamily>\n"
    "                  <fontFace>Bold</fontFace>\n"
    "                  <fontType>Open Type</fontType>\n"
    "                  <versionString>Version 1.002</versionString>\n"
    "                  <composite>False</composite>\n"
    "                  <fontFileName>SampleSans-Bold.otf</fontFileName>\n"
    "               </li>\n"
    "            </Bag>\n"
    "         </Fonts>\n";

// One font-identification record with three of its nine fields, written with the document's own prefix.
const std::string kSlugBody =
    "<tt:slug><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
    "<tt:PostScriptName>SampleSans-Bold</tt:PostScriptName>"
    "<tt:Family>Sample Sans &amp; Co</tt:Family>"
    "<tt:Version>1.002</tt:Version>"
    "</rdf:li></rdf:Seq></tt:slug>\n";

std::string FontRecord(const std::map<std::string, std::string>& escapedValues)
{
    std::string lines = "\t\t<Font>\n";
    for (const char* name : {"PostScriptName", "Family", "Foundry", "FontKind", "TypeTrace_1.2_Checksum", "Version",
                             "OutlineFileSize", "KerningChecksum", "Checksum"}) {
        auto value = escapedValues.find(name);
        lines += std::string("\t\t\t<") + name + ">" + (value == escapedValues.end() ? "" : value->second) + "</" +
                 name + ">\n";
    }
    return lines + "\t\t</Font>\n";
}

const std::string kSlugReport =
    "\t<OrvellaTypeTrace>\n" +
    FontRecord({{"PostScriptName", "SampleSans-Bold"}, {"Family", "Sample Sans &amp; Co"}, {"Version", "1.002"}}) +
    "\t</OrvellaTypeTrace>\n";

const std::string kSlugConsole = "PostScriptName = SampleSans-Bold\nFamily = Sample Sans & Co\nVersion = 1.002\n\n";

SetUp Packet(const std::string& name, const std::string& body)
{
    return Write(name, "junk before the packet\n" + XmpPacket(body) + "\njunk after\n");
}

// An image the toolkit's own format-aware handler writes the packet into, and can read it back with.
SetUp Image(const std::string& name, const std::string& bytes, XMP_FileFormat format, const std::string& body)
{
    return [=](const std::string& folder) {
        const std::string path = folder + "/" + name;
        WriteFile(path, bytes);
        EmbedXmp(path, XmpPacket(body));
        SXMPFiles probe;
        ASSERT_TRUE(probe.OpenFile(path, kXMP_UnknownFile, kXMPFiles_OpenForRead | kXMPFiles_OpenUseSmartHandler));
        XMP_FileFormat opened = 0;
        probe.GetFileInfo(nullptr, nullptr, &opened);
        ASSERT_EQ(opened, format);
    };
}

// Gives the image's first APP1 segment (the XMP) a length of 1, which the JPEG handler rejects with
// an error; the packet's bytes stay in place for packet scanning.
SetUp BreakFirstApp1Length(const std::string& name)
{
    return [=](const std::string& folder) {
        std::string bytes = ReadFile(folder + "/" + name);
        const size_t app1 = bytes.find("\xFF\xE1");
        ASSERT_NE(app1, std::string::npos);
        bytes.replace(app1 + 2, 2, std::string("\x00\x01", 2));
        WriteFile(folder + "/" + name, bytes);
    };
}

const std::string kWorkedBody = kFontsBody + kSlugBody;

std::string Repeat(const std::string& text, int count)
{
    std::string repeated;
    for (int i = 0; i < count; ++i)
        repeated += text;
    return repeated;
}

// Nine levels of entities, each ten of the one below: a billion copies of "lol" if expanded.
std::string EntityExpansion()
{
    std::string doctype = "<!DOCTYPE x:xmpmeta [<!ENTITY lol0 \"lol\">";
    for (int level = 1; level <= 9; ++level)
        doctype += "<!ENTITY lol" + std::to_string(level) + " \"" +
                   Repeat("&lol" + std::to_string(level - 1) + ";", 10) + "\">";
    doctype += "]>\n";
    std::string packet = XmpPacket("<tt:slug><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><tt:Family>&lol9;</tt:Family>"
                                   "</rdf:li></rdf:Bag></tt:slug>");
    return packet.insert(packet.find("<x:xmpmeta"), doctype);
}

const std::string kEntityExpansionPacket = EntityExpansion();
const std::string kWorkedReport = kFontsReport + kSlugReport;
const std::string kWorkedConsole = kSlugConsole + Success("out.xml");

// The packet re-encoded as UTF-16 or UTF-32 (code points below U+10000 only, as all of ours are).
std::string Encode(const std::string& utf8, int width, bool bigEndian)
{
    std::string encoded;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : 2;
        uint32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1F : lead & 0x0F;
        for (int k = 1; k <= extra; ++k)
            code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += extra + 1;
        for (int b = 0; b < width; ++b) {
            const int shift = bigEndian ? 8 * (width - 1 - b) : 8 * b;
            encoded += static_cast<char>(code >> shift & 0xFF);
        }
    }
    return encoded;
}

// A document the fuzzer found, as the document fuzz target writes it: the first byte picked the
// extension, the rest is the file.
SetUp FromRegression(const std::string& finding, const std::string& name)
{
    return Write(name, ReadFile(std::string(REGRESSIONS_PATH) + "/" + finding).substr(1));
}

// A packet placed so that its offset'th byte is the first byte of the scanner's second 64 KiB read.
SetUp PacketAcrossReads(const std::string& name, const std::string& packet, size_t offset, char filler = 'x')
{
    return Write(name, std::string(65536 - offset, filler) + packet + "\n");
}

const std::string kWorkedPacket = XmpPacket(kWorkedBody);

// A packet whose rdf:Description carries the attributes given, and body.
std::string PacketWithAttributes(const std::string& attributes, const std::string& body)
{
    std::string packet = XmpPacket(body);
    packet.insert(packet.find(">", packet.find("<rdf:Description")), attributes);
    return packet;
}

std::string Repeat50000Elements()
{
    std::string elements;
    for (int i = 0; i < 50000; ++i)
        elements += "<tt:e" + std::to_string(i) + ">" + std::to_string(i) + "</tt:e" + std::to_string(i) + ">";
    return elements;
}
const size_t kTrailerAt = kWorkedPacket.rfind("<?xpacket end");

// The worked packet with an attribute added to its header (text starting with a space).
std::string PacketWithHeaderAttribute(const std::string& attribute)
{
    std::string packet = kWorkedPacket;
    return packet.insert(packet.find("?>"), attribute);
}

// The fonts block of the ASF fixtures' packet (HostileDocuments.hpp).
const std::string kProbeFontsReport = "\t<Fonts>\n            <Bag>\n               <li parseType=\"Resource\">\n"
                                      "                  <fontName>Probe</fontName>\n"
                                      "                  <fontType>Open Type</fontType>\n"
                                      "               </li>\n            </Bag>\n         </Fonts>\n";

// CPU bounds of rows, in seconds of the release build; each sits at least 10 times above the row's healthy
// cost, alone or with both cores busy, and well below what the fault cost (scripts/row-costs.sh measures the
// rows). The sanitizer build (unoptimised, AddressSanitizer and UndefinedBehaviorSanitizer) took up to 5.6
// times the release build's CPU time on these rows, and 0.15 s more to start: its bounds are 8 times as long.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerFactor = 8;
constexpr bool kBoundByTheRule = false;   // the capacity rule binds the release build only
#else
constexpr int kSanitizerFactor = 1;
constexpr bool kBoundByTheRule = true;
#endif

std::string CpuBound(int seconds)
{
    return "ulimit -t " + std::to_string(seconds * kSanitizerFactor);
}

RunOptions CpuLimited(int seconds)
{
    return Shell(CpuBound(seconds) + "; \"$@\"");
}

// A hostile document read under a CPU bound (1 s unless given), so that a hang or a quadratic walk fails its
// row instead of stalling the suite: it ends well with the report given.
Case LimitedRow(const std::string& name, const std::string& fileName, std::function<std::string()> bytes,
                const std::string& reportBody, int cpuSeconds = 1)
{
    return {name, WriteMade(fileName, bytes), {fileName, "out.xml"}, 0, Success("out.xml"), "",
            Head(fileName) + reportBody + kEnd, "out.xml", CpuLimited(cpuSeconds)};
}

// The same for a document holding the worked packet behind the hostile structure: its fonts are reported.
Case LimitedWorkedRow(const std::string& name, const std::string& fileName, std::function<std::string()> bytes)
{
    return {name, WriteMade(fileName, bytes), {fileName, "out.xml"}, 0, kWorkedConsole, "",
            Head(fileName) + kWorkedReport + kEnd, "out.xml", CpuLimited(1)};
}

// An ASF file that once hung the toolkit's reader or cost it seconds to minutes (the 1 GiB case took 4 s
// before). The walks over 1 MB of objects take 0.14 s of the release build's CPU, 0.2 s on a busy machine:
// 4 s for those.
Case AsfRow(const std::string& name, std::function<std::string()> bytes, const std::string& reportBody,
            int cpuSeconds = 1)
{
    return LimitedRow(name, "doc.wmv", bytes, reportBody, cpuSeconds);
}

// For a file that made the toolkit reserve gigabytes it never touched: a bound on the address space,
// or under AddressSanitizer (which reserves terabytes of it) on the size of one allocation.
RunOptions AllocationLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    return Shell("export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=400\"; \"$@\"");
#else
    return Shell("ulimit -v 400000; \"$@\"");
#endif
}


// The fonts block for a packet naming one font by its name only.
std::string OneFontReport(const std::string& fontName)
{
    return "\t<Fonts>\n            <Bag>\n               <li parseType=\"Resource\">\n"
           "                  <fontName>" + fontName + "</fontName>\n"
           "               </li>\n            </Bag>\n         </Fonts>\n";
}

// A document of head, zeros bytes of 0 and tail: gigabytes that take little room on disk. Every row reads the
// folder's files whole before and after the run, so the file is not made by the set-up: the row's shell makes it
// from the two files the set-up writes, and removes it when the program ends. Read under a CPU bound (1 s unless
// given), it ends well with the report given.
Case SparseRow(const std::string& name, const std::string& fileName, std::function<std::string()> head,
               uint64_t zeros, const std::string& tail, const std::string& reportBody, int cpuSeconds = 1)
{
    return {name, Both(Files({{"parts/tail", tail}}), WriteMade("parts/head", head)), {fileName, "out.xml"}, 0,
            Success("out.xml"), "", Head(fileName) + reportBody + kEnd, "out.xml",
            Shell("trap 'rm -f " + fileName + "' EXIT; cp parts/head " + fileName + " && truncate -s +" +
                  std::to_string(zeros) + " " + fileName + " && cat parts/tail >> " + fileName + " && " +
                  CpuBound(cpuSeconds) + " && \"$@\"")};
}

// Folder layouts of the video formats the toolkit reads by their folder handlers, each with a sidecar packet
// beside its clip. Side files the handlers only look for may be empty: they choose by names alone.
const std::string kFontsPacket = XmpPacket(kFontsBody);

// The path inside root; an empty root is the row's own folder.
std::string under(const std::string& root, const std::string& path)
{
    return root.empty() ? path : root + "/" + path;
}

// A P2 card in root: the clip 0001AB's metadata and sidecar in CONTENTS/CLIP.
SetUp P2Card(const std::string& root, const std::string& clipXml, const std::string& sidecar)
{
    return Files({{under(root, "CONTENTS/CLIP/0001AB.XML"), clipXml},
                  {under(root, "CONTENTS/CLIP/0001AB.XMP"), sidecar}});
}

// An XDCAM disc in Media/Disc: the clip Clip/C0001.MXF, its NonRealTimeMeta and, as INDEX.XML is there, its
// sidecar Clip/C0001M01.XMP. The disc's folder is the clip's grandparent: Media keeps a root in the path.
SetUp XdcamFamDisc(const std::string& nonRealTimeMeta, const std::string& mediaPro, const std::string& sidecar)
{
    return Files({{"Media/Disc/DISCMETA.XML", ""}, {"Media/Disc/MEDIAPRO.XML", mediaPro},
                  {"Media/Disc/INDEX.XML", ""}, {"Media/Disc/Clip/C0001.MXF", ""},
                  {"Media/Disc/Clip/C0001M01.XML", nonRealTimeMeta}, {"Media/Disc/Clip/C0001M01.XMP", sidecar}});
}

// An XDCAM disc of the PROAV kind in Disc: the clip folder PROAV/CLPR/C0001 holds the NonRealTimeMeta
// C0001M01.XML and its sidecar.
SetUp XdcamSamDisc(const std::string& nonRealTimeMeta, const std::string& sidecar)
{
    return Files({{"Disc/PROAV/INDEX.XML", ""}, {"Disc/PROAV/DISCMETA.XML", ""}, {"Disc/PROAV/DISCINFO.XML", ""},
                  {"Disc/PROAV/CLPR/C0001/C0001M01.XML", nonRealTimeMeta},
                  {"Disc/PROAV/CLPR/C0001/C0001M01.XMP", sidecar}});
}

// An XDCAM EX card in Disc: BPAV holds MEDIAPRO.XML, an empty take folder TAKR and the clip folder
// CLPR/C0001 (C0001.MP4, C0001.SMI, the sidecar C0001M01.XMP and, when given, the NonRealTimeMeta).
SetUp XdcamExDisc(const std::optional<std::string>& nonRealTimeMeta, const std::string& mediaPro,
                  const std::string& sidecar)
{
    std::vector<std::pair<std::string, std::string>> files = {
        {"Disc/BPAV/MEDIAPRO.XML", mediaPro}, {"Disc/BPAV/CLPR/C0001/C0001.MP4", ""},
        {"Disc/BPAV/CLPR/C0001/C0001.SMI", ""}, {"Disc/BPAV/CLPR/C0001/C0001M01.XMP", sidecar}};
    if (nonRealTimeMeta)
        files.push_back({"Disc/BPAV/CLPR/C0001/C0001M01.XML", *nonRealTimeMeta});
    return Both(Files(files), Folder("Disc/BPAV/TAKR"));
}

// A 25-character clip name, as HDV camcorders write: only such a clip is looked up in the index.
const std::string kHdvClip = "00_0001_2007-08-06_165555";

// An HDV movie in root: an empty clip VIDEO/HVR/<clip>.M2T, its sidecar <clip>.XMP and, when given,
// its index <clip>.IDX.
SetUp HdvMovie(const std::string& root, const std::string& clip, const std::optional<std::string>& index,
               const std::string& sidecar)
{
    const std::string stem = under(root, "VIDEO/HVR/" + clip);
    std::vector<std::pair<std::string, std::string>> files = {{stem + ".M2T", ""}, {stem + ".XMP", sidecar}};
    if (index)
        files.push_back({stem + ".IDX", *index});
    return Files(files);
}

// A clip in a folder layout whose sidecar (kFontsPacket) the run reads: it ends well, listing the font.
Case SidecarRow(const std::string& name, SetUp setUp, const std::string& path, RunOptions options = RunOptions())
{
    return {name, setUp, {path, "out.xml"}, 0, Success("out.xml"), "", Head(path) + kFontsReport + kEnd, "out.xml",
            options};
}

std::vector<Case> Cases()
{
    std::vector<Case> cases = {
        // Command line, checked before anything is opened.
        {"NoArguments", Nothing(), {}, 0, kUsage, "", std::nullopt},
        {"OneArgument", Packet("doc.txt", kWorkedBody), {"doc.txt"}, 0, kUsage, "", std::nullopt},
        {"ThreeArguments", Packet("doc.txt", kWorkedBody), {"doc.txt", "out.xml", "more.xml"}, 0, kUsage, "",
         std::nullopt},
        {"SamePathString", Nothing(), {"out.xml", "out.xml"}, 248, "",
         "ERROR: Won't process document. outputFile is the inputFile\n", std::nullopt},
        {"OutputPathOfFourBytes", Packet("doc.txt", kWorkedBody), {"doc.txt", "a.xm"}, 248, "",
         "ERROR: outputFile is to short: a.xm\n", std::nullopt, "a.xm"},
        {"OutputPathOfFiveBytesPasses", Packet("doc.txt", kWorkedBody), {"doc.txt", "a.xml"}, 0,
         kSlugConsole + Success("a.xml"), "", Head("doc.txt") + kWorkedReport + kEnd, "a.xml"},

        // Opening the document.
        {"MissingInput", Nothing(), {"missing.txt", "out.xml"}, 250, "",
         "ERROR: Could not open input file: missing.txt\n", std::nullopt},
        {"MissingInputBeatsExistingOutput", Write("out.xml", "keep"), {"missing.txt", "out.xml"}, 250, "",
         "ERROR: Could not open input file: missing.txt\n", "keep"},
        {"InputIsFolder", Folder("docs"), {"docs", "out.xml"}, 250, "", "ERROR: Could not open input file: docs\n",
         std::nullopt},
        {"EmptyInputPath", Nothing(), {"", "out.xml"}, 250, "", "ERROR: Could not open input file: \n",
         std::nullopt},
        {"ExtensionRefusedByToolkit", Packet("photo.nef", kWorkedBody), {"photo.nef", "out.xml"}, 250, "",
         "ERROR: Could not open input file: photo.nef\n", std::nullopt},
        {"UnreadableInput", Both(Packet("doc.txt", kWorkedBody), Mode("doc.txt", 0)), {"doc.txt", "out.xml"}, 249,
         "", "ERROR: Host_IO::Open, file permission error\n", std::nullopt, "out.xml", AsNobody()},

        // The output path.
        {"OutputExists", Both(Packet("doc.txt", kWorkedBody), Write("out.xml", "keep")), {"doc.txt", "out.xml"}, 247,
         "", "ERROR: output file already exists.\n", "keep"},
        {"OutputIsFolder", Both(Packet("doc.txt", kWorkedBody), Folder("out.xml")), {"doc.txt", "out.xml"}, 247, "",
         "ERROR: output file already exists.\n", std::nullopt, "out.xml/out.xml"},
        {"OutputNamesInputBySecondSpelling", Packet("doc.txt", kWorkedBody), {"doc.txt", "./doc.txt"}, 247, "",
         "ERROR: output file already exists.\n", std::nullopt, "doc.txt.xml"},
        {"LiveLinkAtOutput", Both(Packet("doc.txt", kWorkedBody), Both(Write("t.xml", "keep"), Link("t.xml", "out.xml"))),
         {"doc.txt", "out.xml"}, 247, "", "ERROR: output file already exists.\n", "keep"},
        {"OutputFolderMissing", Packet("doc.txt", kWorkedBody), {"doc.txt", "nowhere/out.xml"}, 251, "",
         "ERROR: Could not open output file: nowhere/out.xml\n", std::nullopt, "nowhere/out.xml"},
        {"DanglingLinkAtOutput", Both(Packet("doc.txt", kWorkedBody), Link("target.xml", "out.xml")),
         {"doc.txt", "out.xml"}, 251, "", "ERROR: Could not open output file: out.xml\n", std::nullopt,
         "target.xml"},
        {"OutputFolderReadOnly", Both(Packet("doc.txt", kWorkedBody), Folder("ro", 0555)), {"doc.txt", "ro/out.xml"},
         251, "", "ERROR: Could not open output file: ro/out.xml\n", std::nullopt, "ro/out.xml", AsNobody()},
        // A write that fails part-way is reported, never a success line; what was written stays.
        {"ReportWriteFails", Packet("doc.txt", kWorkedBody), {"doc.txt", "out.xml"}, 251, kSlugConsole,
         "ERROR: Could not write output file: out.xml\n", (Head("doc.txt") + kWorkedReport + kEnd).substr(0, 100),
         "out.xml", FileSizeLimit(100)},
        // Disk full on the report's third write, its fonts block (the fault shim; see
        // tests/support/FaultShim.c). Only that write fails: the stream keeps its bytes and writes them
        // when the report is closed, so the report ends after that block.
        {"ReportDiskFull", Packet("doc.txt", kWorkedBody), {"doc.txt", "out.xml"}, 251, kSlugConsole,
         "ERROR: Could not write output file: out.xml\n", Head("doc.txt") + kFontsReport, "out.xml",
         FailingCall("write", 3, "ENOSPC")},
        // A close that reports a lost write (as network file systems do): the report is whole, the run failed.
        {"ReportCloseFails", Packet("doc.txt", kWorkedBody), {"doc.txt", "out.xml"}, 251, kSlugConsole,
         "ERROR: Could not write output file: out.xml\n", Head("doc.txt") + kWorkedReport + kEnd, "out.xml",
         FailingCall("fclose", 1, "EIO")},
        // The toolkit's start-up throws when it cannot create its locks (the first two are created before
        // main, the third by the toolkit's initialization): the run ends with its status, not an abort.
        {"ToolkitStartUpFails", Packet("doc.txt", kWorkedBody), {"doc.txt", "out.xml"}, 255, "",
         "ERROR: Could not initialize toolkit!\n", std::nullopt, "out.xml",
         FailingCall("pthread_mutex_init", 3, "EIO")},

        // Started with console descriptors closed, as supervisors and scripts do: the report never takes
        // their numbers, so console lines and error lines never land in it.
        {"StandardOutputClosed", Image("doc.jpg", MinimalJpeg(), kXMP_JPEGFile, kWorkedBody), {"doc.jpg", "out.xml"}, 0,
         "", "", Head("doc.jpg") + kWorkedReport + kEnd, "out.xml", Shell("\"$@\" >&-")},
        {"StandardErrorClosed", Image("doc.jpg", MinimalJpeg(), kXMP_JPEGFile, kFontsBody + "<tt:slug>oops</tt:slug>"),
         {"doc.jpg", "out.xml"}, 249, "", "", Head("doc.jpg") + kFontsReport, "out.xml", Shell("\"$@\" 2>&-")},
        {"AllConsoleClosed", Packet("doc.txt", kWorkedBody), {"doc.txt", "out.xml"}, 0, "", "",
         Head("doc.txt") + kWorkedReport + kEnd, "out.xml", Shell("\"$@\" <&- >&- 2>&-")},
        // A limit set by the shell, the signal at its default action: the failed write is reported.
        {"FileSizeLimitFromTheShell",
         Packet("doc.txt", "<tt:slug><rdf:Seq>" + Repeat("<rdf:li><rdf:Description><tt:Family>F</tt:Family>"
                                                         "</rdf:Description></rdf:li>", 8) + "</rdf:Seq></tt:slug>"),
         {"doc.txt", "out.xml"}, 251, Repeat("Family = F\n\n", 8), "ERROR: Could not write output file: out.xml\n",
         (Head("doc.txt") + "\t<OrvellaTypeTrace>\n" + Repeat(FontRecord({{"Family", "F"}}), 8)).substr(0, 1024),
         "out.xml", Shell("ulimit -f 1; \"$@\"")},

        // Both worked examples, read by packet scanning and by format-aware handlers.
        {"PdfByPacketScanning", Write("doc.pdf", "%PDF-1.4\n" + XmpPacket(kWorkedBody) + "\n%%EOF\n"),
         {"doc.pdf", "out.xml"}, 0, kWorkedConsole, "", Head("doc.pdf") + kWorkedReport + kEnd},
        {"UnknownExtensionByPacketScanning", Packet("doc.dat", kWorkedBody), {"doc.dat", "out.xml"}, 0,
         kWorkedConsole, "", Head("doc.dat") + kWorkedReport + kEnd},
        {"Jpeg", Image("doc.jpg", MinimalJpeg(), kXMP_JPEGFile, kWorkedBody), {"doc.jpg", "out.xml"}, 0,
         kWorkedConsole, "", Head("doc.jpg") + kWorkedReport + kEnd},
        {"Png", Image("doc.png", MinimalPng(), kXMP_PNGFile, kWorkedBody), {"doc.png", "out.xml"}, 0, kWorkedConsole,
         "", Head("doc.png") + kWorkedReport + kEnd},
        {"Tiff", Image("doc.tif", MinimalTiff(), kXMP_TIFFFile, kWorkedBody), {"doc.tif", "out.xml"}, 0,
         kWorkedConsole, "", Head("doc.tif") + kWorkedReport + kEnd},

        // Packet scanning reads 64 KiB at a time; a packet is found whatever falls on a boundary, in any
        // of the encodings XMP allows, behind any number of other '<'.
        {"ScannedPacketStraddlingTwoReads", PacketAcrossReads("doc.dat", kWorkedPacket, 300), {"doc.dat", "out.xml"}, 0,
         kWorkedConsole, "", Head("doc.dat") + kWorkedReport + kEnd},
        {"ScannedHeaderLessThanLastByteOfARead", PacketAcrossReads("doc.dat", kWorkedPacket, 1), {"doc.dat", "out.xml"},
         0, kWorkedConsole, "", Head("doc.dat") + kWorkedReport + kEnd},
        {"ScannedHeaderStartingARead", PacketAcrossReads("doc.dat", kWorkedPacket, 0), {"doc.dat", "out.xml"}, 0,
         kWorkedConsole, "", Head("doc.dat") + kWorkedReport + kEnd},
        {"ScannedTrailerSplitAcrossReads", PacketAcrossReads("doc.dat", kWorkedPacket, kTrailerAt + 5),
         {"doc.dat", "out.xml"}, 0, kWorkedConsole, "", Head("doc.dat") + kWorkedReport + kEnd},
        {"ScannedTrailerLessThanLastByteOfARead", PacketAcrossReads("doc.dat", kWorkedPacket, kTrailerAt + 1),
         {"doc.dat", "out.xml"}, 0, kWorkedConsole, "", Head("doc.dat") + kWorkedReport + kEnd},
        {"ScannedAfterALessThanInEveryByte", PacketAcrossReads("doc.dat", kWorkedPacket, 200, '<'),
         {"doc.dat", "out.xml"}, 0, kWorkedConsole, "", Head("doc.dat") + kWorkedReport + kEnd},
        {"ScannedUtf16BigEndian", Write("doc.dat", "junk " + Encode(kWorkedPacket, 2, true) + " junk"),
         {"doc.dat", "out.xml"}, 0, kWorkedConsole, "", Head("doc.dat") + kWorkedReport + kEnd},
        {"ScannedUtf16LittleEndian", Write("doc.dat", "junk " + Encode(kWorkedPacket, 2, false) + " junk"),
         {"doc.dat", "out.xml"}, 0, kWorkedConsole, "", Head("doc.dat") + kWorkedReport + kEnd},
        {"ScannedUtf16AcrossReads", PacketAcrossReads("doc.dat", Encode(kWorkedPacket, 2, true), 2 * kTrailerAt + 3),
         {"doc.dat", "out.xml"}, 0, kWorkedConsole, "", Head("doc.dat") + kWorkedReport + kEnd},
        // The toolkit reads no UTF-32 packet, found by scanning or not: the document has no metadata.
        {"ScannedUtf32BigEndian", Write("doc.dat", "junk " + Encode(kWorkedPacket, 4, true) + " junk"),
         {"doc.dat", "out.xml"}, 0, Success("out.xml"), "", Head("doc.dat") + kEnd},
        {"ScannedUtf32LittleEndian", Write("doc.dat", "junk " + Encode(kWorkedPacket, 4, false) + " junk"),
         {"doc.dat", "out.xml"}, 0, Success("out.xml"), "", Head("doc.dat") + kEnd},
        // A header that failed after its encoding or bytes attribute, then a packet with the same attribute:
        // the scanner kept the failed header's attribute and aborted on the second (SIGABRT, found by
        // fuzzing; toolkit patch 0055).
        {"ScannedAfterAHeaderThatFailed",
         Write("doc.dat", "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d' encoding='UTF-8'x\n" +
                              PacketWithHeaderAttribute(" encoding='UTF-8'")),
         {"doc.dat", "out.xml"}, 0, kWorkedConsole, "", Head("doc.dat") + kWorkedReport + kEnd},
        {"ScannedAfterAHeaderThatFailedWithBytes",
         Write("doc.dat", "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d' bytes='1'x\n" +
                              PacketWithHeaderAttribute(" bytes=''")),
         {"doc.dat", "out.xml"}, 0, kWorkedConsole, "", Head("doc.dat") + kWorkedReport + kEnd},
        // Of two packets the toolkit takes the first.
        {"ScannedTwoPackets", Write("doc.dat", XmpPacket(kSlugBody) + "\n%%\n" + kWorkedPacket), {"doc.dat", "out.xml"},
         0, kWorkedConsole, "", Head("doc.dat") + kSlugReport + kEnd},
        // A header whose trailer never comes is no packet.
        {"ScannedHeaderWithoutTrailer", Write("doc.dat", "junk " + kWorkedPacket.substr(0, kTrailerAt)),
         {"doc.dat", "out.xml"}, 0, Success("out.xml"), "", Head("doc.dat") + kEnd},

        // The handler's error is discarded unseen; packet scanning reads the document instead.
        {"DamagedJpegFallsBackToScanning",
         Both(Image("doc.jpg", MinimalJpeg(), kXMP_JPEGFile, kWorkedBody), BreakFirstApp1Length("doc.jpg")),
         {"doc.jpg", "out.xml"}, 0, kWorkedConsole, "", Head("doc.jpg") + kWorkedReport + kEnd},

        // Hostile documents the toolkit's handlers once trusted: each now reads as the sound form says.
        {"Flv", Write("doc.flv", Flv(kWorkedPacket, static_cast<uint16_t>(kWorkedPacket.size()))),
         {"doc.flv", "out.xml"}, 0, kWorkedConsole, "", Head("doc.flv") + kWorkedReport + kEnd},
        // The string claims more bytes than the tag holds: the handler finds no XMP.
        {"FlvLiveXmlLongerThanItsTag", Write("doc.flv", Flv(kWorkedPacket, 65535)), {"doc.flv", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.flv") + kEnd},
        // The tag's size is smaller than its own name.
        {"FlvTagSmallerThanItsName", Write("doc.flv", Flv(kWorkedPacket, static_cast<uint16_t>(kWorkedPacket.size()), 5)),
         {"doc.flv", "out.xml"}, 0, Success("out.xml"), "", Head("doc.flv") + kEnd},
        // Found by an audit of the FLV, SVG, SWF and UCF handlers (toolkit patches 0028-0034); each comment says
        // what the file did before. Leaks and reads past a buffer show in the sanitizer build only.
        // Stack overflow (exit 139): the value's length was measured by one call per nested object.
        LimitedRow("FlvObjectsNestedThreeHundredThousandDeep", "doc.flv",
                   [] { return FlvWithNestedObjects(300000); }, ""),
        // Hang (about 2^40 calls): after a value of unknown length each array measured all later ones again.
        LimitedRow("FlvChainedArraysMeasuredAgain", "doc.flv", [] { return FlvWithChainedArrays(40); }, ""),
        // 1 GB and 4-9 s for the audit's 1 GiB of spaces: the whole stream was expanded, and a packet before
        // the spaces was read. An .svgz expanding past 16 MiB is refused now; up to that it reads as before.
        LimitedRow("SvgzExpandingPastSixteenMiB", "doc.svgz", [] { return SvgzOfSpaces(kWorkedPacket, 64); }, "", 4),
        {"SvgzExpandingToFifteenMiB", WriteMade("doc.svgz", [] { return SvgzOfSpaces(kWorkedPacket, 15); }),
         {"doc.svgz", "out.xml"}, 0, kWorkedConsole, "", Head("doc.svgz") + kWorkedReport + kEnd},
        // 4 GiB reserved: the expanded size was read from the 4 bytes after the gzip member; under a bound on
        // memory the reservation failed and the packet was lost.
        {"SvgzClaimingFourGiB", Write("doc.svgz", SvgzClaimingFourGiB(kWorkedPacket)), {"doc.svgz", "out.xml"}, 0,
         kWorkedConsole, "", Head("doc.svgz") + kWorkedReport + kEnd, "out.xml", AllocationLimit()},
        // 584 and 617 MB, 2.5 s, for 16 MB of desc elements: a node was kept for each of 2.4 million. The parse
        // stops at 100,000 now, as a parse error, and packet scanning cannot see the packet after them: no font.
        // Before, the parse went on and read it.
        LimitedRow("SvgOfManyElements", "doc.svg", [] { return SvgOfManyDescriptions(200000); }, "", 4),
        LimitedRow("SvgzOfManyElements", "doc.svgz", [] { return SvgzOfManyDescriptions(200000); }, "", 4),
        // Quadratic time (38 and 42 s): each new namespace for a prefix tried every prefix given before it,
        // in the SVG handler and in the XMP parser alike.
        LimitedRow("SvgNamespaceDeclarations", "doc.svg", [] { return SvgWithNamespaceDeclarations(20000); }, "", 2),
        LimitedRow("PacketNamespaceDeclarations", "doc.bin", [] { return PacketWithNamespaceDeclarations(20000); }, "",
                   2),
        // Quadratic time (10,000 namespaces 3.2 s, 40,000 23 s, these 80,000 about 90 s): the core found a
        // namespace's properties by a search over all the namespaces read before it, in the parser and again when
        // the packet was handed out (toolkit patch 0057); the serializer searched a string of the prefixes declared
        // so far (0058, which alone cost 6 s for 40,000). 80,000 take 1.3 s now, 2.7 s on a busy machine.
        LimitedRow("PacketOfManyNamespaces", "doc.xmp", [] { return PacketOfNamespaces(80000); }, kProbeFontsReport,
                   30),
        // Quadratic time (8,000 attributes 0.9 s, these 32,000 about 15 s): the parser's UTF-8 cleanup handed expat
        // the text between two control characters one piece at a time, and expat scanned the unfinished start tag
        // again from its start for each piece (toolkit patch 0059).
        LimitedRow("AttributesHoldingControlCharacters", "doc.xmp", [] { return PacketOfAttributesWithControls(32000); },
                   kProbeFontsReport),
        // Leaks: a failed inflate threw without ending it, in the format check and in the expansion.
        LimitedRow("SvgzRootPastTheFirstKiB", "doc.svgz", SvgzWithRootPastTheFirstKiB, ""),
        LimitedRow("SvgzCorruptAfterTheRoot", "doc.svgz", SvgzCorruptAfterTheRoot, ""),
        // A package as zip tools write it: the handler reads the deflated packet, which packet scanning cannot.
        {"UcfPackage", Write("doc.idml", UcfPackage(kWorkedPacket)), {"doc.idml", "out.xml"}, 0, kWorkedConsole, "",
         Head("doc.idml") + kWorkedReport + kEnd},
        // Packet lost: the extra-field check was the wrong way round, and refused a field another one followed.
        {"UcfTwoExtraFields", Write("doc.idml", UcfWithTwoExtraFields(kWorkedPacket)), {"doc.idml", "out.xml"}, 0,
         kWorkedConsole, "", Head("doc.idml") + kWorkedReport + kEnd},
        // Read past a buffer: three 64-bit Zip64 values were read from a 1-byte field.
        LimitedRow("UcfShortZip64Field", "doc.idml", UcfWithShortZip64Field, ""),
        // 4.2 GB and 12-33 s: the packet was filled to its claimed size before it was read.
        LimitedRow("UcfPacketClaimingFourGiB", "doc.idml", [] { return UcfDeclaringPacketSizes(0, 0xFFFFFFFF); }, ""),
        // 1 GB and 5-14 s for the audit's 1 GiB of spaces, declared with their true size. A packet over 16 MiB
        // is refused now; up to that it reads as before.
        LimitedRow("UcfPacketPastSixteenMiB", "doc.idml", [] { return UcfOfSpaces(kWorkedPacket, 64); }, ""),
        {"UcfPacketOfFifteenMiB",
         WriteMade("doc.idml", [] { return UcfOfSpaces(kWorkedPacket, 15); }),
         {"doc.idml", "out.xml"}, 0, kWorkedConsole, "", Head("doc.idml") + kWorkedReport + kEnd},
        // Leaks: the inflate's state, when the data (64 KiB) ran past the end of the file, or expanded past its
        // declared size (100 bytes).
        LimitedRow("UcfDataPastTheEnd", "doc.idml", [] { return UcfDeclaringPacketSizes(0x10000, 0); }, ""),
        LimitedRow("UcfExpandingPastItsSize", "doc.idml", [] { return UcfDeclaringPacketSizes(0, 100); }, ""),
        // Leak: the mimetype's buffer, sized from its header (1000 bytes in a file of 501), when the read failed.
        LimitedRow("UcfMimetypePastTheEnd", "doc.idml", [] { return UcfMimetypePastTheEnd(1000); }, ""),

        // Found by fuzzing: an object of size 0 made the ASF reader read it again forever.
        {"AsfObjectOfSizeZero", Write("doc.wma", AsfWithEmptyObject()), {"doc.wma", "out.xml"}, 0, Success("out.xml"), "",
         Head("doc.wma") + kEnd},
        // Found by fuzzing: an object inside the header claimed 2 GiB, which was allocated and filled.
        {"AsfObjectLargerThanTheFile", Write("doc.wma", AsfWithHugeFileProperties()), {"doc.wma", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.wma") + kEnd},
        // The size upstream's 2.6.6 refuses on its own (2 GiB or more); 2.6.3 allocated and filled 4 GiB.
        {"AsfObjectOfFourGiB", Write("doc.wma", AsfWithHugeFileProperties(0xFFFFFFF0)), {"doc.wma", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.wma") + kEnd},
        // Found by an audit of the ASF reader (toolkit patches 0016-0020); each comment says what the file did before.
        // Hang: the Header Extension's walk read an object of size 0 again for ever.
        AsfRow("AsfExtensionObjectOfSizeZero", AsfExtensionObjectOfSizeZero, kProbeFontsReport),
        // Hang: objects of 24 and 2^64 - 24 bytes took the Header Extension's walk back to its first object.
        AsfRow("AsfExtensionObjectsWrappingBack", AsfExtensionObjectsWrappingBack, kProbeFontsReport),
        // Quadratic time (over a minute for this 1 MB): each extension shorter than its header walked the rest.
        AsfRow("AsfExtensionsShorterThanTheirHeader", [] { return AsfExtensionsShorterThanTheirHeader(); },
               kProbeFontsReport, 4),
        // Read past a buffer: a 4-byte length read at the last byte of the branding object (sanitizer build).
        AsfRow("AsfBrandingLengthAtItsEnd", AsfBrandingLengthAtItsEnd, kProbeFontsReport),
        // Uninitialised date: with no File Properties, 8 bytes of an empty creation date were read (valgrind).
        AsfRow("AsfWithoutFileProperties", AsfHeaderHoldingNothing, ""),
        // Quadratic time (30 to 44 s for this 1 MB): the digest, over a 500 KB URL, was redone per header object.
        AsfRow("AsfManyHeaderObjects", [] { return AsfWithManyHeaderObjects(); }, "", 4),
        // Hang, memory growing: an object of 2^64 - 30 bytes took the top-level walk back to the header.
        AsfRow("AsfObjectWrappingBack", AsfObjectWrappingBack, ""),
        // 2 GB and 10 s: an XMP object claiming 1 GiB was read as that many spaces, then parsed.
        AsfRow("AsfXmpOfOneGiB", [] { return AsfXmpLargerThanTheFile(1u << 30); }, ""),
        // 2 GiB + 8, negative in 32 bits: the handler threw and packet scanning read the file; now the handler does.
        AsfRow("AsfXmpOfTwoGiB", [] { return AsfXmpLargerThanTheFile((1ull << 31) + 8); }, ""),

        // Fixed in the toolkit's 2.6.4 to 2.6.6 releases; 2.6.3 mishandled each one (`exempi -x` under valgrind).
        // Two gzip members, as concatenating two files makes: 2.6.3's SVG format check looped for ever
        // at the end of the first; the handler reads the first member now.
        {"SvgzOfTwoMembers", Write("doc.svg", SvgzOfTwoMembers(kWorkedPacket)), {"doc.svg", "out.xml"}, 0,
         kWorkedConsole, "", Head("doc.svg") + kWorkedReport + kEnd},
        // An OECF table of 16384 x 32768 values: 8 bytes each is 2^32, which 2.6.3 took for 0 and read the
        // values past the tag's data, even when reading only the XMP. 2.6.6 refuses the table.
        {"TiffOecfTableOfFourGiB",
         Write("doc.tif", TiffWithExifTable(0x8828, kWorkedPacket, ExifTable(16384, 32768, std::string(16384, '\0')))),
         {"doc.tif", "out.xml"}, 0, kWorkedConsole, "", Head("doc.tif") + kWorkedReport + kEnd},
        // Values at offsets the file chooses were loaded through misaligned pointers (real camera files).
        {"TiffOecfTableAtAnOddOffset",
         Write("doc.tif", TiffWithExifTable(0x8828, kWorkedPacket,
                                            ExifTable(1, 1, std::string("a\0", 2) + std::string(8, '\1')), true)),
         {"doc.tif", "out.xml"}, 0, kWorkedConsole, "", Head("doc.tif") + kWorkedReport + kEnd},
        {"Mp3WithUtf16Title", Write("doc.mp3", Mp3WithUtf16Title("Title")), {"doc.mp3", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.mp3") + kEnd},
        // Found by fuzzing: a CFA pattern of 59286 by 59167 overflowed int in the size check.
        {"TiffCfaTableOfFourGiB",
         Write("doc.tif", TiffWithExifTable(0xA302, kWorkedPacket, ExifTable(59286, 59167, "x"))),
         {"doc.tif", "out.xml"}, 0, kWorkedConsole, "", Head("doc.tif") + kWorkedReport + kEnd},
        // Each value of an Exif table or array tag was made an XMP array item, about 340 bytes and 2 us each:
        // a 2 MiB CFA pattern took 4 s and reached the 1 GiB ceiling (status 249). Tags of more than 1024 values
        // are skipped now (toolkit patch 0060): a few milliseconds.
        LimitedWorkedRow("TiffCfaPatternOfTwoMiB", "doc.tif",
                         [] {
                             return TiffWithExifTable(0xA302, kWorkedPacket,
                                                      ExifTable(2048, 1024, std::string(2 << 20, '\1')));
                         }),
        // 65,535 names of 2 bytes and 20 rows of values, 10.6 MiB: 1.4 million items, 3.5 s and 480 MiB.
        LimitedWorkedRow("TiffOecfTableOfManyNames", "doc.tif",
                         [] {
                             std::string names;
                             for (int i = 0; i < 65535; ++i)
                                 names += std::string("a\0", 2);
                             return TiffWithExifTable(0x8828, kWorkedPacket,
                                                      ExifTable(65535, 20, names + std::string(8 * 65535 * 20, '\0')));
                         }),
        // 2 million empty UTF-16 setting names, 4 MiB: 4.5 s.
        LimitedWorkedRow("TiffDeviceSettingsOfFourMiB", "doc.tif",
                         [] {
                             return TiffWithExifTable(0xA40B, kWorkedPacket, ExifTable(1, 1, std::string(4 << 20, '\0')));
                         }),
        // A subject area, a SHORT array of any count, of 2 million values: 4.5 s.
        LimitedWorkedRow("TiffSubjectAreaOfFourMiB", "doc.tif",
                         [] { return TiffWithExifTable(0x9214, kWorkedPacket, std::string(4 << 20, '\1'), false, true); }),
        // Found by fuzzing: a GPS date stamp shorter than a date was read past its data.
        {"TiffGpsDateStampOfSixBytes", Write("doc.tif", TiffWithGpsTimeStamp(kWorkedPacket, std::string("2024:\0", 6))),
         {"doc.tif", "out.xml"}, 0, kWorkedConsole, "", Head("doc.tif") + kWorkedReport + kEnd},
        {"TiffGpsDateStamp", Write("doc.tif", TiffWithGpsTimeStamp(kWorkedPacket, std::string("2024:05:06\0", 11))),
         {"doc.tif", "out.xml"}, 0, kWorkedConsole, "", Head("doc.tif") + kWorkedReport + kEnd},
        // Found by fuzzing: an hour of 4,127,200,000, or one with a zero denominator, was converted to an int
        // (undefined; toolkit patch 0054).
        {"TiffGpsTimeStampPastAnInt",
         Write("doc.tif", TiffWithGpsTimeStamp(kWorkedPacket, std::string("2024:05:06\0", 11), 4127200000u)),
         {"doc.tif", "out.xml"}, 0, kWorkedConsole, "", Head("doc.tif") + kWorkedReport + kEnd},
        {"TiffGpsTimeStampOverZero",
         Write("doc.tif", TiffWithGpsTimeStamp(kWorkedPacket, std::string("2024:05:06\0", 11), 1, 0)),
         {"doc.tif", "out.xml"}, 0, kWorkedConsole, "", Head("doc.tif") + kWorkedReport + kEnd},
        // Folder layouts, read by the toolkit's folder handlers: each row's clip has its sidecar beside it. Each
        // comment says what the layout did before.
        // P2. Sanitizer report on every clip: the spanned-clip check read its completeness flag unset (toolkit
        // patch 0046).
        SidecarRow("P2Clip", P2Card("Card", "", kFontsPacket), "Card/CONTENTS/CLIP/0001AB.XML"),
        // SIGABRT (status 134): a 50p start timecode not in frames was rethrown with no exception to rethrow
        // (toolkit patch 0046).
        SidecarRow("P2StartTimecodeNotInFrames",
                   P2Card("Card", P2ClipMetadata("<Video><FrameRate>50p</FrameRate><StartTimecode>1</StartTimecode>"
                                                 "</Video>", ""), kFontsPacket),
                   "Card/CONTENTS/CLIP/0001AB.XML"),
        // Signed overflow (sanitizer build): an altitude of -2147483648 was negated as an int (toolkit patch 0046).
        SidecarRow("P2AltitudeOfMinusTwoToThe31",
                   P2Card("Card", P2ClipMetadata("", "<Access/><Shoot><Location><Altitude>-2147483648</Altitude>"
                                                     "</Location></Shoot>"), kFontsPacket),
                   "Card/CONTENTS/CLIP/0001AB.XML"),
        // No fonts: given from the card's folder, the path left no root, and the handler looked for the card in
        // the file system's root (toolkit patch 0048).
        SidecarRow("P2PathFromTheCard", P2Card("", "", kFontsPacket), "CONTENTS/CLIP/0001AB.XML"),

        // XDCAM. Quadratic time, 7-9 s (EX, which reads the list twice: 15-17 s): each of 25,000 Materials of
        // MEDIAPRO.XML (275 KB) was looked up from the first (toolkit patch 0047).
        SidecarRow("XdcamMaterialsOfAMediaProfile",
                   XdcamFamDisc(NonRealTimeMetaOfClip(), MediaProfileOfMaterials(25000), kFontsPacket),
                   "Media/Disc/Clip/C0001.MXF", CpuLimited(1)),
        SidecarRow("XdcamExMaterialsOfAMediaProfile",
                   XdcamExDisc(NonRealTimeMetaOfClip(), MediaProfileOfMaterials(25000), kFontsPacket),
                   "Disc/BPAV/CLPR/C0001/C0001.MP4", CpuLimited(1)),
        // No fonts: a NonRealTimeMeta holding nothing to import cleared what the sidecar had given (toolkit
        // patch 0047).
        SidecarRow("XdcamNothingToImport", XdcamFamDisc(NonRealTimeMetaHoldingNothing(), "", kFontsPacket),
                   "Media/Disc/Clip/C0001.MXF"),
        SidecarRow("XdcamProavNothingToImport", XdcamSamDisc(NonRealTimeMetaHoldingNothing(), kFontsPacket),
                   "Disc/PROAV/CLPR/C0001/C0001M01.XML"),
        SidecarRow("XdcamExNothingToImport", XdcamExDisc(NonRealTimeMetaHoldingNothing(), "", kFontsPacket),
                   "Disc/BPAV/CLPR/C0001/C0001.MP4"),
        // Hang without CPU use: the clip's NonRealTimeMeta, a FIFO, was opened (toolkit patch 0047).
        SidecarRow("XdcamExMetadataFifo",
                   Both(XdcamExDisc(std::nullopt, "", kFontsPacket), Fifo("Disc/BPAV/CLPR/C0001/C0001M01.XML")),
                   "Disc/BPAV/CLPR/C0001/C0001.MP4", Shell("timeout 10 \"$@\"")),
        // Status 249, no fonts: the same, a folder, failed the read (toolkit patch 0047).
        SidecarRow("XdcamExMetadataFolder",
                   Both(XdcamExDisc(std::nullopt, "", kFontsPacket), Folder("Disc/BPAV/CLPR/C0001/C0001M01.XML")),
                   "Disc/BPAV/CLPR/C0001/C0001.MP4"),
        // Hang without CPU use: a take's uri led out of the card, and the take file there, a FIFO, was opened (a
        // file was read and its duration imported). Such a uri is ignored now (toolkit patch 0047).
        SidecarRow("XdcamExTakeOutsideTheCard",
                   Both(XdcamExDisc(NonRealTimeMetaOfClip(), MediaProfileOfTake("./../../Outside/stolen.SMI"),
                                    kFontsPacket),
                        Both(Folder("Outside"), Fifo("Outside/stolenM01.XML"))),
                   "Disc/BPAV/CLPR/C0001/C0001.MP4", Shell("timeout 10 \"$@\"")),
        // No fonts: a name shorter than its suffix in Sub or a clip folder threw out of the choice of handler,
        // and packet scanning cannot read a package. The package's own handler reads it now (toolkit patch 0047).
        {"XdcamNameShorterThanItsSuffix",
         Both(XdcamFamDisc("", "", kFontsPacket), Files({{"Media/Disc/Sub/AB.idml", UcfPackage(kWorkedPacket)}})),
         {"Media/Disc/Sub/AB.idml", "out.xml"}, 0, kWorkedConsole, "",
         Head("Media/Disc/Sub/AB.idml") + kWorkedReport + kEnd},
        {"XdcamProavNameShorterThanItsSuffix",
         Both(XdcamSamDisc("", kFontsPacket), Files({{"Disc/PROAV/CLPR/C0001/AB.idml", UcfPackage(kWorkedPacket)}})),
         {"Disc/PROAV/CLPR/C0001/AB.idml", "out.xml"}, 0, kWorkedConsole, "",
         Head("Disc/PROAV/CLPR/C0001/AB.idml") + kWorkedReport + kEnd},

        // HDV. No fonts: an index the clip could not use cleared what the sidecar had given: an empty one
        // of a clip whose name is not 25 characters, one listing another clip (toolkit patch 0049).
        SidecarRow("HdvUnusableIndex", HdvMovie("MyMovie", "a", "", kFontsPacket), "MyMovie/VIDEO/HVR/a.M2T"),
        SidecarRow("HdvIndexOfAnotherClip",
                   HdvMovie("MyMovie", kHdvClip, HdvIndexOfOneClip(2008, 1, 1, 0, 0, 0), kFontsPacket),
                   "MyMovie/VIDEO/HVR/" + kHdvClip + ".M2T"),
        // Hang without CPU use: the index, a FIFO, was opened (toolkit patch 0049).
        SidecarRow("HdvIndexFifo",
                   Both(HdvMovie("MyMovie", kHdvClip, std::nullopt, kFontsPacket),
                        Fifo("MyMovie/VIDEO/HVR/" + kHdvClip + ".IDX")),
                   "MyMovie/VIDEO/HVR/" + kHdvClip + ".M2T", Shell("timeout 10 \"$@\"")),
        // Font from outside the movie: a clip named just ".M2T" took the movie folder's name for its own and
        // read VIDEO/HVR/MyMovie.XMP beside the movie. Such a file is left to the MPEG-2 handler now (toolkit
        // patch 0049).
        {"HdvClipWithoutName",
         Files({{"Movies/MyMovie/VIDEO/HVR/.M2T", ""}, {"Movies/VIDEO/HVR/MyMovie.XMP", kFontsPacket}}),
         {"Movies/MyMovie/VIDEO/HVR/.M2T", "out.xml"}, 0, Success("out.xml"), "",
         Head("Movies/MyMovie/VIDEO/HVR/.M2T") + kEnd},
        // No fonts: given from the movie's folder, the path left no root, and the handler read /VIDEO/HVR/a.XMP
        // (toolkit patch 0048).
        SidecarRow("HdvPathFromTheMovie", HdvMovie("", "a", std::nullopt, kFontsPacket), "VIDEO/HVR/a.M2T"),

        // Faults of the JPEG, PNG and GIF handlers (toolkit patches 0040-0042); each comment says what the file did
        // before. Their packets have no xpacket wrapper, so a font in the report shows the handler read it.
        // Packet lost: each new extended-XMP GUID reserved the full length its segment claimed, 4 GiB for this one
        // byte; under the bound on memory that failed, and packet scanning found no font (toolkit patch 0041).
        // Two system calls or more for each segment header and each fill byte before the XMP: 4 MiB of empty
        // segments took 5 s, 2 MiB of fill bytes 9 s. Files read only are read ahead now (toolkit patch 0061).
        LimitedWorkedRow("JpegOfEmptySegments", "doc.jpg",
                         [] {
                             const std::string jpeg = JpegWithRawPacket(kWorkedPacket);
                             std::string segments;
                             for (int i = 0; i < (4 << 20) / 6; ++i)
                                 segments += std::string("\xFF\xFE\x00\x04hi", 6);
                             return jpeg.substr(0, 2) + segments + jpeg.substr(2);
                         }),
        LimitedWorkedRow("JpegOfFillBytes", "doc.jpg",
                         [] {
                             const std::string jpeg = JpegWithRawPacket(kWorkedPacket);
                             return jpeg.substr(0, 2) + std::string(2 << 20, '\xFF') + jpeg.substr(2);
                         }),
        {"JpegExtendedXmpClaimingFourGiB", Write("doc.jpg", JpegWithExtendedXmpClaims(0xFFFFFFF0)),
         {"doc.jpg", "out.xml"}, 0, Success("out.xml"), "",
         Head("doc.jpg") + OneFontReport("ExtendedOnly-Regular") + kEnd, "out.xml", AllocationLimit()},
        // Packet lost: 35 signature bytes were read whatever the segment's length, so a 28-byte APP1 segment and
        // the byte after it passed for the main XMP; its length, 28 - 29, wrapped, the 4 GiB read threw, and
        // packet scanning found only the main packet, naming no font (toolkit patch 0041).
        {"JpegApp1ShorterThanTheXmpSignature", Write("doc.jpg", JpegWithShortXmpLookalike()), {"doc.jpg", "out.xml"},
         0, Success("out.xml"), "", Head("doc.jpg") + OneFontReport("ExtendedOnly-Regular") + kEnd},
        // SIGSEGV: a chunk of 4 GiB - 12 bytes, inside a file just over 4 GiB, wrapped the 32-bit sum that tests
        // whether the next chunk is in the 1 MiB buffer, and the walk stepped 4 GiB past it (toolkit patch 0040).
        SparseRow("PngChunkLengthWrapping", "doc.png", [] { return PngBeforeChunkData(0xFFFFFFF4); }, 0xFFFFFFF4ull + 4,
                  PngAfterChunkData(), OneFontReport("AfterTheBigChunk-Regular")),
        // The packet ran on over the looping extension after the XMP's (431 bytes, not 412): each later application
        // extension set its length again. The XML parser ignores bytes after the root, so the report was the
        // same; an 8 MB ICC extension there made an 8 MB packet, 8 times the time and memory (toolkit patch 0042).
        {"GifLoopingExtensionAfterXmp", Write("doc.gif", GifWithLoopingAfterXmp()), {"doc.gif", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.gif") + OneFontReport("GifFont-Regular") + kEnd},

        // Packet lost: after an extended header the frame walk started one byte early, and the first frame's
        // read threw; the same tag without that header read (toolkit patch 0050).
        {"Mp3ExtendedHeaderV23", Write("doc.mp3", Mp3WithExtendedHeader(3)), {"doc.mp3", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.mp3") + OneFontReport("ProbeFont") + kEnd},
        {"Mp3ExtendedHeaderV24", Write("doc.mp3", Mp3WithExtendedHeader(4)), {"doc.mp3", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.mp3") + OneFontReport("ProbeFont") + kEnd},
        // PostScript and InDesign (toolkit patches 0043 and 0044); each comment says what the file did before.
        // Reads past a buffer show in the sanitizer build only.
        // Read past the reader's 128 KiB buffer: the byte after a CR, or after a %%Title: value, was looked at
        // before the buffer was refilled (toolkit patch 0043).
        LimitedRow("PostScriptCrEndingTheBuffer", "doc.ps", PostScriptWithCrEndingTheBuffer, ""),
        LimitedRow("PostScriptTitleAcrossTheBuffer", "doc.ps", PostScriptWithTitleAcrossTheBuffer, ""),
        // Read past the buffer, then a hang (24 s until killed): the backward walk over a dictionary 300 KiB in
        // read one byte before its refilled buffer, and the search for /DOCINFO restarted where it stopped.
        LimitedRow("PostScriptDocInfoPastTheFirstBuffer", "doc.ps", [] { return PostScriptWithDocInfoAfter(300); },
                   ""),
        // Hang, in 46 bytes: a dictionary with no '[' sent the search back to the start of the file.
        LimitedRow("PostScriptDocInfoWithoutBracket", "doc.ps", PostScriptWithDocInfoAndNoBracket, ""),
        // Quadratic time (2.5 s for 128 KiB, 12 s for these 256 KiB): each dictionary walked back over all the
        // earlier ones.
        LimitedRow("PostScriptRepeatedDocInfo", "doc.ps", [] { return PostScriptWithRepeatedDocInfo(256); }, ""),
        // Quadratic time (3 s for 16 MiB): every snip of the packet scan was reported after every 64 KiB read. The
        // snips of 16 MiB of packets are reported again after each of the 1,792 reads of the 112 MiB of zeros after
        // them, which cost little to scan now: the fault's cost grows away from the healthy one.
        SparseRow("PostScriptManyPackets", "doc.ps", [] { return PostScriptOfPackets(16); }, 112u << 20, "", "", 8),
        // 2 GB and 2 s: the packet was sized from the stream's claimed 2 GiB before the read failed (toolkit
        // patch 0044). Packet scanning finds the packet either way; the bound catches the old code only in the
        // sanitizer build, where it limits one allocation.
        {"InDesignXmpStreamPastTheEnd", Write("doc.indd", InDesignWithXmpStreamLength(0x7FFFFFFF)),
         {"doc.indd", "out.xml"}, 0, Success("out.xml"), "", Head("doc.indd") + kProbeFontsReport + kEnd, "out.xml",
         AllocationLimit()},
        // Photoshop documents: a resource replaced by a later copy of its ID leaked its name (toolkit patch 0051);
        // repeated IPTC keywords were fetched one at a time from the first, 20,000 took 5 s (0052); with an
        // IPTC digest that does not match, the block made from the subjects counted its keywords at each
        // one, 3 s for 15,000 and 12 s for these 30,000 (0053).
        {"PsdResourceTwice", Write("doc.psd", PsdWithResourceTwice(kWorkedPacket)), {"doc.psd", "out.xml"}, 0,
         kWorkedConsole, "", Head("doc.psd") + kWorkedReport + kEnd},
        LimitedRow("PsdManyKeywords", "doc.psd", [] { return PsdWithKeywords(XmpPacket(kFontsBody), 20000); },
                   kFontsReport),
        LimitedRow("PsdStaleIptcDigest", "doc.psd",
                   [] {
                       return PsdWithStaleIptcDigest(XmpPacket(
                           kFontsBody + "<dc:subject xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><rdf:Bag>" +
                           Repeat("<rdf:li>a</rdf:li>", 30000) + "</rdf:Bag></dc:subject>"));
                   },
                   kFontsReport, 3),
        // Found by fuzzing: device setting names of an odd length were read a UTF-16 unit at a time, the last
        // one a byte past the tag's data (toolkit patch 0056); the same table of even length reads.
        {"TiffDeviceSettingsOfOddLength",
         Write("doc.tif", TiffWithExifTable(0xA40B, kWorkedPacket, ExifTable(1, 1, std::string("a\0b\0c\0d\0e", 9)))),
         {"doc.tif", "out.xml"}, 0, kWorkedConsole, "", Head("doc.tif") + kWorkedReport + kEnd},
        {"TiffDeviceSettings",
         Write("doc.tif", TiffWithExifTable(0xA40B, kWorkedPacket, ExifTable(1, 1, std::string("a\0b\0\0\0", 6)))),
         {"doc.tif", "out.xml"}, 0, kWorkedConsole, "", Head("doc.tif") + kWorkedReport + kEnd},
        // A column name without its nul at the end of the table was measured past the tag's data.
        {"TiffOecfNameWithoutItsNul",
         Write("doc.tif", TiffWithExifTable(0x8828, kWorkedPacket, ExifTable(1, 0, "abcdefgh"))),
         {"doc.tif", "out.xml"}, 0, kWorkedConsole, "", Head("doc.tif") + kWorkedReport + kEnd},
        // 2.6.3 read past the movie box when it reconciled the movie's own metadata, which Glyphrake does
        // not ask for: a copyright without its NUL (2.6.6 skips it), a timecode entry longer than its box
        // (2.6.6 ignores the track). The XMP beside them reads as usual.
        {"QuickTimeCopyrightWithoutNul", Write("doc.mov", QuickTimeWithUnterminatedCopyright(kWorkedPacket)),
         {"doc.mov", "out.xml"}, 0, kWorkedConsole, "", Head("doc.mov") + kWorkedReport + kEnd},
        {"QuickTimeTimecodeEntryLongerThanItsBox", Write("doc.mov", QuickTimeWithOverlongTimecodeEntry(kWorkedPacket)),
         {"doc.mov", "out.xml"}, 0, kWorkedConsole, "", Head("doc.mov") + kWorkedReport + kEnd},

        // Found by fuzzing: a scanned packet left bytes pending for the parse's final, empty call, which
        // copied them from a null buffer (the sanitizer build shows it).
        {"ScannedPacketWithBytesPendingAtTheEnd",
         FromRegression("document-scanned-packet-final-parse-null-buffer", "doc.svg"), {"doc.svg", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.svg") + kEnd},

        // Found by fuzzing: an empty cart chunk was copied from a null pointer (the sanitizer build shows it).
        {"WavWithEmptyCartChunk", Write("doc.wav", WavWithEmptyCartChunk()), {"doc.wav", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.wav") + kEnd},

        // Shapes of real files that the sanitizer build once stopped on: IFD entries read in place at
        // offsets that are not 4-byte aligned (every camera JPEG), and a RIFF value chunk (LIST/INFO)
        // entered in its parent's map before it was one.
        {"JpegWithExif", Write("doc.jpg", JpegWithExifAndPacket(XmpPacket(kSlugBody))), {"doc.jpg", "out.xml"}, 0,
         kSlugConsole + Success("out.xml"), "", Head("doc.jpg") + kSlugReport + kEnd},
        // Boxes of a movie nested 50,000 deep overflowed the stack; from 32 levels on they are kept unparsed.
        {"MovieBoxesNestedFiftyThousandDeep",
         WriteMade("doc.mov", [] { return MovieWithNestedUserData(XmpPacket(kSlugBody), 50000); }),
         {"doc.mov", "out.xml"}, 0, kSlugConsole + Success("out.xml"), "", Head("doc.mov") + kSlugReport + kEnd},
        {"AviWithInfoList", Write("doc.avi", AviWithInfoList()), {"doc.avi", "out.xml"}, 0, Success("out.xml"), "",
         Head("doc.avi") + kEnd},
        // Found by an audit of the RIFF-family readers (toolkit patches 0022-0026); each comment says what the
        // file did before. Leaks and overflows show in the sanitizer build only. Patch 0027's fixture, a 2 GiB
        // AVI, is left out: reading it takes seconds.
        // Leak: the WebP container's constructor threw after reading two chunks, and nothing freed them.
        LimitedRow("WebpChunkPastTheEnd", "doc.webp", WebpWithChunkPastTheEnd, ""),
        // Heap overflow: setting the XMP flag read and wrote 4 bytes of the 1-byte VP8X chunk.
        LimitedRow("WebpShortVp8x", "doc.webp", WebpWithShortVp8x, ""),
        // Hang, memory growing: the size check wrapped, and skipping the data chunk led back onto its header.
        LimitedRow("Rf64DataSizeWrapping", "doc.wav", Rf64WithDataSizeWrapping, ""),
        // 4 GiB and a leak: the ds64 buffer was allocated at the claimed size; the read failed, both leaked.
        LimitedRow("Rf64Ds64PastTheEnd", "doc.wav", Rf64WithDs64PastTheEnd, ""),
        // Quadratic time (over 10 s): each TRACK of the iXML track list was looked up from the list's start.
        LimitedRow("WavIxmlFiftyThousandTracks", "doc.wav", [] { return WavWithManyIxmlTracks(); }, ""),

#if !defined(__SANITIZE_ADDRESS__)
        // Past the memory ceiling (1 GiB of address space): a packet whose fonts list holds a 160 MB name, which
        // the toolkit holds several copies of as it parses and serializes the list, ends as a toolkit failure
        // does. The document is made by the row's shell and removed after. The sanitizer build, which reserves
        // terabytes, has no ceiling.
        {"PastTheMemoryCeiling",
         Files({{"parts/head", kHugeFontNamePacket.substr(0, kHugeFontNamePacket.find("NAME"))},
                {"parts/tail", kHugeFontNamePacket.substr(kHugeFontNamePacket.find("NAME") + 4)}}),
         {"doc.dat", "out.xml"}, 249, "", "ERROR: std::bad_alloc\n", Head("doc.dat"), "out.xml",
         Shell("trap 'rm -f doc.dat' EXIT; { cat parts/head; head -c 167772160 /dev/zero | tr '\\0' a; "
               "cat parts/tail; } > doc.dat && \"$@\"")},
#endif

        // What the blocks write for other metadata.
        {"NoMetadata", Write("notes.txt", "no packet in here\n"), {"notes.txt", "out.xml"}, 0, Success("out.xml"), "",
         Head("notes.txt") + kEnd},
        {"MalformedPacketIsSilent", Packet("doc.txt", "<xmpTPg:Fonts><rdf:Bag><broken></xmpTPg:Fonts>\n" + kSlugBody),
         {"doc.txt", "out.xml"}, 0, Success("out.xml"), "", Head("doc.txt") + kEnd},
        // Hostile packets: the toolkit reads nothing from them, silently.
        {"TruncatedPacket", Write("doc.txt", XmpPacket(kWorkedBody).substr(0, 400)), {"doc.txt", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.txt") + kEnd},
        {"EntityExpansionPacket", Write("doc.txt", kEntityExpansionPacket), {"doc.txt", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.txt") + kEnd},
        {"SlugItemsNestedHundredDeep",
         Packet("doc.txt", "<tt:slug>" + Repeat("<rdf:Bag><rdf:li>", 100) + "x" + Repeat("</rdf:li></rdf:Bag>", 100) +
                               "</tt:slug>"),
         {"doc.txt", "out.xml"}, 249, "", "ERROR: Named children only allowed for schemas and structs\n",
         Head("doc.txt") + "\t<OrvellaTypeTrace>\n\t\t<Font>\n"},
        // XML nested 512 elements deep or more is refused as malformed, and the packet is skipped as other
        // malformed packets are, by packet scanning and by format-aware handlers. 511 levels still read.
        {"NestedToTheLimit", Packet("doc.txt", kSlugBody + NestedStructs(508)), {"doc.txt", "out.xml"}, 0,
         kSlugConsole + Success("out.xml"), "", Head("doc.txt") + kSlugReport + kEnd},
        {"NestedPastTheLimit", Packet("doc.txt", kSlugBody + NestedStructs(509)), {"doc.txt", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.txt") + kEnd},
        {"NestedToTheLimitInAJpeg", Write("doc.jpg", JpegWithRawPacket(XmpPacket(kSlugBody + NestedStructs(508)))),
         {"doc.jpg", "out.xml"}, 0, kSlugConsole + Success("out.xml"), "", Head("doc.jpg") + kSlugReport + kEnd},
        {"NestedPastTheLimitInAJpeg", Write("doc.jpg", JpegWithRawPacket(XmpPacket(kSlugBody + NestedStructs(509)))),
         {"doc.jpg", "out.xml"}, 0, Success("out.xml"), "", Head("doc.jpg") + kEnd},
        // Deep enough to exhaust the stack of any recursive walk.
        {"PlainElementsNestedHundredThousandDeep",
         Packet("doc.txt", kSlugBody + Repeat("<tt:n>", 140000) + "v" + Repeat("</tt:n>", 140000)),
         {"doc.txt", "out.xml"}, 0, Success("out.xml"), "", Head("doc.txt") + kEnd},

        // Many siblings parse in near-linear time, and a duplicate is still refused.
        {"FiftyThousandAttributes",
         WriteMade("doc.txt", [] { return PacketWithAttributes(ManyAttributes(50000), kSlugBody); }),
         {"doc.txt", "out.xml"}, 0, kSlugConsole + Success("out.xml"), "", Head("doc.txt") + kSlugReport + kEnd},
        {"FiftyThousandSiblingElements",
         Packet("doc.txt", kSlugBody + Repeat50000Elements()), {"doc.txt", "out.xml"}, 0,
         kSlugConsole + Success("out.xml"), "", Head("doc.txt") + kSlugReport + kEnd},
        // The first of two properties or fields of one name is kept, the second skipped.
        {"DuplicateSiblingElements",
         Packet("doc.txt", kSlugBody + "<tt:slug><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><tt:PostScriptName>Other"
                                       "</tt:PostScriptName></rdf:li></rdf:Seq></tt:slug>"),
         {"doc.txt", "out.xml"}, 0, kSlugConsole + Success("out.xml"), "", Head("doc.txt") + kSlugReport + kEnd},
        {"DuplicateOfAnAttribute", Write("doc.txt", PacketWithAttributes(" tt:x=\"1\"", kSlugBody + "<tt:x>3</tt:x>")),
         {"doc.txt", "out.xml"}, 0, kSlugConsole + Success("out.xml"), "", Head("doc.txt") + kSlugReport + kEnd},
        {"DuplicateFieldsOfAStruct",
         Packet("doc.txt", "<tt:slug><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><tt:Family>A</tt:Family>"
                           "<tt:Version>1</tt:Version><tt:Family>B</tt:Family></rdf:li></rdf:Seq></tt:slug>"),
         {"doc.txt", "out.xml"}, 0, "Family = A\nVersion = 1\n\n" + Success("out.xml"), "",
         Head("doc.txt") + "\t<OrvellaTypeTrace>\n" + FontRecord({{"Family", "A"}, {"Version", "1"}}) +
             "\t</OrvellaTypeTrace>\n" + kEnd},

        // A compressed SWF is expanded only as far as its header says, and at most 16 MiB, when read.
        {"CompressedSwf", Write("doc.swf", CompressedSwf(kWorkedPacket)), {"doc.swf", "out.xml"}, 0, kWorkedConsole, "",
         Head("doc.swf") + kWorkedReport + kEnd},
        {"CompressedSwfMetadataPastSixteenMiB",
         WriteMade("doc.swf", [] { return CompressedSwf(kWorkedPacket, 20u << 20); }),
         {"doc.swf", "out.xml"}, 0, Success("out.xml"), "", Head("doc.swf") + kEnd},
        {"CompressedSwfMetadataPastItsDeclaredLength", Write("doc.swf", CompressedSwf(kWorkedPacket, 1000, 600)),
         {"doc.swf", "out.xml"}, 0, Success("out.xml"), "", Head("doc.swf") + kEnd},
        // 64 MiB of zeros in 64 KiB that claim 4 GiB (the benchmark measures a 1 GiB one).
        {"CompressedSwfBomb",
         WriteMade("doc.swf", [] { return CompressedSwf("", 64u << 20, 0xFFFFFFFFu); }),
         {"doc.swf", "out.xml"}, 0, Success("out.xml"), "", Head("doc.swf") + kEnd},
        // Leak: a corrupt stream threw without ending the inflate (found with toolkit patch 0032).
        LimitedRow("CompressedSwfCorruptStream", "doc.swf", CompressedSwfWithCorruptStream, ""),
        {"FontsAsSeq",
         Packet("doc.txt", "<xmpTPg:Fonts><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><stFnt:fontName>A</stFnt:fontName>"
                           "</rdf:li></rdf:Seq></xmpTPg:Fonts>"),
         {"doc.txt", "out.xml"}, 0, Success("out.xml"), "",
         Head("doc.txt") +
             "\t<Fonts>\n            <Seq>\n               <li parseType=\"Resource\">\n"
             "                  <fontName>A</fontName>\n               </li>\n            </Seq>\n         </Fonts>\n" +
             kEnd},
        // Prefix stripping acts on values too, and leaves other prefixes alone.
        {"FontsAsAltWithPrefixesInValues",
         Packet("doc.txt",
                "<xmpTPg:Fonts><rdf:Alt><rdf:li rdf:parseType=\"Resource\"><stFnt:fontName>A rdf:B stFnt:C</stFnt:fontName>"
                "<other:note>kept</other:note></rdf:li></rdf:Alt></xmpTPg:Fonts>"),
         {"doc.txt", "out.xml"}, 0, Success("out.xml"), "",
         Head("doc.txt") +
             "\t<Fonts>\n            <Alt>\n               <li parseType=\"Resource\">\n"
             "                  <fontName>A B C</fontName>\n                  <other:note>kept</other:note>\n"
             "               </li>\n            </Alt>\n         </Fonts>\n" +
             kEnd},
        {"FontsSimpleValue", Packet("doc.txt", "<xmpTPg:Fonts>Sample Sans</xmpTPg:Fonts>"), {"doc.txt", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.txt") + "\t<Fonts>Sample Sans</Fonts>\n" + kEnd},
        {"FontsWithQualifierIsLeftOut", Packet("doc.txt", "<xmpTPg:Fonts xml:lang=\"en\">Sample Sans</xmpTPg:Fonts>"),
         {"doc.txt", "out.xml"}, 0, Success("out.xml"), "", Head("doc.txt") + kEnd},
        {"SlugNotAnArray", Packet("doc.txt", kFontsBody + "<tt:slug>oops</tt:slug>"), {"doc.txt", "out.xml"}, 249, "",
         "ERROR: Indexing applied to non-array\n", Head("doc.txt") + kFontsReport},
        {"SlugItemNotAStruct",
         Packet("doc.txt", "<tt:slug><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><tt:PostScriptName>A</tt:PostScriptName>"
                           "</rdf:li><rdf:li>plain</rdf:li></rdf:Bag></tt:slug>"),
         {"doc.txt", "out.xml"}, 249, "PostScriptName = A\n\n",
         "ERROR: Named children only allowed for schemas and structs\n",
         Head("doc.txt") + "\t<OrvellaTypeTrace>\n" + FontRecord({{"PostScriptName", "A"}}) + "\t\t<Font>\n"},
        // Absent fields give empty elements and no echo; a struct-valued field echoes an empty value.
        // The toolkit drops empty values and empty structs while reading, so the second item never arrives.
        {"MissingStructValuedAndEmptyFields",
         Packet("doc.txt", "<tt:slug><rdf:Bag>"
                           "<rdf:li rdf:parseType=\"Resource\"><tt:Foundry rdf:parseType=\"Resource\"><other:x>1</other:x>"
                           "</tt:Foundry><tt:Checksum>c1</tt:Checksum><other:Family>ignored</other:Family></rdf:li>"
                           "<rdf:li rdf:parseType=\"Resource\"/>"
                           "<rdf:li rdf:parseType=\"Resource\"><tt:Family>B</tt:Family><tt:Version></tt:Version></rdf:li>"
                           "</rdf:Bag></tt:slug>"),
         {"doc.txt", "out.xml"}, 0, "Foundry = \nChecksum = c1\n\nFamily = B\n\n" + Success("out.xml"), "",
         Head("doc.txt") + "\t<OrvellaTypeTrace>\n" + FontRecord({{"Checksum", "c1"}}) +
             FontRecord({{"Family", "B"}}) + "\t</OrvellaTypeTrace>\n" + kEnd},
        {"EscapedCharactersAndHighBytes",
         Packet("doc.txt", "<tt:slug><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
                           "<tt:Family>Q&amp;A &lt;&quot;it&apos;s&quot;&gt; Caf\xC3\xA9</tt:Family>"
                           "<tt:Foundry>line one&#xA;line two</tt:Foundry></rdf:li></rdf:Bag></tt:slug>"),
         {"doc.txt", "out.xml"}, 0,
         "Family = Q&A <\"it's\"> Caf\xC3\xA9\nFoundry = line one\nline two\n\n" + Success("out.xml"), "",
         Head("doc.txt") + "\t<OrvellaTypeTrace>\n" +
             FontRecord({{"Family", "Q&amp;A &lt;&quot;it&apos;s&quot;&gt; Caf\xC3\xA9"},
                         {"Foundry", "line one\nline two"}}) +
             "\t</OrvellaTypeTrace>\n" + kEnd},
        // The fonts list is the document's own top-level property: a list the metadata of a placed document
        // carries (an item of xmpMM:Pantry) is not reported, whether it comes before or after.
        {"PlacedDocumentFontsBeforeTheOwnList", Packet("doc.txt", kPantryWithFonts + kFontsBody),
         {"doc.txt", "out.xml"}, 0, Success("out.xml"), "", Head("doc.txt") + kFontsReport + kEnd},
        {"PlacedDocumentFontsAfterTheOwnList", Packet("doc.txt", kFontsBody + kPantryWithFonts),
         {"doc.txt", "out.xml"}, 0, Success("out.xml"), "", Head("doc.txt") + kFontsReport + kEnd},
        {"OnlyAPlacedDocumentsFonts", Packet("doc.txt", kPantryWithFonts), {"doc.txt", "out.xml"}, 0,
         Success("out.xml"), "", Head("doc.txt") + kEnd},
        // Terminal controls in a field (CSI and OSC as C1 characters, which the toolkit lets through; it
        // turns DEL into a space): shown escaped on the console, kept as they are in the report.
        {"ControlCharactersInFieldsShownEscaped",
         Packet("doc.txt", "<tt:slug><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
                           "<tt:PostScriptName>Quillon\xC2\x9B" "2J\xC2\x9D" "0;title\x7F\\x</tt:PostScriptName>"
                           "<tt:Family>Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\xA4\tSans</tt:Family>"
                           "</rdf:li></rdf:Bag></tt:slug>"),
         {"doc.txt", "out.xml"}, 0,
         "PostScriptName = Quillon\\302\\2332J\\302\\2350;title \\x\n"
         "Family = Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\xA4\tSans\n\n" + Success("out.xml"), "",
         Head("doc.txt") + "\t<OrvellaTypeTrace>\n" +
             FontRecord({{"PostScriptName", "Quillon\xC2\x9B" "2J\xC2\x9D" "0;title \\x"},
                         {"Family", "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\xA4\tSans"}}) +
             "\t</OrvellaTypeTrace>\n" + kEnd},
        // Paths: escaped in the report, raw on the console.
        {"SpecialCharactersInPaths", Packet("a&b<c>'d\".txt", kSlugBody), {"a&b<c>'d\".txt", "r&<>'\".xml"}, 0,
         kSlugConsole + Success("r&<>'\".xml"), "", Head("a&amp;b&lt;c&gt;&apos;d&quot;.txt") + kSlugReport + kEnd,
         "r&<>'\".xml"},
        {"SpecialCharactersInMissingInput", Nothing(), {"a&<b>.txt", "out.xml"}, 250, "",
         "ERROR: Could not open input file: a&<b>.txt\n", std::nullopt},
    };
    return cases;
}

class GlyphrakeRun : public ::testing::TestWithParam<Case> {};

TEST_P(GlyphrakeRun, BehavesAsCallersExpect)
{
    const Case& c = GetParam();
    const std::string folder = MakeTempFolder();
    c.setUp(folder);
    const auto before = SnapshotFiles(folder);

    const RunResult result = RunProgram(GLYPHRAKE_PATH, c.arguments, folder, c.options);
    RecordCost(result);

    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    const std::string reportPath = folder + "/" + c.reportPath;
    if (c.report) {
        EXPECT_EQ(ReadFile(reportPath), *c.report);
    } else {
        EXPECT_FALSE(PathExists(reportPath)) << reportPath;
    }
    ExpectFilesUnchanged(before, SnapshotFiles(folder));
    RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(Glyphrake, GlyphrakeRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Ten thousand records, in array order; the block sets no limit of its own.
TEST(GlyphrakeScale, TenThousandSlugs)
{
    const int count = 10000;
    std::string items;
    std::string console;
    std::string records;
    for (int i = 1; i <= count; ++i) {
        const std::string name = "Font" + std::to_string(i);
        items += "<rdf:li rdf:parseType=\"Resource\"><tt:PostScriptName>" + name + "</tt:PostScriptName></rdf:li>";
        console += "PostScriptName = " + name + "\n\n";
        records += FontRecord({{"PostScriptName", name}});
    }
    const std::string folder = MakeTempFolder();
    WriteFile(folder + "/many.txt", XmpPacket("<tt:slug><rdf:Seq>" + items + "</rdf:Seq></tt:slug>"));
    const auto before = SnapshotFiles(folder);

    const RunResult result = RunProgram(GLYPHRAKE_PATH, {"many.txt", "out.xml"}, folder);

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, console + Success("out.xml"));
    EXPECT_EQ(ReadFile(folder + "/out.xml"),
              Head("many.txt") + "\t<OrvellaTypeTrace>\n" + records + "\t</OrvellaTypeTrace>\n" + kEnd);
    ExpectFilesUnchanged(before, SnapshotFiles(folder));
    RemoveTree(folder);
}

// The serialization indents three spaces per level, so the report grows with the square of the depth;
// the run still ends with the whole list copied. 250 levels of arrays (504 elements) are within the
// toolkit's nesting limit; 1,000 are refused and the packet skipped.
TEST(GlyphrakeScale, FontsNestedDeep)
{
    for (const int depth : {250, 1000}) {
        const std::string folder = MakeTempFolder();
        WriteFile(folder + "/deep.txt", XmpPacket("<xmpTPg:Fonts>" + Repeat("<rdf:Bag><rdf:li>", depth) + "x" +
                                                  Repeat("</rdf:li></rdf:Bag>", depth) + "</xmpTPg:Fonts>"));
        const auto before = SnapshotFiles(folder);

        const RunResult result = RunProgram(GLYPHRAKE_PATH, {"deep.txt", "out.xml"}, folder);

        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        const std::string report = ReadFile(folder + "/out.xml");
        if (depth == 1000) {
            EXPECT_EQ(report, Head("deep.txt") + kEnd);
        } else {
            const std::string start = Head("deep.txt") + "\t<Fonts>\n            <Bag>\n               <li>\n";
            const std::string end = "               </li>\n            </Bag>\n         </Fonts>\n" + kEnd;
            EXPECT_EQ(report.substr(0, start.size()), start);
            ASSERT_GE(report.size(), end.size());
            EXPECT_EQ(report.substr(report.size() - end.size()), end);
            EXPECT_EQ(report.find("rdf:"), std::string::npos);
        }
        ExpectFilesUnchanged(before, SnapshotFiles(folder));
        RemoveTree(folder);
    }
}

// Documents whose cost in memory once broke the capacity rule: at most 64 MiB of peak memory per MiB of
// the files read, above a run on an empty file (and 4 MiB that starting varies by). The release build is
// bound by it; the sanitizer build's allocator is not, so there the rows only check the run ends well.
struct CapacityCase {
    std::string name;
    SetUp setUp;
    std::string document;
    std::string reportBody;
};

void PrintTo(const CapacityCase& c, std::ostream* os)
{
    *os << c.name;
}

// 524,288 empty elements in a namespace of a long name, 2 MiB: each was a node of 266 bytes, 64 of them a
// copy of the name (70 MiB per MiB); the nodes of one namespace share its name now (toolkit patch 0062).
std::string emptyElementsInANamespace(const std::string& element)
{
    return " xmlns=\"http://ns.example.com/a-namespace-of-a-long-name-as-vendors-give/1.0/\">" +
           Repeat("<a/>", (2 << 20) / 4) + "</" + element + ">";
}

std::vector<CapacityCase> CapacityCases()
{
    // The packet is refused after its parse, as every property of it has the same name.
    std::string packet = XmpPacket("");
    const std::string description = "<rdf:Description rdf:about=\"\"";
    packet.replace(packet.find(description), packet.find("</rdf:Description>") + 18 - packet.find(description),
                   description + emptyElementsInANamespace("rdf:Description"));
    return {
        {"PacketOfEmptyElements", Files({{"doc.xmp", packet}}), "doc.xmp", ""},
        // A P2 clip's side file: parsed whole, a node for each element (the sidecar gives the fonts).
        {"P2ClipOfEmptyElements",
         P2Card("Card", P2ClipMetadata("", "<Memo" + emptyElementsInANamespace("Memo")), kFontsPacket),
         "Card/CONTENTS/CLIP/0001AB.XML", kFontsReport},
    };
}

long FilesKiB(const std::string& folder)
{
    long bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += static_cast<long>(entry.file_size());
    return bytes / 1024;
}

// Runs Glyphrake on the document under GNU time, as a user measures it: the kernel's peak for a process
// counts what its parent held before the program started, so the test's own size would show in a peak read
// here. Returns the run and its peak resident size in KiB (taken across both processes).
std::pair<RunResult, long> runMeasured(const std::string& folder, const std::string& document)
{
    const RunResult result =
        RunProgram(GLYPHRAKE_PATH, {document, "out.xml"}, folder, Shell("/usr/bin/time -f %M -o ../peak.kib \"$@\""));
    std::istringstream lines(ReadFile(folder + "/../peak.kib"));
    std::string line;
    long peakKiB = -1;
    while (std::getline(lines, line))
        peakKiB = std::atol(line.c_str());   // the last line: time notes a failed status first
    std::remove((folder + "/../peak.kib").c_str());
    return {result, peakKiB};
}

class GlyphrakeCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(GlyphrakeCapacity, PeakMemoryWithinTheRule)
{
    const CapacityCase& c = GetParam();
    const std::string empty = MakeTempFolder() + "/run";
    std::filesystem::create_directory(empty);
    WriteFile(empty + "/empty.dat", "");
    const long emptyPeakKiB = runMeasured(empty, "empty.dat").second;
    RemoveTree(empty + "/..");
    const std::string folder = MakeTempFolder() + "/run";
    std::filesystem::create_directory(folder);
    c.setUp(folder);
    const long filesKiB = FilesKiB(folder);

    const auto [result, peakKiB] = runMeasured(folder, c.document);

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(folder + "/out.xml"), Head(c.document) + c.reportBody + kEnd);
    if (kBoundByTheRule) {
        EXPECT_GT(emptyPeakKiB, 0);
        EXPECT_LE(peakKiB - emptyPeakKiB, 64 * filesKiB + 4096) << "for " << filesKiB << " KiB of files";
    }
    RemoveTree(folder + "/..");
}

INSTANTIATE_TEST_SUITE_P(Glyphrake, GlyphrakeCapacity, ::testing::ValuesIn(CapacityCases()),
                         [](const ::testing::TestParamInfo<CapacityCase>& info) { return info.param.name; });

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    StartToolkit();
    return RUN_ALL_TESTS();
}
