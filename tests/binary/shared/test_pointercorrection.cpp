/*
 * Checks how addresses stored in an image turn into pointers into its bytes, and that whatever
 * falls outside is refused with TreeImportFailure. A table drives the untyped resolve through a
 * parameterised suite; the other tests cover the typed overload, a default-constructed correction
 * and the range check. Each test builds its own correction, so the order of the tests does not
 * matter.
 */
#include "binary/shared/pointercorrection.h"
#include "preset/qelexception.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct ResolveCase
{
    const char *name;
    quint32 base;
    quint32 address;
    int index;
    int elementSize;
    qint64 offset; // -1: out of bounds
};

// An image of 100 bytes.
const ResolveCase resolveCases[] = {
    {"first byte", 0, 0, 0, 1, 0},
    {"record after the header", 0, 60, 0, 12, 60},
    {"element of an array", 0, 60, 2, 12, 84},
    {"last element size bytes exactly", 0, 88, 0, 12, 88},
    {"one byte further", 0, 89, 0, 12, -1},
    {"index past the end", 0, 60, 3, 12, -1},
    {"last byte", 0, 99, 0, 1, 99},
    {"end of the image", 0, 100, 0, 1, -1},
    {"negative index back into the image", 0, 60, -1, 12, 48},
    {"negative index before the first byte", 0, 0, -1, 1, -1},
    {"base address moves the image", 0x1000, 0x103C, 0, 1, 0x3C},
    {"below the base address", 0x1000, 0x0FFF, 0, 1, -1},
    {"largest address", 0, 0xFFFFFFFF, 0, 1, -1},
    {"largest address below a base", 0xFFFFFFF0, 0xFFFFFFFF, 0, 12, 15},
    {"index that would wrap 32 bits", 0, 60, INT_MAX, 12, -1},
    {"element larger than the image", 0, 0, 0, 101, -1},
};

// The place is address - base + index * elementSize, and the whole element has to end within the
// 100 bytes: 60 + 2 * 12 = 84 ends at 96 and passes, 60 + 3 * 12 = 96 would end at 108. In 32 bits
// INT_MAX * 12 wraps to -12 and would land on 48, so that case needs wider arithmetic.
class PointerCorrectionResolve : public ::testing::TestWithParam<ResolveCase>
{
};

TEST_P(PointerCorrectionResolve, GivesThePlaceOrRefusesIt)
{
    const ResolveCase &c = GetParam();
    char image[100] = {};
    const PointerCorrection correction(image, sizeof(image), c.base);
    if (c.offset < 0) {
        // Caught by hand instead of with EXPECT_THROW because the message is compared too.
        try {
            correction.resolve(c.address, c.index, c.elementSize);
            FAIL() << "resolved";
        } catch (const TreeImportFailure &failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Pointer out of bounds"));
        }
    } else {
        EXPECT_EQ(correction.resolve(c.address, c.index, c.elementSize), image + c.offset);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PointerCorrectionResolve, ::testing::ValuesIn(resolveCases),
                         [](const ::testing::TestParamInfo<ResolveCase> &info) {
                             std::string name = info.param.name;
                             for (char &ch : name) {
                                 // GoogleTest accepts only letters, digits and underscores here,
                                 // and the names must still differ after the replacement.
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

TEST(PointerCorrection, TypedResolutionUsesTheElementSize)
{
    struct Twelve
    {
        char bytes[12];
    };
    char image[100] = {};
    const PointerCorrection correction(image, sizeof(image), 0);
    // 64 + 2 * 12 = 88 ends exactly at 100; one byte further the element would end at 101.
    EXPECT_EQ(correction.resolve<Twelve>(64, 2), reinterpret_cast<Twelve *>(image + 88));
    EXPECT_THROW(correction.resolve<Twelve>(65, 2), TreeImportFailure);
}

TEST(PointerCorrection, AnEmptyImageResolvesNothing)
{
    const PointerCorrection correction;
    EXPECT_THROW(correction.resolve(0, 0, 1), TreeImportFailure);
    EXPECT_FALSE(correction.contains(correction.begin(), 0));
}

TEST(PointerCorrection, ContainsOnlyRangesInsideTheImage)
{
    char buffer[120] = {};
    // The image starts inside a larger buffer, so a range in front of it can be tested with a
    // valid pointer.
    char *image = buffer + 10;
    const PointerCorrection correction(image, 100, 0);
    EXPECT_TRUE(correction.contains(image, 100));
    EXPECT_TRUE(correction.contains(image + 88, 12));
    EXPECT_TRUE(correction.contains(image + 100, 0));
    EXPECT_FALSE(correction.contains(image + 89, 12));
    EXPECT_FALSE(correction.contains(buffer, 12));
    EXPECT_FALSE(correction.contains(nullptr, 0));
    EXPECT_EQ(correction.offsetOf(image + 42), 42);
}

} // namespace
