/*
 * Builds flash images with FlashImageBuilder and checks them byte by byte at fixed offsets. The
 * expected bytes of a preset come from converting it to binary and mirroring the bits of its
 * bytes, and they must lie at 65536 + 16384 * i for preset i. The fixture hands the builder a
 * locator into a tool folder, which tests alter or whose programs they replace to provoke errors.
 * Tests for refusals and failing tools first put known text into the output file, then expect a
 * false result, a telling error string and the old text still in place.
 */
#include "flashtoolfixture.h"

#include "presetlogic/applicationrepository.h"
#include "presetlogic/defaultpresets.h"

#include "binary/shared/binaryconverter.h"
#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/tuvtags.h"
#include "zubdeveloper/project/flashimagebuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Mirrors the bit order of one byte: bit n moves to bit 7 - n. For example 0x12 has bits 1 and 4
// set, which become 0x40 and 0x08, so the result is 0x48.
quint8 bitReversed(quint8 byte)
{
    quint8 result = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (byte & (1 << bit))
            result |= quint8(0x80 >> bit);
    }
    return result;
}

// Mirrors the bits within the bytes but keeps the order of the bytes, so the result has the same
// size and offsets as the input.
QByteArray bitReversed(const QByteArray &bytes)
{
    QByteArray result(bytes.size(), '\0');
    for (int i = 0; i < bytes.size(); ++i)
        result[i] = char(bitReversed(quint8(bytes.at(i))));
    return result;
}

class FlashImageBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an
        // incomplete tool folder.
        ASSERT_TRUE(tools.isReady());
        builder.setToolLocator(tools.locator());
    }

    // Presets of the type the device type runs, named apart so that their images differ.
    std::vector<std::unique_ptr<DevicePreset>> presets(const char *resource, int n)
    {
        std::vector<std::unique_ptr<DevicePreset>> result;
        for (int i = 0; i < n; ++i) {
            // The resource is read again on each pass, so the presets are separate objects and
            // renaming one leaves the others alone.
            result.push_back(DefaultPresets::read(DefaultPresets::resource(QLatin1String(resource))));
            result.back()->setName(QStringLiteral("Preset %1").arg(i));
        }
        return result;
    }
    // The list borrows the presets: the vector must stay alive until the build that uses the list
    // has returned.
    static QList<const DevicePreset *> pointers(const std::vector<std::unique_ptr<DevicePreset>> &presets)
    {
        QList<const DevicePreset *> result;
        for (const auto &preset : presets)
            result << preset.get();
        return result;
    }
    // Gives the preset's bytes before the bits are mirrored. Callers wrap it in bitReversed() to
    // compare with flash content, while the size can be compared with the 16384 byte slot
    // directly.
    QByteArray image(const DevicePreset *preset) const
    {
        return BinaryConverter(&ApplicationRepository::repository()).convertPresetToBinary(preset);
    }

    FlashToolFolder tools;
    FlashImageBuilder builder {&ApplicationRepository::repository()};
};

TEST_F(FlashImageBuilderTest, PresetsLieBitReversedInTheirSlotsAndTheRestIsFilled)
{
    const auto three = presets("default-zub-2way.xml", 3);
    const QString file = tools.path(QStringLiteral("out.flash"));
    ASSERT_TRUE(builder.build(pointers(three), 132, 16, file)) << builder.errorString().toStdString();

    const QByteArray flash = tools.read(QStringLiteral("out.flash"));
    ASSERT_EQ(flash.size(), 0x200000);
    // This byte tells which loader was put in: type 132 is expected to show 0x12 here, while type
    // 64 shows 0x34 in the next test.
    EXPECT_EQ(flash.mid(0x100, 0x100), QByteArray(0x100, '\x12'));
    quint32 end = 0;
    for (int i = 0; i < 3; ++i) {
        const QByteArray expected = bitReversed(image(three.at(size_t(i)).get()));
        // The slots of the three presets begin at 0x10000, 0x14000 and 0x18000.
        const quint32 offset = quint32(65536 + 16384 * i);
        // A larger image would run into the next slot, and the comparisons below would then
        // contradict one another.
        ASSERT_LE(expected.size(), 16384);
        EXPECT_EQ(flash.mid(int(offset), expected.size()), expected) << i;
        end = offset + quint32(expected.size());
    }
    // Guards the fill check below: preset data reaching past 0x30000 would be mistaken for wrong
    // fill. Three full slots would end at 0x1c000.
    ASSERT_LE(end, 0x30000u);
    EXPECT_EQ(flash.mid(0x30000), QByteArray(0x200000 - 0x30000, '\xff'));
}

