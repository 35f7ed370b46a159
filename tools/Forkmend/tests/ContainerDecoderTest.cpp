// The container decoder on hand-made byte layouts: what it accepts, what it refuses before anything
// is taken from the container, and which entry of an ID counts.

#include <gtest/gtest.h>

#include "ContainerDecoder.hpp"
#include "ContainerFixtures.hpp"

namespace {

struct Row {
    const char* name;
    std::string bytes;
    UnpackResult expected;
};

std::vector<Row> Rows()
{
    const std::string oneEntry = ContainerHeader(kSingleFile, kVersion2, 1);
    // Data of one entry starts at 38, right after the header and its one descriptor.
    return {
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
}

TEST(UnpackContainer, AcceptsAndRefusesLayouts)
{
    for (const Row& row : Rows()) {
        UnpackedContainer container;
        EXPECT_EQ(UnpackContainer(row.bytes, container), row.expected) << row.name;
    }
}

TEST(UnpackContainer, TakesTheFirstEntryOfEachIdAsViews)
{
    const std::string packed = PackContainer({{3, "name"},
                                              {1, "first data"},
                                              {9, std::string(16, 'F')},
                                              {1, "second data"},
                                              {2, "resource"},
                                              {9, std::string(32, 'G')},
                                              {2, "other resource"}});
    UnpackedContainer container;
    ASSERT_EQ(UnpackContainer(packed, container), kUnpackOk);
    EXPECT_EQ(container.dataFork, "first data");
    EXPECT_EQ(container.dataFork.data(), packed.data() + container.dataForkOffset);
    EXPECT_EQ(container.finderInfo, std::string(16, 'F'));
    EXPECT_TRUE(container.hasResourceFork);
    EXPECT_EQ(container.resourceFork, "resource");
}

TEST(UnpackContainer, MissingEntriesAreEmptyAndAnEmptyResourceForkIsPresent)
{
    UnpackedContainer container;
    ASSERT_EQ(UnpackContainer(PackContainer({{8, "dates"}}), container), kUnpackOk);
    EXPECT_TRUE(container.dataFork.empty());
    EXPECT_TRUE(container.finderInfo.empty());
    EXPECT_FALSE(container.hasResourceFork);

    ASSERT_EQ(UnpackContainer(PackContainer({{2, ""}}), container), kUnpackOk);
    EXPECT_TRUE(container.hasResourceFork);
    EXPECT_TRUE(container.resourceFork.empty());
}

TEST(UnpackContainer, RefusalLeavesNothingBehind)
{
    UnpackedContainer container;
    ASSERT_EQ(UnpackContainer(PackContainer({{1, "data"}, {2, "res"}}), container), kUnpackOk);
    const std::string bad = ContainerHeader(kSingleFile, kVersion2, 2) + Descriptor(1, 50, 1) + Descriptor(7, 50, 9) + "x";
    EXPECT_EQ(UnpackContainer(bad, container), kUnpackBadEntryRange);
    EXPECT_TRUE(container.dataFork.empty());
    EXPECT_FALSE(container.hasResourceFork);
}

} // namespace
