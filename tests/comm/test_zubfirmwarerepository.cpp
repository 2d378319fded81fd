/*
 * Checks how ZubFirmwareRepository indexes a folder by file name alone and which file it then
 * hands out for a device. The tests write their files first and construct the repository
 * afterwards, because the constructor does the scan and logs its warnings. Amplifier firmware is
 * looked up by vendor and variant, boot loaders by a type derived from the device type. For boot
 * loaders, the first three version parts must agree with the required version, and the newest
 * agreeing file wins.
 */
#include "comm/testfiles.h"
#include "comm/zubfirmwarerepository.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace test_zubfirmwarerepository {

namespace {
// The variant counts from 0 while file names count from 1, so device(1, 1) looks for "-1-2-". The
// default type 0x90 is 144, which maps to boot-loader type 135.
DeviceData device(int vendorId, int variant, int typeId = 0x90)
{
    tDeviceData record;
    record.setVendorId(QelTypes::VendorId(vendorId));
    record.setFirmwareVariant(quint8(variant));
    record.setTypeId(quint16(typeId));
    return DeviceData(record);
}

class FirmwareFolder : public ::testing::Test
{
protected:
    // The content is just the name, as nothing here reads it back; what counts is the returned
    // absolute path, which the lookups are compared with.
    QString add(const QString &name) { return TestFiles::write(dir.filePath(name), name.toUtf8()); }

    // A fresh folder for each test, removed with its content when the fixture is destroyed.
    QTemporaryDir dir;
};

const QString Ignored = QStringLiteral("doesn't obey naming scheme");
const QString Incomplete = QStringLiteral("misses at least one part of naming scheme");

struct NameCase
{
    const char *name;
    // Ignored files name their warning; indexed firmware names the device that finds it and the version.
    const char *warning;
    // For an ignored file, the device that might find it if it were indexed after all, such as
    // vendor 255 for "ff".
    int vendorId;
    int variant;
    // Left default for ignored files, where it is not compared.
    FirmwareVersionNumber version;
};
} // namespace

TEST_F(FirmwareFolder, FileNamesAgainstTheNamingScheme)
{
    // The vendor part is hexadecimal ("1e" is 30) and the variant is one above the device's ("3"
    // is found by variant 2). The name itself may hold dashes, blanks around the parts are
    // accepted, and the case of "v" and of the suffix does not matter. Vendors 0 and ff are
    // refused. Too few parts or another suffix gives the "misses" warning, a malformed part the
    // "doesn't obey" one.
    const QList<NameCase> cases {
        {"amp-1-3-v2.1.0.5.sfwu", nullptr, 1, 2, FirmwareVersionNumber(2, 1, 0, 5)},
        {"amp-1e-2-v1.0.0.0.sfwu", nullptr, 30, 1, FirmwareVersionNumber(1, 0, 0, 0)},
        {"my-amp-2-4-V1.2.0.17.SFWU", nullptr, 2, 3, FirmwareVersionNumber(1, 2, 0, 17)},
        {"amp- 3 - 4 - v1.0.0.1 .sfwu", nullptr, 3, 3, FirmwareVersionNumber(1, 0, 0, 1)},
        {"amp-0-2-v1.0.0.0.sfwu", "doesn't obey naming scheme", 0, 1, {}},
        {"amp-ff-2-v1.0.0.0.sfwu", "doesn't obey naming scheme", 255, 1, {}},
        {"amp-1-2-1.0.0.0.sfwu", "doesn't obey naming scheme", 1, 1, {}},
        {"amp-1-2-v1.0.0.sfwu", "doesn't obey naming scheme", 1, 1, {}},
        {"amp-1-2-v1.0.0.0.1.sfwu", "doesn't obey naming scheme", 1, 1, {}},
        // A device holds each part in a byte: it can never run, nor report, such a version.
        {"amp-1-2-v1.0.0.256.sfwu", "doesn't obey naming scheme", 1, 1, {}},
        {"amp-1-2-v300.0.0.0.sfwu", "doesn't obey naming scheme", 1, 1, {}},
        {"amp-1-2-v1.0.0.255.sfwu", nullptr, 1, 1, FirmwareVersionNumber(1, 0, 0, 255)},
        {"amp-1-x-v1.0.0.0.sfwu", "doesn't obey naming scheme", 1, 1, {}},
        {"amp-BL-2-v1.0.0.0.sfwu", "doesn't obey naming scheme", 1, 1, {}},
        {"amp-1-v1.0.0.0.sfwu", "misses at least one part of naming scheme", 1, 1, {}},
        {"amp-1-2-v1.0.0.0.bin", "misses at least one part of naming scheme", 1, 1, {}},
        {"readme.txt", "misses at least one part of naming scheme", 1, 1, {}},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name);
        // One folder per case, so that the repository sees a single file and no other case can
        // answer the lookup.
        QTemporaryDir own;
        const QString path = TestFiles::write(own.filePath(QString::fromUtf8(c.name)), QByteArray());
        // Must exist before the repository, whose constructor emits the warnings.
        LogCapture log;
        ZubFirmwareRepository repo(own.path());
        const DeviceData data = device(c.vendorId, c.variant);
        if (c.warning) {
            const QString expected = QStringLiteral("Firmware file %1 %2 \"<name>-<vendorId>-<variantId>-v<version>"
                                                    ".sfwu\". Ignoring.")
                                         .arg(QString::fromUtf8(c.name), QString::fromUtf8(c.warning));
            // The list has to hold the complete message, not just a part of it; on failure the
            // captured texts are printed.
            EXPECT_TRUE(log.texts().contains(expected)) << log.texts().join('\n').toStdString();
            EXPECT_FALSE(repo.versionNumber(data).isValid());
            EXPECT_TRUE(repo.filename(data).isEmpty());
        } else {
            EXPECT_EQ(log.count(QtWarningMsg), 0);
            EXPECT_EQ(repo.versionNumber(data), c.version);
            EXPECT_EQ(repo.filename(data), path);
        }
    }
}