TEST_F(FlashImageBuilderTest, TheDeviceTypeChoosesLoaderAndFlashSize)
{
    // The sizes follow from Mbit / 8: 16 Mbit is 0x200000 bytes, 4 Mbit is 0x80000 and 2 Mbit is
    // 0x40000. Type 64 yields 0x40000 whether 16 or 4 is configured, so its size must not depend
    // on that setting.
    const struct
    {
        DeviceConfigRepo::DeviceTypeId deviceType;
        const char *resource;
        int configuredMbit;
        int size;
        char loaderByte;
    } cases[] = {
        {64, "default-dolk.xml", 16, 0x40000, '\x34'},
        {64, "default-dolk.xml", 4, 0x40000, '\x34'},
        {132, "default-zub-2way.xml", 16, 0x200000, '\x12'},
        {132, "default-zub-2way.xml", 4, 0x80000, '\x12'},
        {135, "default-zub-1way.xml", 2, 0x40000, '\x12'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.deviceType);
        SCOPED_TRACE(c.configuredMbit);
        const auto two = presets(c.resource, 2);
        // The cases share one file name. After the 0x200000 byte image comes one of 0x80000 bytes,
        // so the size check also shows that no tail of the longer image is left.
        const QString file = tools.path(QStringLiteral("sized.flash"));
        ASSERT_TRUE(builder.build(pointers(two), c.deviceType, c.configuredMbit, file))
            << builder.errorString().toStdString();
        const QByteArray flash = tools.read(QStringLiteral("sized.flash"));
        EXPECT_EQ(flash.size(), c.size);
        EXPECT_EQ(flash.mid(0x100, 0x100), QByteArray(0x100, c.loaderByte));
        const QByteArray second = bitReversed(image(two.at(1).get()));
        // 81920 is 65536 + 16384, the start of the second slot.
        EXPECT_EQ(flash.mid(81920, second.size()), second);
        EXPECT_EQ(flash.right(1), QByteArray(1, '\xff'));
    }
}

TEST_F(FlashImageBuilderTest, PresetsBeyondTheFillStartAreAllKept)
{
    // Presets 8 and up lie in the filled range; the fill must not contradict them.
    const auto twelve = presets("default-dolk.xml", 12);
    const QString file = tools.path(QStringLiteral("full.flash"));
    ASSERT_TRUE(builder.build(pointers(twelve), 64, 16, file)) << builder.errorString().toStdString();
    const QByteArray flash = tools.read(QStringLiteral("full.flash"));
    // Twelve slots fill this flash exactly: 65536 + 12 * 16384 = 262144 = 0x40000.
    ASSERT_EQ(flash.size(), 0x40000);
    const QByteArray first = bitReversed(image(twelve.front().get()));
    EXPECT_EQ(flash.mid(65536, first.size()), first);
    for (int i : {8, 9, 10, 11}) {
        const QByteArray expected = bitReversed(image(twelve.at(size_t(i)).get()));
        // Preset 8 starts at 65536 + 8 * 16384 = 0x30000, the very address where the fill begins.
        EXPECT_EQ(flash.mid(65536 + 16384 * i, expected.size()), expected) << i;
        // What the preset leaves free in its slot must still be filled, up to the slot's last
        // byte.
        EXPECT_EQ(flash.mid(65536 + 16384 * i + expected.size(), 16384 - expected.size()),
                  QByteArray(16384 - expected.size(), '\xff'))
            << i;
    }

    // The same overlap in the larger flash: the eleventh preset has index 10 and starts at
    // 0x38000, above the fill start.
    const auto eleven = presets("default-zub-2way.xml", 11);
    ASSERT_TRUE(builder.build(pointers(eleven), 132, 16, file)) << builder.errorString().toStdString();
    const QByteArray last = bitReversed(image(eleven.back().get()));
    EXPECT_EQ(tools.read(QStringLiteral("full.flash")).mid(65536 + 16384 * 10, last.size()), last);
}

TEST_F(FlashImageBuilderTest, AnImageWrittenThroughALinkReplacesTheFileItPointsTo)
{
    // Spaces, umlauts, quotes, '#', '&' and the '%' in the file name would be altered by shell
    // parsing, URL decoding or format strings, so the path must reach the tool unchanged.
    const QString shared = tools.path(QStringLiteral("Share/Bühne 2 (neu) #1 & 'Süd'"));
    ASSERT_TRUE(QDir().mkpath(shared));
    const QString file = QDir(shared).filePath(QStringLiteral("Halle 50%.flash"));
    ASSERT_TRUE(tools.write(QStringLiteral("Share/Bühne 2 (neu) #1 & 'Süd'/Halle 50%.flash"), "an older image"));
    const QString link = tools.path(QStringLiteral("aktuell.flash"));
    ASSERT_TRUE(QFile::link(file, link));
    const auto one = presets("default-zub-2way.xml", 1);

    ASSERT_TRUE(builder.build(pointers(one), 132, 16, link)) << builder.errorString().toStdString();
    // Both checks are needed. Had the link itself been replaced by a regular file, the target
    // would still hold its 14 bytes of old text.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(file).size(), 0x200000);
}

