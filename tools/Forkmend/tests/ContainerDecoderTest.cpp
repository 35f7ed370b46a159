// The container decoder on hand-made byte layouts: what it accepts, what it refuses before anything
// is taken from the container, which entry of an ID counts, and the two layouts inside entries (the
// attribute block after the Finder info, the dates).

#include <gtest/gtest.h>

#include "ContainerDecoder.hpp"
#include "ContainerFixtures.hpp"

namespace {

// Hands over the whole container with its true size. The test that needs the two to differ calls
// UnpackContainer itself.
UnpackResult unpack(const std::string& packed, ContainerLayout& layout)
{
    return UnpackContainer(packed, packed.size(), layout);
}

struct Row {
    const char* name;
    std::string bytes;
    UnpackResult expected;
};

// The rows work at the edges of each check: one byte too few, an end exactly at the container's
// end, and an end one byte past it.
TEST(UnpackContainer, AcceptsAndRefusesLayouts)
{
    // The header takes 26 bytes and announces one 12-byte descriptor, which each row using it
    // appends: 26 + 12 = 38. With "abc" after it the container has 41 bytes, so a length of 3 from
    // 38 fits and 4 does not. In LengthWrapsAround, 38 + 0xFFFFFFFF cut to 32 bits would be 37 and
    // seem to lie inside, so the end has to be computed wider than the fields.
    const std::string oneEntry = ContainerHeader(kSingleFile, kVersion2, 1);
    // Data of one entry starts at 38, right after the header and its one descriptor.
    const std::vector<Row> rows = {
        {"Empty", "", kUnpackTooShort},
        {"TwentyFiveBytes", ContainerHeader(kSingleFile, kVersion2, 0).substr(0, 25), kUnpackTooShort},
        {"NoEntries", ContainerHeader(kSingleFile, kVersion2, 0), kUnpackOk},
        {"DoubleFileHeader", ContainerHeader(kDoubleFileHeader, kVersion2, 0), kUnpackOk},
        {"WrongMagic", ContainerHeader(0x00051601, kVersion2, 0), kUnpackBadMagic},
        {"VersionOne", ContainerHeader(kSingleFile, 0x00010000, 0), kUnpackBadVersion},
        {"TableShortByOneByte", oneEntry + Descriptor(1, 38, 0).substr(0, 11), kUnpackTruncatedTable},
        {"TableClaimsManyEntries", ContainerHeader(kSingleFile, kVersion2, 65535), kUnpackTruncatedTable},
        {"DataEndsExactlyAtEnd", oneEntry + Descriptor(1, 38, 3) + "abc", kUnpackOk},
        {"DataOneBytePastEnd", oneEntry + Descriptor(1, 38, 4) + "abc", kUnpackBadEntryRange},
        {"EmptyEntryAtEnd", oneEntry + Descriptor(2, 38, 0), kUnpackOk},
        {"EmptyEntryPastEnd", oneEntry + Descriptor(2, 39, 0), kUnpackBadEntryRange},
        {"OffsetInsideHeader", oneEntry + Descriptor(1, 10, 2) + "abc", kUnpackBadEntryRange},
        {"OffsetInsideTable", oneEntry + Descriptor(1, 37, 1) + "abc", kUnpackBadEntryRange},
        {"UnusedIdStillChecked", oneEntry + Descriptor(3, 38, 100) + "abc", kUnpackBadEntryRange},
        {"LengthWrapsAround", oneEntry + Descriptor(1, 38, 0xFFFFFFFF) + "abc", kUnpackBadEntryRange},
        {"OffsetPlusLengthWraps", oneEntry + Descriptor(1, 0xFFFFFFF0, 0x20) + "abc", kUnpackBadEntryRange},
        {"OffsetNearFourGiB", oneEntry + Descriptor(9, 0xFFFFFFFF, 1) + "abc", kUnpackBadEntryRange},
    };
    // A fresh layout for each row, and EXPECT rather than ASSERT, so one failing row neither
    // affects nor hides the others; the row's name tells which it was.
    for (const Row& row : rows) {
        ContainerLayout layout;
        EXPECT_EQ(unpack(row.bytes, layout), row.expected) << row.name;
    }
}

// Only the header and table are handed over; the entries are checked against the size alone, which is
// how a container too large to hold in memory is decoded.
TEST(UnpackContainer, ChecksEntriesAgainstTheSizeGiven)
{
    // These are 38 bytes in total, though the descriptor claims nearly 4 GiB. The size passed to
    // UnpackContainer below is the entry's exact end, then one byte less.
    const std::string table = ContainerHeader(kSingleFile, kVersion2, 1) + Descriptor(1, 38, 0xFFFFFF00);
    ContainerLayout layout;
    EXPECT_EQ(UnpackContainer(table, 38 + 0xFFFFFF00ull, layout), kUnpackOk);
    EXPECT_EQ(layout.dataFork.length, 0xFFFFFF00u);
    EXPECT_EQ(UnpackContainer(table, 38 + 0xFFFFFEFFull, layout), kUnpackBadEntryRange);
    EXPECT_EQ(FurthestEntryEnd(table), 38 + 0xFFFFFF00ull);
    // The end is taken without a container size to check it against. 0xFFFFFFFF + 0xFFFFFFFF needs
    // 33 bits, and it wins over the second entry's end, 50 + 1 = 51.
    EXPECT_EQ(FurthestEntryEnd(ContainerHeader(kSingleFile, kVersion2, 2) + Descriptor(1, 0xFFFFFFFF, 0xFFFFFFFF) +
                               Descriptor(2, 50, 1)),
              0x1FFFFFFFEull);
}

TEST(UnpackContainer, TakesTheFirstEntryOfEachId)
{
    // Duplicates differ in content, and in the case of ID 9 also in length, so taking a later one
    // would show. The unused ID 3 comes first, so position in the table cannot stand in for the
    // ID.
    const std::string packed = PackContainer({{3, "name"},
                                              {1, "first data"},
                                              {9, std::string(16, 'F')},
                                              {1, "second data"},
                                              {2, "resource"},
                                              {9, std::string(32, 'G')},
                                              {8, std::string(16, 'D')},
                                              {2, "other resource"},
                                              {8, std::string(16, 'E')}});
    ContainerLayout layout;
    ASSERT_EQ(unpack(packed, layout), kUnpackOk);
    // Entry offsets count from the start of the container, so they index packed directly.
    EXPECT_EQ(packed.substr(layout.dataFork.offset, layout.dataFork.length), "first data");
    EXPECT_EQ(packed.substr(layout.finderInfo.offset, layout.finderInfo.length), std::string(16, 'F'));
    EXPECT_TRUE(layout.resourceFork.present);
    EXPECT_EQ(packed.substr(layout.resourceFork.offset, layout.resourceFork.length), "resource");
    EXPECT_EQ(packed.substr(layout.dates.offset, layout.dates.length), std::string(16, 'D'));
}

TEST(UnpackContainer, MissingEntriesAreAbsentAndAnEmptyResourceForkIsPresent)
{
    ContainerLayout layout;
    // The dates entry holds only five bytes and is still accepted: at this stage an entry's range
    // is checked, not its content.
    ASSERT_EQ(unpack(PackContainer({{8, "dates"}}), layout), kUnpackOk);
    EXPECT_FALSE(layout.dataFork.present);
    EXPECT_FALSE(layout.finderInfo.present);
    EXPECT_FALSE(layout.resourceFork.present);

    ASSERT_EQ(unpack(PackContainer({{2, ""}}), layout), kUnpackOk);
    EXPECT_TRUE(layout.resourceFork.present);
    EXPECT_EQ(layout.resourceFork.length, 0u);

    // Two descriptors end the table at 26 + 24 = 50, and "x" makes the size 51. The data fork, 50
    // + 1, fits; the second entry, 50 + 9 = 59, does not. The sound first entry must not be left
    // in the layout when a later one is refused.
    const std::string bad = ContainerHeader(kSingleFile, kVersion2, 2) + Descriptor(1, 50, 1) + Descriptor(7, 50, 9) + "x";
    EXPECT_EQ(unpack(bad, layout), kUnpackBadEntryRange);
    EXPECT_FALSE(layout.dataFork.present);
}

// The attribute block of an entry at offset 100; its first record starts at entry offset 70.
struct BlockRow {
    const char* name;
    std::string entry;
    bool accepted;
};

// Overwrites in place: as many bytes are removed as are put in, so the offsets stored in the block
// stay right. The position must lie within the bytes. The argument is a copy, so the caller's
// block is unchanged.
std::string withBytes(std::string bytes, size_t at, const std::string& replacement)
{
    return bytes.replace(at, replacement.size(), replacement);
}

TEST(UnpackAttributes, AcceptsOnlyAWellFormedBlock)
{
    const uint32_t at = 100;
    const std::string info(32, 'i');
    // 32 bytes of Finder info and 2 of padding put the attribute header at entry offset 34, where
    // WrongMagic writes; its record count is at 68, where CountPastTheEntry writes.
    const std::string head = info + std::string(2, '\0');
    // One record "ab" (11 + 3 bytes, padded to 16) with a 2-byte value right after it: entry bytes 86-87.
    const std::string good = head + AttributeHeader(1) + AttributeRecord(at + 86, 2, std::string("ab\0", 3)) + "vv";
    // Value offsets count from the container's start, so 99 lies before an entry at 100. An offset
    // is ignored when its value is empty, which is why 0xFFFFFFFF passes with length 0 but not
    // with length 2. With a count of 2, the second record would start at 86, where only 2 bytes
    // are left. The bytes C0 AF are an overlong form of "/", which strict UTF-8 refuses.
    const std::vector<BlockRow> rows = {
        {"ExactFit", good, true},
        {"NoRecords", head + AttributeHeader(0), true},
        {"Built", FinderInfoWithAttributes(info, {{"com.apple.quarantine", "q"}, {"x", ""}}, at), true},
        {"ShorterThanTheHeader", (head + AttributeHeader(0)).substr(0, 69), false},
        {"WrongMagic", withBytes(good, 34, "ATTX"), false},
        {"ValueOneBytePastTheEntry", good.substr(0, good.size() - 1), false},
        {"CountPastTheEntry", withBytes(good, 68, std::string("\0\2", 2)), false},
        {"RecordCutInItsName", head + AttributeHeader(1) + AttributeRecord(0, 0, std::string("abc\0", 4)).substr(0, 13),
         false},
        {"NameOfNulOnly", head + AttributeHeader(1) + AttributeRecord(0, 0, std::string("\0", 1)), false},
        {"NameWithoutNul", head + AttributeHeader(1) + AttributeRecord(0, 0, "ab"), false},
        {"NulInsideName", head + AttributeHeader(1) + AttributeRecord(0, 0, std::string("a\0b\0", 4)), false},
        {"NameNotUtf8", head + AttributeHeader(1) + AttributeRecord(0, 0, std::string("a\xC0\xAF\0", 4)), false},
        {"EmptyValueWithAWildOffset", head + AttributeHeader(1) + AttributeRecord(0xFFFFFFFF, 0, std::string("a\0", 2)),
         true},
        {"ValueBeforeTheEntry", head + AttributeHeader(1) + AttributeRecord(at - 1, 1, std::string("a\0", 2)) + "v",
         false},
        {"OffsetPlusLengthWraps", head + AttributeHeader(1) + AttributeRecord(0xFFFFFFFF, 2, std::string("a\0", 2)),
         false},
    };
    for (const BlockRow& row : rows) {
        std::vector<PackedAttribute> attributes;
        const EntryRange entry = {true, at, row.entry.size()};
        EXPECT_EQ(UnpackAttributes(row.entry, entry, attributes), row.accepted) << row.name;
        if (!row.accepted) {
            // A refusal gives no attributes at all, even when an earlier record was sound, as in
            // CountPastTheEntry.
            EXPECT_TRUE(attributes.empty()) << row.name;
        }
    }
}

TEST(UnpackAttributes, GivesNamesAndValuePositionsInRecordOrder)
{
    const uint32_t at = 50;
    const std::string entry =
        FinderInfoWithAttributes(std::string(32, 'i'), {{"com.apple.quarantine", "0081;5f1c"}, {"empty", ""}}, at);
    std::vector<PackedAttribute> attributes;
    ASSERT_TRUE(UnpackAttributes(entry, {true, at, entry.size()}, attributes));
    // ASSERT, because indexing a shorter vector below would be undefined behaviour.
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].name, "com.apple.quarantine");
    // The stored position is relative to the container, while the string holds the entry alone, so
    // the entry's own offset is taken off first.
    EXPECT_EQ(entry.substr(attributes[0].offset - at, attributes[0].length), "0081;5f1c");
    EXPECT_EQ(attributes[1].name, "empty");
    EXPECT_EQ(attributes[1].length, 0u);
}

TEST(UnpackDates, ConvertsFrom2000AndKnowsUnknown)
{
    // The second and fourth fields give the modification and access times, as signed seconds from
    // the start of 2000, which is 946684800 in Unix time. 0xFFFFFFFF is therefore -1, one second
    // before 2000. The largest value gives 3094168447, more than a signed 32-bit time can hold.
    const FileDates known = UnpackDates(DatesEntry(0, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF));
    EXPECT_EQ(known.modification, 946684800 + 0x7FFFFFFFll);
    EXPECT_EQ(known.access, 946684800 - 1);

    // 0x80000000, the most negative value, marks a date as unknown. In the call above it stands in
    // the third field and leaves the other two dates known.
    const FileDates unknown = UnpackDates(DatesEntry(0, 0x80000000, 0, 0x80000000));
    EXPECT_EQ(unknown.modification, std::nullopt);
    EXPECT_EQ(unknown.access, std::nullopt);
}

} // namespace
