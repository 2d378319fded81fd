/*
 * Checks how a folder of setup files becomes rows of device types. Each test builds a DspLibrary
 * from one shared device repository and a folder path, then compares the rows with what the
 * repository says for the same type ids. The first two tests need file names alone, in temporary
 * folders; the last one reads the folder the build ships and opens a setup as a project. Where log
 * output is checked, the repository has to exist before the capture starts.
 */
#include "presetlogic/zubdeviceconfigrepo.h"
#include "support/logcapture.h"
#include "system/library/dsplibrary.h"
#include "zubdeveloper/project/dbmanager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const ZUBDeviceConfigRepo &repository()
{
    // Allocated once and not deleted, so the reference stays valid until the process ends,
    // whatever the order of static destruction.
    static const auto *repo = new ZUBDeviceConfigRepo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"),
                                                      QStringLiteral(":/dolkconfig"), QStringLiteral(":/userconfig"),
                                                      QStringLiteral(":/vmconfig"));
    return *repo;
}

void touch(const QDir &dir, const QString &name)
{
    QFile file(dir.absoluteFilePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
}

TEST(DspLibrary, TypeIdsFromFileNamesInNameOrderWithModelNames)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QDir dir(tmp.path());
    for (const char *name : {"Main Hall-42.zubp", "Main-Hall-42.zubp", "Stage- 42 .zubp", "-42.zubp", "Stage.zubp",
                             "X-154.ZUBP", "c-140.zubp", "b-140.zubp", "notes-140.txt"})
        touch(dir, QString::fromUtf8(name));
    // A folder with a fitting name gives no row; it would stand between -42 and Main Hall.
    ASSERT_TRUE(dir.mkdir(QStringLiteral("D-140.zubp")));

    repository();
    LogCapture log;
    const DspLibrary library(&repository(), tmp.path());

    // In name order, capitals before small letters: -42, Main Hall, Main-Hall, Stage- 42, X-154, b
    // and c. Main-Hall-42 keeps its row but gets 0, since what follows its first hyphen is no
    // number; the blanks around 42 do no harm. Stage.zubp has no hyphen and gets no row.
    const QList<int> expected{42, 42, 0, 42, 154, 140, 140};
    ASSERT_EQ(library.rowCount(), expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        EXPECT_EQ(library.deviceTypeId(row), expected.at(row)) << row;
        const QString name = repository().deviceNameByTypeId(expected.at(row));
        EXPECT_EQ(library.deviceTypeName(row), name) << row;
        EXPECT_EQ(library.data(library.index(row), Qt::DisplayRole).toString(), name) << row;
        EXPECT_FALSE(library.data(library.index(row), Qt::UserRole).isValid()) << row;
    }
    EXPECT_EQ(library.deviceTypeName(4), QStringLiteral("ZUB A4-2400 X"));
    EXPECT_EQ(library.deviceTypeName(5), QStringLiteral("ZUB M2-400"));
    // Rows outside the list answer with type 0 instead of failing.
    EXPECT_EQ(library.deviceTypeId(-1), 0);
    EXPECT_EQ(library.deviceTypeId(library.rowCount()), 0);
    EXPECT_EQ(library.deviceTypeName(library.rowCount()), repository().deviceNameByTypeId(0));

    EXPECT_EQ(log.count(QtCriticalMsg), 1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("DSP setup definition Stage.zubp doesn't adhere to naming "
                                                           "scheme \"<name>-<typeid>.zubp\". Ignoring")));
}

TEST(DspLibrary, MissingFolderGivesNoRowsAndNoMessage)
{
    QTemporaryDir tmp;
    repository(); // made before the log is watched
    LogCapture log;
    const DspLibrary library(&repository(), QDir(tmp.path()).absoluteFilePath(QStringLiteral("amp-library")));
    EXPECT_EQ(library.rowCount(), 0);
    EXPECT_EQ(library.deviceTypeId(0), 0);
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(DspLibrary, TheBuildShipsTheDemoProjectAsASetup)
{
    // A new installation offers at least this amplifier in the add-DSP dialog.
    const DspLibrary library(&repository(), QStringLiteral(QUORLIN_AMP_LIBRARY_DIR));
    ASSERT_GE(library.rowCount(), 1);
    // Stays -1 when no row has type 135, so the check after the loop stops the test before the row
    // is used.
    int demo = -1;
    for (int row = 0; row < library.rowCount(); ++row) {
        if (library.deviceTypeId(row) == 135)
            demo = row;
    }
    ASSERT_GE(demo, 0);
    EXPECT_EQ(library.deviceTypeName(demo), repository().deviceNameByTypeId(135));
    EXPECT_FALSE(library.deviceTypeName(demo).isEmpty());

    // The setup is the demo project itself, of the type its name gives.
    const QString file = QDir(QStringLiteral(QUORLIN_AMP_LIBRARY_DIR)).absoluteFilePath("Demo2Way-135.zubp");
    const std::unique_ptr<DbManager> setup = DbManager::makeReadonlyDbManager(&repository(), file);
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->fileState(), DbManager::FileState::Ok);
    EXPECT_EQ(setup->deviceTypeId(), 135);
}

} // namespace
