/*
 * Checks how FirmwareRepository builds its index from file names and answers look-ups by device
 * type, separately for firmware and boot loaders. The constructor scans a folder and addToIndex
 * adds single files; both paths are tested, the second where the order of indexing matters.
 * Look-ups then return a path, a version or whether a boot-loader update is due. Files that do not
 * fit the naming scheme leave a critical log line and no entry. Since a plain folder scan gives
 * the tests no say over order, the fixture keeps a second, empty folder to start from.
 */
#include "comm/firmwarerepository.h"
#include "comm/testfiles.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {
// Only the type id is set, which is what these look-ups select by.
DeviceData ofType(int typeId)
{
    tDeviceData record;
    record.setTypeId(quint16(typeId));
    return DeviceData(record);
}

// The milder sounding complaint is for names that do not split into name, type, version and an
// admitted suffix; the one below is for names that split but hold an unreadable type or version.
const QString Incomplete = QStringLiteral("misses at least one part of naming scheme");
const QString Disobeys = QStringLiteral("doesn't obey naming scheme");

// The whole line is compared, so rewording it in the repository breaks the test. It names the
// suffix .sfwu even when .fwu is admitted too, as the .bin case shows.
QString logLine(const QString &file, const QString &what)
{
    return QStringLiteral("Firmware file %1 %2 \"<name>-<typeId>-<version>.sfwu\". Ignoring.").arg(file, what);
}

// One file name with the outcome expected for it. For refused names, typeId is the type under
// which nothing may be found.
struct NameCase
{
    const char *name;
    bool admitFwu;
    // Null for a file that is indexed.
    const QString *complaint;
    int typeId;
    bool bootloader;
    FirmwareVersionNumber version;
};

class TypeFolder : public ::testing::Test
{
protected:
    // Returns the full path, which tests compare with what the repository hands out. The file's
    // content is just its own name.
    QString add(const QString &name) { return TestFiles::write(dir.filePath(name), name.toUtf8()); }
    // A repository of an empty folder given the files in this order.
    std::unique_ptr<FirmwareRepository> indexedInOrder(const QStringList &paths)
    {
        // Starting on the empty folder means the constructor indexes nothing, so the given list
        // alone decides the order.
        auto repo = std::make_unique<FirmwareRepository>(empty.path(), false);
        for (const QString &path : paths)
            repo->addToIndex(QFileInfo(path));
        return repo;
    }

    QTemporaryDir dir;
    QTemporaryDir empty;
};
} // namespace

TEST(FirmwareRepository, FileNamesAgainstTheNamingScheme)
{
    const QList<NameCase> cases {
        {"name-12-1.2.3.4.sfwu", false, nullptr, 12, false, FirmwareVersionNumber(1, 2, 3, 4)},
        {"my-long-name-130-2.0.0.17.sfwu", false, nullptr, 130, false, FirmwareVersionNumber(2, 0, 0, 17)},
        {"name- 12 - 1.2.3.4 .sfwu", false, nullptr, 12, false, FirmwareVersionNumber(1, 2, 3, 4)},
        {"name-12bl-1.2.3.4.sfwu", false, nullptr, 12, true, FirmwareVersionNumber(1, 2, 3, 4)},
        {"name-12-1.2.3.4.fwu", true, nullptr, 12, false, FirmwareVersionNumber(1, 2, 3, 4)},
        {"name-12-1.2.3.4.fwu", false, &Incomplete, 12, false, {}},
        {"name-12-1.2.3.4.SFWU", false, &Incomplete, 12, false, {}},
        {"name-12-1.2.3.4.bin", true, &Incomplete, 12, false, {}},
        {"readme.txt", false, &Incomplete, 12, false, {}},
        {"12-1.2.3.4.sfwu", false, &Incomplete, 12, false, {}},
        {"name-x-1.2.3.4.sfwu", false, &Disobeys, 12, false, {}},
        {"name-12-1.2.3.sfwu", false, &Disobeys, 12, false, {}},
        {"name-12-1.2.3.256.sfwu", false, &Disobeys, 12, false, {}},
        {"name-12bl-300.0.0.0.sfwu", false, &Disobeys, 12, true, {}},
        {"name-12-1.2.3.255.sfwu", false, nullptr, 12, false, FirmwareVersionNumber(1, 2, 3, 255)},
        {"name-12BL-1.2.3.4.sfwu", false, &Disobeys, 12, true, {}},
    };
    for (const NameCase &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(name.toStdString() + (c.admitFwu ? " (fwu admitted)" : ""));
        // A fresh folder for each case, so the repository sees exactly one file and any log line
        // belongs to it.
        QTemporaryDir own;
        const QString path = TestFiles::write(own.filePath(name), QByteArray());
        // Has to exist before the repository, whose constructor already scans the folder and
        // complains.
        LogCapture log;
        const FirmwareRepository repo(own.path(), c.admitFwu);
        const DeviceData data = ofType(c.typeId);
        if (c.complaint) {
            EXPECT_TRUE(log.contains(QtCriticalMsg, logLine(name, *c.complaint))) << log.texts().join('\n').toStdString();
            EXPECT_EQ(log.count(QtCriticalMsg), 1);
        } else {
            EXPECT_EQ(log.count(QtCriticalMsg), 0);
        }
        // A boot-loader file must not be offered as firmware, nor the reverse, so for an indexed
        // name exactly one of the two look-ups gives the path.
        const bool firmware = !c.complaint && !c.bootloader;
        EXPECT_EQ(repo.filename(data), firmware ? path : QString());
        EXPECT_EQ(repo.versionNumber(data), firmware ? c.version : FirmwareVersionNumber());
        const bool bootloader = !c.complaint && c.bootloader;
        EXPECT_EQ(repo.blFilename(data, c.version.isValid() ? c.version : FirmwareVersionNumber(1, 2, 3, 0)),
                  bootloader ? path : QString());
    }
}