TEST_F(FirmwareFolder, VendorsFiveToTwentyThreeShareVendorOnesFirmware)
{
    const QString vendorOne = add("amp-1-1-v2.0.0.0.sfwu");
    const QString vendorFour = add("amp-4-1-v2.0.0.4.sfwu");
    ZubFirmwareRepository repo(dir.path());
    // Takes both ends of the shared range and one vendor inside it; 4 and 24 below are the
    // neighbours just outside.
    for (const int vendor : {1, 5, 12, 23})
        EXPECT_EQ(repo.filename(device(vendor, 0)), vendorOne) << vendor;
    EXPECT_EQ(repo.filename(device(4, 0)), vendorFour);
    EXPECT_TRUE(repo.filename(device(24, 0)).isEmpty());
    // Same vendor but the next variant: there is no fallback to another variant's file.
    EXPECT_TRUE(repo.filename(device(1, 1)).isEmpty());
}

TEST_F(FirmwareFolder, HighestVersionWinsWhateverTheOrder)
{
    // The prefixes a and b swap which file is listed first. Versions 10 and 9 also tell a numeric
    // comparison from a textual one, in which "10" would sort before "9".
    for (const bool higherFirst : {true, false}) {
        SCOPED_TRACE(higherFirst);
        QTemporaryDir own;
        const QString high = own.filePath(higherFirst ? "a-1-2-v1.0.0.10.sfwu" : "b-1-2-v1.0.0.10.sfwu");
        const QString low = own.filePath(higherFirst ? "b-1-2-v1.0.0.9.sfwu" : "a-1-2-v1.0.0.9.sfwu");
        for (const QString &path : {high, low})
            TestFiles::write(path, QByteArray());
        LogCapture log;
        ZubFirmwareRepository repo(own.path());
        EXPECT_EQ(repo.filename(device(1, 1)), high);
        EXPECT_EQ(repo.versionNumber(device(1, 1)), FirmwareVersionNumber(1, 0, 0, 10));
        EXPECT_EQ(log.count(QtWarningMsg), 1);
        // The message gives the variant as in the file name, so 2 stands for device variant 1.
        EXPECT_TRUE(log.contains(QtWarningMsg, "Found surplus firmware file for vendorId=1, variantId=2"));
    }
}