TEST_F(FlashImageBuilderTest, AnImageWhoseNameLeavesNoRoomForTheTemporarySuffixIsWritten)
{
    // 255 bytes: a legal name, to which the suffix of the tool's output file could not be added.
    const QString name = QString(124, QChar(0x00fc)) + QStringLiteral("a.flash");
    // The 124 umlauts take two bytes each in UTF-8, which makes 248, and "a.flash" adds 7.
    ASSERT_EQ(name.toUtf8().size(), 255);
    ASSERT_TRUE(tools.write(name, "an older image"));
    const auto one = presets("default-zub-2way.xml", 1);

    ASSERT_TRUE(builder.build(pointers(one), 132, 16, tools.path(name))) << builder.errorString().toStdString();
    EXPECT_EQ(QFileInfo(tools.path(name)).size(), 0x200000);
}

TEST_F(FlashImageBuilderTest, RefusalsNameTheirReasonAndKeepTheFile)
{
    const QString file = tools.path(QStringLiteral("kept.flash"));
    auto large = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
    large->setName(QStringLiteral("Large"));
    large->writeValue({TuvTags::Device, TuvTags::Output, 0, TuvTags::Fir},
                      QVariant::fromValue(FloatVector(QVector<float>(4096, 0.25f))));
    // 4096 coefficients at four bytes would make 16384 bytes, exactly one slot, so this confirms
    // that the whole image really is too large.
    ASSERT_GT(image(large.get()).size(), 16384);
    // A thirteenth slot would end at 65536 + 13 * 16384 = 278528, past the 262144 bytes of this
    // flash.
    const auto thirteen = presets("default-dolk.xml", 13);
    const auto one = presets("default-zub-2way.xml", 1);

    // Both locators start as working copies and lose one thing each, so that the message can be
    // traced to a single cause.
    ToolLocator withoutTools = tools.locator();
    withoutTools.setProgramSearchPaths({});
    ToolLocator withoutLoader = tools.locator();
    withoutLoader.setApplicationFolder(tools.path(QStringLiteral("nothing-here")));

    // The null preset stands at index 1 and is reported as row 2, because the message counts rows
    // from 1.
    const struct
    {
        const char *what;
        QList<const DevicePreset *> presets;
        DeviceConfigRepo::DeviceTypeId deviceType;
        ToolLocator locator;
        const char *message;
    } cases[] = {
        {"over 16 KB", {one.front().get(), large.get()}, 132, tools.locator(), "\"Large\" takes"},
        {"more than the flash takes", pointers(thirteen), 64, tools.locator(), "at most 12 presets"},
        {"unreadable row", {one.front().get(), nullptr}, 132, tools.locator(), "row 2 cannot be read"},
        {"no tool", pointers(one), 132, withoutTools, "srec_cat was not found"},
        {"no loader", pointers(one), 132, withoutLoader, "zub_v1.0.ldr was not found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, so a file damaged in one case cannot affect the verdict on
        // the next.
        ASSERT_TRUE(tools.write(QStringLiteral("kept.flash"), "before"));
        builder.setToolLocator(c.locator);
        EXPECT_FALSE(builder.build(c.presets, c.deviceType, 16, file));
        EXPECT_TRUE(builder.errorString().contains(QLatin1String(c.message))) << builder.errorString().toStdString();
        EXPECT_EQ(tools.read(QStringLiteral("kept.flash")), QByteArray("before"));
    }
}

TEST_F(FlashImageBuilderTest, AToolThatFailsOrRunsTooLongFails)
{
    const auto one = presets("default-zub-2way.xml", 1);
    const QString file = tools.path(QStringLiteral("kept.flash"));
    // The scripts take the place of srec_cat. An exit code of 0 is not enough for success: the
    // second script writes nothing, and the empty image must be refused.
    const struct
    {
        const char *what;
        QByteArray script;
        const char *message;
    } cases[] = {
        {"exit code", "#!/bin/sh\necho 'srec_cat: boom' >&2\nexit 3\n", "boom"},
        {"no image", "#!/bin/sh\nexit 0\n", "wrote an image of 0 bytes"},
        // The limit passes long before the tool would end successfully.
        {"too long", "#!/bin/sh\nexec sleep 30\n", "did not finish within 300 ms"},
    };
    // The limit applies to all three scripts, but the first two end by themselves. In the third,
    // exec turns the shell into sleep, so stopping the process leaves no child behind.
    builder.setTimeout(300);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(tools.installProgram(QStringLiteral("srec_cat"), c.script));
        ASSERT_TRUE(tools.write(QStringLiteral("kept.flash"), "before"));
        EXPECT_FALSE(builder.build(pointers(one), 132, 16, file));
        EXPECT_TRUE(builder.errorString().contains(QLatin1String(c.message))) << builder.errorString().toStdString();
        EXPECT_EQ(tools.read(QStringLiteral("kept.flash")), QByteArray("before"));
    }
}

} // namespace