TEST_F(TypeFolder, HighestVersionWinsWhateverTheOrder)
{
    const QString older = add(QStringLiteral("a-12-1.2.3.4.sfwu"));
    const QString newer = add(QStringLiteral("b-12-1.2.3.9.sfwu"));
    for (const bool newerFirst : {false, true}) {
        SCOPED_TRACE(newerFirst);
        LogCapture log;
        const auto repo = indexedInOrder(newerFirst ? QStringList {newer, older} : QStringList {older, newer});
        EXPECT_EQ(repo->filename(ofType(12)), newer);
        EXPECT_EQ(repo->versionNumber(ofType(12)), FirmwareVersionNumber(1, 2, 3, 9));
        // Two files for one type leave one surplus, whether the second one indexed wins or loses.
        EXPECT_EQ(log.count(QtWarningMsg), 1);
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Found surplus firmware file for typeId 12")));
    }
    // Indexed from the folder, too.
    const FirmwareRepository repo(dir.path(), false);
    EXPECT_EQ(repo.filename(ofType(12)), newer);
}

TEST_F(TypeFolder, EqualVersionsLeaveTheFileIndexedLast)
{
    const QString first = add(QStringLiteral("a-12-1.2.3.4.sfwu"));
    const QString second = add(QStringLiteral("b-12-1.2.3.4.sfwu"));
    // The file named second goes in first and is displaced by the other: on equal versions the
    // later one replaces the earlier.
    EXPECT_EQ(indexedInOrder({second, first})->filename(ofType(12)), first);
}

TEST_F(TypeFolder, TypesAreKeptApart)
{
    const QString twelve = add(QStringLiteral("amp-12-1.0.0.0.sfwu"));
    const QString thirteen = add(QStringLiteral("amp-13-2.0.0.0.sfwu"));
    // A boot loader with a higher version than the firmware of its type; it must not affect the
    // firmware look-up for 13.
    add(QStringLiteral("amp-13bl-2.0.0.5.sfwu"));
    const FirmwareRepository repo(dir.path(), false);
    EXPECT_EQ(repo.filename(ofType(12)), twelve);
    EXPECT_EQ(repo.filename(ofType(13)), thirteen);
    EXPECT_EQ(repo.versionNumber(ofType(13)), FirmwareVersionNumber(2, 0, 0, 0));
    // No boot loader of type 12 is listed, so only the comparison of required and current remains.
    EXPECT_FALSE(repo.blUpdateRequired(ofType(12), FirmwareVersionNumber(2, 0, 0, 0), FirmwareVersionNumber(2, 0, 0, 0)));
    EXPECT_TRUE(repo.blUpdateRequired(ofType(13), FirmwareVersionNumber(2, 0, 0, 0), FirmwareVersionNumber(2, 0, 0, 0)));
    EXPECT_TRUE(repo.blFilename(ofType(12), FirmwareVersionNumber(2, 0, 0, 0)).isEmpty());
}