// A file whose version has a part above 255 (a typo, 1.0.0.260 for 1.0.0.26) outranked the real newest file and was
// offered as an update to every device; the device then reported the version its image holds, never that one, so the
// update was reported as not taken and offered again. A boot loader of such a version was required at every update.
TEST_F(FirmwareFolder, AVersionNoDeviceCanHoldIsNeverOffered)
{
    const QString real = add("amp-1-2-v1.0.0.9.sfwu");
    add("amp-1-2-v1.0.0.260.sfwu");
    add("bl-bl-135-v2.0.0.300.sfwu");
    ZubFirmwareRepository repo(dir.path());
    EXPECT_EQ(repo.filename(device(1, 1)), real);
    EXPECT_EQ(repo.versionNumber(device(1, 1)), FirmwareVersionNumber(1, 0, 0, 9));
    const DeviceData data = device(1, 0, 0x90);
    EXPECT_FALSE(repo.blUpdateRequired(data, FirmwareVersionNumber(2, 0, 0, 0), FirmwareVersionNumber(2, 0, 0, 255)));
    EXPECT_TRUE(repo.blFilename(data, FirmwareVersionNumber(2, 0, 0, 0)).isEmpty());
}

TEST_F(FirmwareFolder, EqualVersionsLeaveTheFileListedLast)
{
    add("a-1-2-v1.0.0.1.sfwu");
    // Listed after "a-" only when case is ignored; by character code "B" (0x42) would come before
    // "a" (0x61).
    const QString last = add("B-1-2-v1.0.0.1.sfwu");
    ZubFirmwareRepository repo(dir.path());
    EXPECT_EQ(repo.filename(device(1, 1)), last);
}

TEST_F(FirmwareFolder, BootloaderTypeOfADevice)
{
    ZubFirmwareRepository repo(dir.path());
    // Pairs of device type and expected boot-loader type. The tried types from 128 to 153 give
    // 135, except 134, which keeps its own; 127 and 154, just outside, also map to themselves.
    const QList<QPair<int, int>> cases {{134, 134}, {128, 135}, {133, 135}, {135, 135},
                                        {153, 135}, {154, 154}, {127, 127}, {0x20, 0x20}};
    for (const auto &c : cases)
        EXPECT_EQ(repo.blDtiByDeviceData(device(1, 0, c.first)), c.second) << c.first;
}

TEST_F(FirmwareFolder, BootloaderUpdateRequired)
{
    struct Case
    {
        QStringList files;
        FirmwareVersionNumber required;
        FirmwareVersionNumber current;
        bool expected;
    };
    const QList<Case> cases {
        {{}, {2, 0, 0, 0}, {1, 9, 0, 0}, true},
        {{"bl-bl-135-v2.0.0.3.sfwu"}, {2, 0, 0, 0}, {2, 0, 0, 0}, true},
        {{"bl-bl-135-v2.0.0.0.sfwu"}, {2, 0, 0, 0}, {2, 0, 0, 0}, false},
        {{"bl-bl-135-v2.1.0.9.sfwu"}, {2, 0, 0, 0}, {2, 0, 0, 0}, false},
        // Another boot-loader type does not count.
        {{"bl-bl-134-v2.0.0.3.sfwu"}, {2, 0, 0, 0}, {2, 0, 0, 0}, false},
        {{"bl-bl-135-v1.2.3.5.sfwu"}, {1, 2, 3, 5}, {1, 2, 3, 5}, false},
        {{}, {1, 2, 3, 0}, {1, 2, 4, 0}, true},
    };
    for (const Case &c : cases) {
        // Names the failing row by its files and required version, as the rows have no title.
        SCOPED_TRACE(c.files.join(',').toStdString() + " " + c.required.toString().toStdString());
        QTemporaryDir own;
        for (const QString &name : c.files)
            TestFiles::write(own.filePath(name), QByteArray());
        ZubFirmwareRepository repo(own.path());
        // Device type 0x90 looks up boot-loader type 135.
        EXPECT_EQ(repo.blUpdateRequired(device(1, 0, 0x90), c.required, c.current), c.expected);
    }
}

