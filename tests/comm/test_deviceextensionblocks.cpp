/*
 * Pins the bytes of the identity and model blocks that are written into a device's extension. The
 * builders are compared with byte strings spelled out by hand, so a shifted field or a changed
 * byte order shows up at once. A last test feeds built model blocks to the reading side,
 * DeviceDataExtension and the Zub helpers, to show that writer and reader agree on the layout.
 */
#include "comm/deviceextensionblocks.h"
#include "preset/devicedata.h"
#include "preset/devicedataextension.h"
#include "presetlogic/zubdevicehelper.h"

#include <gtest/gtest.h>

namespace {

QByteArray zeros(int n)
{
    // The length is given explicitly because a C string literal would end at its first zero.
    return QByteArray(n, '\0');
}

TEST(DeviceExtensionBlocks, IdentityBlockCarriesFeaturesTypeSerialAndVendor)
{
    // Type 02, then the total length 0x12 = 18. The features take four bytes, the type id, serial
    // and vendor two each, low byte first (0x1234 is 34 12), and six zeros fill the rest.
    const QByteArray expected = QByteArray::fromHex("021241000000341207000300000000000000");
    EXPECT_EQ(makeIdentityBlock(0x41, 0x1234, 7, QelTypes::VendorId(3)), expected);

    tDeviceData record;
    record.setFeatures(0x41);
    record.setTypeId(0x1234);
    record.setSerial(7);
    // The vendor id to be written replaces the one the device reports.
    record.setVendorId(QelTypes::VendorId(1));
    EXPECT_EQ(makeIdentityBlock(DeviceData(record), QelTypes::VendorId(3)), expected);
}

struct ModelCase
{
    const char *name;
    // Holds UTF-16 text; the block carries one Latin-1 byte per character, so the a-umlaut becomes
    // E4.
    QString modelName;
    quint16 modelId;
    QByteArray expected;
};

class ModelBlock : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P(ModelBlock, HoldsTheLatin1NameInItsFieldAndTheModelId)
{
    const QByteArray block = makeModelBlock(GetParam().modelName, GetParam().modelId);
    ASSERT_EQ(block.size(), DeviceExtensionBlocks::ModelBlockSize);
    // Compared as hex so that a mismatch prints readable bytes.
    EXPECT_EQ(block.toHex(), GetParam().expected.toHex());
}

// Each block has 2 + 24 + 2 + 22 = 50 (0x32) bytes: head, name field, model id, zeros. "Virtual
// Device" fills 14 of the 24 name bytes, leaving 10 zeros.
INSTANTIATE_TEST_SUITE_P(Names, ModelBlock,
                         ::testing::Values(ModelCase {"Short", QStringLiteral("Virtual Device"), 0xFFFF,
                                                      QByteArray::fromHex("0432") + "Virtual Device" + zeros(10)
                                                          + QByteArray::fromHex("FFFF") + zeros(22)},
                                           // 30 characters: the first 23, and the zero that ends every name.
                                           ModelCase {"TooLong", QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"),
                                                      0x0102,
                                                      QByteArray::fromHex("0432") + "ABCDEFGHIJKLMNOPQRSTUVW" + zeros(1)
                                                          + QByteArray::fromHex("0201") + zeros(22)},
                                           ModelCase {"Latin1", QStringLiteral("B\u00e4r"), 3,
                                                      QByteArray::fromHex("0432") + QByteArray::fromHex("42E472")
                                                          + zeros(21) + QByteArray::fromHex("0300") + zeros(22)},
                                           ModelCase {"Empty", QString(), 0, QByteArray::fromHex("0432") + zeros(48)}),
                         [](const ::testing::TestParamInfo<ModelCase> &info) { return info.param.name; });

// What the application writes into a model block is what it reads back from the device's extension.
TEST(ModelBlockRoundTrip, GivesBackTheNameAsFarAsTheFieldHoldsIt)
{
    // The rows with 23 and 24 letters sit on either side of the limit: W is the last letter that
    // fits.
    const struct
    {
        QString written;
        QString readBack;
    } cases[] = {
        {QStringLiteral("Column 12"), QStringLiteral("Column 12")},
        {QStringLiteral("B\u00e4r <&> \"Hall\""), QStringLiteral("B\u00e4r <&> \"Hall\"")},
        {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVW"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVW")},
        {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVW")},
        {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVW")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        const QByteArray block = makeModelBlock(c.written, 0x1234);
        // Always a zero at the field's end: the device ends the name there.
        EXPECT_EQ(block.at(2 + DeviceExtensionBlocks::ModelNameFieldSize - 1), '\0');
        const DeviceDataExtension extension(block);
        EXPECT_EQ(Zub::modelName(extension), c.readBack);
        EXPECT_EQ(Zub::modelId(extension), 0x1234);
    }
}

} // namespace