TEST_F(TypeFolder, BootloaderRules)
{
    const QString bl5 = add(QStringLiteral("amp-12bl-1.2.3.5.sfwu"));
    const FirmwareRepository repo(dir.path(), false);
    const struct
    {
        FirmwareVersionNumber required;
        FirmwareVersionNumber current;
        bool updateRequired;
        QString file;
    } cases[] = {
        // Apart before the build number: whatever is listed.
        {FirmwareVersionNumber(1, 2, 3, 0), FirmwareVersionNumber(1, 2, 4, 0), true, bl5},
        {FirmwareVersionNumber(1, 4, 0, 0), FirmwareVersionNumber(1, 2, 3, 5), true, QString()},
        {FirmwareVersionNumber(1, 2, 3, 0), FirmwareVersionNumber(1, 2, 3, 0), true, bl5},
        {FirmwareVersionNumber(1, 2, 3, 5), FirmwareVersionNumber(1, 2, 3, 5), false, bl5},
        {FirmwareVersionNumber(1, 2, 3, 9), FirmwareVersionNumber(1, 2, 3, 7), false, bl5},
        {FirmwareVersionNumber(1, 3, 0, 0), FirmwareVersionNumber(1, 3, 0, 0), false, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.required.toString().toStdString() + " / " + c.current.toString().toStdString());
        EXPECT_EQ(repo.blUpdateRequired(ofType(12), c.required, c.current), c.updateRequired);
        EXPECT_EQ(repo.blFilename(ofType(12), c.required), c.file);
    }
}

// A boot loader newer than the device's makes the update required; the file handed out for it must be that newest
// one, not the one indexed last, which would take the boot loader back to an older build at every update.
TEST_F(TypeFolder, BootloaderOfferedIsTheNewestThatAgrees)
{
    const QString bl5 = add(QStringLiteral("a-12bl-1.2.3.5.sfwu"));
    const QString bl7 = add(QStringLiteral("b-12bl-1.2.3.7.sfwu"));
    for (const QStringList &order : {QStringList {bl7, bl5}, QStringList {bl5, bl7}}) {
        SCOPED_TRACE(order.join(QLatin1Char(',')).toStdString());
        const auto repo = indexedInOrder(order);
        // Build 6 lies between the two files: 7 is newer and makes the update due, whereas 5 alone
        // would not.
        EXPECT_TRUE(
            repo->blUpdateRequired(ofType(12), FirmwareVersionNumber(1, 2, 3, 6), FirmwareVersionNumber(1, 2, 3, 6)));
        EXPECT_EQ(repo->blFilename(ofType(12), FirmwareVersionNumber(1, 2, 3, 6)), bl7);
        // The build asked for does not steer the choice: builds 6 and 0 both get the newest file.
        EXPECT_EQ(repo->blFilename(ofType(12), FirmwareVersionNumber(1, 2, 3, 0)), bl7);
    }
}

TEST(FirmwareRepository, MissingFolderAnswersNothing)
{
    QTemporaryDir dir;
    const FirmwareRepository repo(dir.filePath(QStringLiteral("absent")), true);
    EXPECT_FALSE(repo.versionNumber(ofType(12)).isValid());
    // The answer for an unknown type is the invalid version, whose four numbers are -1, and not
    // 0.0.0.0.
    EXPECT_EQ(repo.versionNumber(ofType(12)), FirmwareVersionNumber(-1, -1, -1, -1));
    EXPECT_TRUE(repo.filename(ofType(12)).isEmpty());
    EXPECT_TRUE(repo.blFilename(ofType(12), FirmwareVersionNumber(1, 0, 0, 0)).isEmpty());
    // Required and current differ only in the build number and no file is listed, so nothing calls
    // for an update.
    EXPECT_FALSE(repo.blUpdateRequired(ofType(12), FirmwareVersionNumber(1, 0, 0, 0), FirmwareVersionNumber(1, 0, 0, 3)));
}

TEST_F(TypeFolder, ServesAsBootloaderRepositoryByName)
{
    add(QStringLiteral("amp-12bl-1.2.3.5.sfwu"));
    FirmwareRepository repo(dir.path(), false);
    QObject *object = &repo;
    // These casts go through Qt's meta-object system, the last two by class name as a string, so
    // renaming a class or dropping its declaration there breaks them at run time and not when
    // compiling.
    EXPECT_NE(qobject_cast<AbstractBootloaderRepository *>(object), nullptr);
    EXPECT_NE(object->qt_metacast("FirmwareRepository"), nullptr);
    EXPECT_NE(object->qt_metacast("AbstractBootloaderRepository"), nullptr);
    // Calls through the base reference, as code that knows just the interface would. Build 1 is
    // asked for and the listed build 5 agrees.
    const AbstractBootloaderRepository &bootloaders = repo;
    EXPECT_FALSE(bootloaders.blFilename(ofType(12), FirmwareVersionNumber(1, 2, 3, 1)).isEmpty());
}