// A boot loader newer than the device's makes the update required; the file handed out for it must be that newest
// one, not the one whose name sorts last, which would take the boot loader back to an older build at every update.
TEST_F(FirmwareFolder, BootloaderFileIsTheNewestThatAgrees)
{
    for (const bool newerSortsFirst : {true, false}) {
        SCOPED_TRACE(newerSortsFirst);
        QTemporaryDir own;
        const QString newer = TestFiles::write(
            own.filePath(newerSortsFirst ? "a-bl-135-v2.0.0.3.sfwu" : "z-bl-135-v2.0.0.3.sfwu"), QByteArray());
        TestFiles::write(own.filePath(newerSortsFirst ? "z-bl-135-v2.0.0.1.sfwu" : "a-bl-135-v2.0.0.1.sfwu"),
                         QByteArray());
        const QString other = TestFiles::write(own.filePath("bl-bl-154-v2.0.0.2.sfwu"), QByteArray());
        ZubFirmwareRepository repo(own.path());
        const DeviceData data = device(1, 0, 0x90);
        EXPECT_TRUE(repo.blUpdateRequired(data, FirmwareVersionNumber(2, 0, 0, 2), FirmwareVersionNumber(2, 0, 0, 2)));
        EXPECT_EQ(repo.blFilename(data, FirmwareVersionNumber(2, 0, 0, 2)), newer);
        EXPECT_EQ(repo.blFilename(data, FirmwareVersionNumber(2, 0, 0, 0)), newer);
        EXPECT_EQ(repo.blFilename(device(1, 0, 154), FirmwareVersionNumber(2, 0, 0, 7)), other);
        // The third part differs (1 against 0), so neither file of type 135 agrees.
        EXPECT_TRUE(repo.blFilename(data, FirmwareVersionNumber(2, 0, 1, 0)).isEmpty());
        // Boot-loader files are no firmware files.
        EXPECT_TRUE(repo.filename(device(1, 134)).isEmpty());
    }
}

TEST_F(FirmwareFolder, MissingFolderAnswersNothing)
{
    LogCapture log;
    ZubFirmwareRepository repo(dir.filePath("absent"));
    const DeviceData data = device(1, 0);
    EXPECT_FALSE(repo.versionNumber(data).isValid());
    EXPECT_TRUE(repo.filename(data).isEmpty());
    EXPECT_TRUE(repo.blFilename(data, FirmwareVersionNumber(1, 0, 0, 0)).isEmpty());
    EXPECT_FALSE(repo.blUpdateRequired(data, FirmwareVersionNumber(1, 0, 0, 0), FirmwareVersionNumber(1, 0, 0, 0)));
    EXPECT_TRUE(repo.blUpdateRequired(data, FirmwareVersionNumber(1, 1, 0, 0), FirmwareVersionNumber(1, 0, 0, 0)));
}

TEST_F(FirmwareFolder, SubfoldersAndHiddenFilesAreNotScanned)
{
    // Both the folder and the hidden file carry a name that would otherwise match vendor 1,
    // variant 0.
    ASSERT_TRUE(QDir(dir.path()).mkdir("amp-1-1-v1.0.0.0.sfwu"));
    add(".amp-1-1-v1.0.0.1.sfwu");
    LogCapture log;
    ZubFirmwareRepository repo(dir.path());
    EXPECT_TRUE(repo.filename(device(1, 0)).isEmpty());
    // Skipped entries are passed over silently, unlike files with a bad name, which are warned
    // about.
    EXPECT_EQ(log.count(QtWarningMsg), 0);
}

TEST_F(FirmwareFolder, ServesAsBootloaderRepositoryThroughItsInterface)
{
    add("bl-bl-135-v3.0.0.1.sfwu");
    ZubFirmwareRepository repo(dir.path());
    // Starts from a plain QObject because qobject_cast finds an interface only if the class
    // declares it to Qt's meta-object system.
    QObject *object = &repo;
    const AbstractBootloaderRepository *blRepo = qobject_cast<AbstractBootloaderRepository *>(object);
    ASSERT_NE(blRepo, nullptr);
    EXPECT_TRUE(
        blRepo->blUpdateRequired(device(1, 0), FirmwareVersionNumber(3, 0, 0, 0), FirmwareVersionNumber(3, 0, 0, 0)));
    // Only the end is compared, as the repository returns the path with its folder.
    EXPECT_TRUE(
        blRepo->blFilename(device(1, 0), FirmwareVersionNumber(3, 0, 0, 0)).endsWith("bl-bl-135-v3.0.0.1.sfwu"));
}

} // namespace test_zubfirmwarerepository
