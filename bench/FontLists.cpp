/*
 * Builds XMP list markup by joining strings, items first and the wrapper last, so a count of zero
 * gives an empty list, not a missing element.
 */
#include "FontLists.hpp"

std::string FontRecords(int count, std::mt19937_64& random)
{
    std::string items;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        // Takes one draw from random per record, so the order of calls sharing a generator decides
        // the checksums; they are not zero-padded: a draw of 1200042 gives 42.
        items += "<rdf:li rdf:parseType=\"Resource\"><tt:PostScriptName>Sample-" + n +
                 "</tt:PostScriptName><tt:Family>Sample " + n + "</tt:Family><tt:Foundry>Orvella Type</tt:Foundry>"
                 "<tt:FontKind>OpenType</tt:FontKind><tt:Version>1.0</tt:Version><tt:Checksum>" +
                 std::to_string(random() % 100000) + "</tt:Checksum></rdf:li>";
    }
    return "<tt:slug><rdf:Seq>" + items + "</rdf:Seq></tt:slug>";
}

std::string FontsList(int count)
{
    std::string items;
    for (int i = 1; i <= count; ++i)
        items += "<rdf:li rdf:parseType=\"Resource\"><stFnt:fontName>Sample-" + std::to_string(i) +
                 "</stFnt:fontName><stFnt:fontType>Open Type</stFnt:fontType></rdf:li>";
    return "<xmpTPg:Fonts><rdf:Bag>" + items + "</rdf:Bag></xmpTPg:Fonts>\n";
}
