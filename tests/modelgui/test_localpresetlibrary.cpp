#include "presetlibraryfixture.h"

#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "support/filesizelimit.h"
#include "support/logcapture.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <limits>

#include <sys/mount.h>

namespace {

// A folder on a small file system of its own, which can later be made to take no writes; unmounted when it goes.
class OwnMount
{
public:
    explicit OwnMount(const QString &folder)
        : m_path(QFile::encodeName(folder))
        , m_mounted(mount("tmpfs", m_path.constData(), "tmpfs", 0, "size=1m") == 0)
    {
    }
    ~OwnMount()
    {
        if (m_mounted)
            umount2(m_path.constData(), MNT_DETACH);
    }
    OwnMount(const OwnMount &) = delete;
    OwnMount &operator=(const OwnMount &) = delete;

    bool mounted() const { return m_mounted; }
    bool makeReadOnly() { return mount(nullptr, m_path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    QByteArray m_path;
    bool m_mounted;
};

// Three files modified in the order c, a, b.
class IndexTest : public PresetLibraryTest
{
protected:
    void SetUp() override
    {
        PresetLibraryTest::SetUp();
        writePresetFile(QStringLiteral("a.xml"), QStringLiteral("Alpha"), 20);
        writePresetFile(QStringLiteral("b.xml"), QStringLiteral("Bravo"), 30);
        writePresetFile(QStringLiteral("c.xml"), QStringLiteral("Charlie"), 10);
    }
};

struct IndexCase
{
    const char *what;
    const char *index; // nullptr: no index file
    QStringList names;
    QStringList recorded;
};

const QStringList ByTime {"Charlie", "Alpha", "Bravo"};
const QStringList ByTimeFiles {"c", "a", "b"};

const IndexCase IndexCases[] = {
    {"missing", nullptr, ByTime, ByTimeFiles},
    {"not JSON", "{\"presets\": [", ByTime, ByTimeFiles},
    {"an array, not an object", "[{\"fnam\": \"b\"}]", ByTime, ByTimeFiles},
    // The library always writes its list, also an empty one: without it the index is no index, and taking it for
    // an empty one would leave every preset of the folder out of the library for good.
    {"no presets key", "{\"other\": 1}", ByTime, ByTimeFiles},
    {"presets not an array", "{\"presets\": {\"fnam\": \"b\"}}", ByTime, ByTimeFiles},
    {"presets null", "{\"presets\": null}", ByTime, ByTimeFiles},
    {"empty list", "{\"presets\": []}", {}, {}},
    {"entry without fnam", "{\"presets\": [{\"fnam\": \"b\"}, {\"name\": \"a\"}]}", ByTime, ByTimeFiles},
    {"element that is no object", "{\"presets\": [{\"fnam\": \"b\"}, 7]}", ByTime, ByTimeFiles},
    {"fnam with a blank", "{\"presets\": [{\"fnam\": \"b\"}, {\"fnam\": \"a b\"}]}", ByTime, ByTimeFiles},
    {"fnam with a dot", "{\"presets\": [{\"fnam\": \"a.b\"}]}", ByTime, ByTimeFiles},
    {"fnam not a string", "{\"presets\": [{\"fnam\": 12}]}", ByTime, ByTimeFiles},
    {"fnam of 101 characters", "{\"presets\": [{\"fnam\": \"" "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx" "\"}]}", ByTime, ByTimeFiles},
    {"valid, its own order, extra keys ignored", "{\"presets\": [{\"fnam\": \"b\", \"x\": 1}, {\"fnam\": \"a\"}], \"v\": 2}",
     {"Bravo", "Alpha"}, {"b", "a"}},
    {"names a file that is gone", "{\"presets\": [{\"fnam\": \"gone\"}, {\"fnam\": \"c\"}]}", {"Charlie"}, {"c"}},
    {"duplicates", "{\"presets\": [{\"fnam\": \"b\"}, {\"fnam\": \"a\"}, {\"fnam\": \"b\"}]}", {"Bravo", "Alpha"},
     {"b", "a"}},
};

class IndexCaseTest : public IndexTest, public testing::WithParamInterface<IndexCase>
{
};

TEST_P(IndexCaseTest, ListsInIndexOrderOrFallsBackToModificationTimeAndRewritesTheIndex)
{
    const IndexCase &c = GetParam();
    if (c.index)
        writeIndex(c.index);
    open();
    EXPECT_EQ(library->presetNames(), c.names);
    EXPECT_EQ(indexEntries(), c.recorded);
    // No file is deleted, listed or not.
    EXPECT_EQ(xmlFiles(), QStringList({"a.xml", "b.xml", "c.xml"}));
}

INSTANTIATE_TEST_SUITE_P(Index, IndexCaseTest, testing::ValuesIn(IndexCases));

TEST_F(IndexTest, DuplicateEntriesAreOnePresetSoDeletingItKeepsNoStaleEntry)
{
    writeIndex("{\"presets\": [{\"fnam\": \"a\"}, {\"fnam\": \"a\"}, {\"fnam\": \"b\"}]}");
    open();
    ASSERT_EQ(library->nPresets(), 2);
    library->deletePreset(0);
    EXPECT_EQ(library->presetNames(), QStringList({"Bravo"}));
    EXPECT_EQ(indexEntries(), QStringList({"b"}));
    EXPECT_EQ(library->presetFilePath(0), presetPath("b.xml"));
}

TEST_F(IndexTest, FallbackGivesFilesTheIndexCannotNameAFreshNameSoTheNextScanKeepsThem)
{
    QString alpha = QStringLiteral("a.xml");
    for (const char *name : {"a.b.xml", "a b.xml", "a.XML", "\u00e4.xml"}) {
        ASSERT_TRUE(QFile::rename(presetPath(alpha), presetPath(name))) << name;
        QFile::remove(indexPath());
        open();
        ASSERT_EQ(library->presetNames(), ByTime) << name;
        EXPECT_FALSE(QFile::exists(presetPath(name))) << name;
        EXPECT_EQ(QDir(presetsDir()).entryList({"*.xml"}, QDir::Files).size(), 3) << name;
        library->rescan();
        EXPECT_EQ(library->presetNames(), ByTime) << name;
        alpha = QFileInfo(library->presetFilePath(1)).fileName();
        EXPECT_EQ(alpha, indexEntries().at(1) + ".xml");
        library.reset();
    }
}

TEST_F(IndexTest, UnreadableFilesAreSkippedWithAWarningAndStay)
{
    QFile junk(presetPath("junk.xml"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("<nothing/>");
    junk.close();
    LogCapture log;
    open();
    EXPECT_EQ(library->presetNames(), ByTime);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Ignoring incomprehensible xml-file in library."));
    EXPECT_TRUE(log.contains(QtWarningMsg, "Ordering LocalPresetLibrary by mdate."));
    EXPECT_TRUE(QFile::exists(presetPath("junk.xml")));
}

// Only a preset is given a name the index can record: someone else's file keeps the name it was put there with.
TEST_F(IndexTest, FilesThatAreNoPresetKeepTheirNames)
{
    const char *names[] = {"my notes.xml", "settings.v2.xml", "Junk.XML"};
    for (const char *name : names) {
        QFile junk(presetPath(name));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly)) << name;
        junk.write("<nothing/>");
    }
    open();
    EXPECT_EQ(library->presetNames(), ByTime);
    for (const char *name : names)
        EXPECT_TRUE(QFile::exists(presetPath(name))) << name;
    EXPECT_EQ(xmlFiles().size(), 3 + 3);
}

// A library on a medium that takes no writes: presets whose names the index cannot record are listed as they are.
TEST_F(PresetLibraryTest, AFolderThatTakesNoWritesListsEveryPreset)
{
    OwnMount folder(presetsDir());
    if (!folder.mounted())
        GTEST_SKIP() << "mounting is not allowed here";
    writePresetFile(QStringLiteral("a.xml"), QStringLiteral("Alpha"), 10);
    writePresetFile(QStringLiteral("My Preset.xml"), QStringLiteral("Mine"), 20);
    writePresetFile(QStringLiteral("b.v2.xml"), QStringLiteral("Bravo"), 30);
    ASSERT_TRUE(folder.makeReadOnly());

    open();
    EXPECT_EQ(library->presetNames(), QStringList({"Alpha", "Mine", "Bravo"}));
    EXPECT_EQ(xmlFiles(), QStringList({"My Preset.xml", "a.xml", "b.v2.xml"}));
    library.reset();
}

// What the library lists may be sent to a device: a file with a value outside its range stays out, named.
TEST_F(IndexTest, FilesWithValuesOutOfRangeAreLeftOutWithTheValueNamed)
{
    for (const double gain : {-100.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(gain);
        std::unique_ptr<DevicePreset> loud = makePreset(QStringLiteral("Loud"));
        loud->itemForAddress({TuvTags::Device, TuvTags::Output, 0, TuvTags::Gain})->setDataFromVariant(gain);
        loud->saveFile(presetPath("loud.xml"));
        // Without an index every file of the folder is read.
        QFile::remove(indexPath());
        LogCapture log;
        open();
        EXPECT_EQ(library->presetNames(), ByTime);
        EXPECT_TRUE(log.contains(QtWarningMsg,
                                 QStringLiteral("loud.xml holds values outside their ranges: "
                                                "device/output/gain = %1")
                                     .arg(QVariant(gain).toString())))
            << log.texts().join('\n').toStdString();
        EXPECT_THROW(library->addPreset(QStringLiteral("loud.xml"), true), TreeImportFailure);
        EXPECT_EQ(library->presetNames(), ByTime);
        library.reset();
    }
}

// A library of the presets P0, P1 and P2 in a folder on its own file system, which the test may make read-only.
class LibraryOnItsOwnMountTest : public PresetLibraryTest
{
protected:
    void SetUp() override
    {
        PresetLibraryTest::SetUp();
        folder = std::make_unique<OwnMount>(presetsDir());
        if (!folder->mounted())
            GTEST_SKIP() << "mounting is not allowed here";
        open();
        for (const char *name : {"P0", "P1", "P2"})
            library->newPreset(makePreset(name).get());
    }
    void TearDown() override
    {
        library.reset();
        folder.reset();
        PresetLibraryTest::TearDown();
    }

    std::unique_ptr<OwnMount> folder;
};

// A delete the folder does not take must not look done: the preset would be back at the next start.
TEST_F(LibraryOnItsOwnMountTest, ADeleteInAFolderThatTakesNoWritesIsRefused)
{
    ASSERT_TRUE(folder->makeReadOnly());

    QSignalSpy deleted(library.get(), &AbstractPresetLibrary::presetDeleted);
    EXPECT_THROW(library->deletePreset(1), QelException);
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_EQ(library->presetNames(), QStringList({"P0", "P1", "P2"}));
    EXPECT_EQ(QFileInfo(library->presetFilePath(1)).completeBaseName(), indexEntries().at(1));
    library.reset();
    open();
    EXPECT_EQ(library->presetNames(), QStringList({"P0", "P1", "P2"}));
    library.reset();
}

// A move or an added file that the index cannot record would be undone at the next start: it is refused instead.
TEST_F(LibraryOnItsOwnMountTest, ChangesTheIndexCannotRecordAreRefused)
{
    writePresetFile(QStringLiteral("extra.xml"), QStringLiteral("Extra"));
    ASSERT_TRUE(folder->makeReadOnly());

    QSignalSpy changed(library.get(), &LocalPresetLibrary::libraryChanged);
    EXPECT_THROW(library->movePreset(0, 2), QelException);
    EXPECT_THROW(library->addPreset(QStringLiteral("extra.xml"), true), QelException);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(library->presetNames(), QStringList({"P0", "P1", "P2"}));
    QStringList listed;
    for (int pos = 0; pos < library->nPresets(); ++pos)
        listed << QFileInfo(library->presetFilePath(pos)).completeBaseName();
    EXPECT_EQ(listed, indexEntries());
    library.reset();
}

TEST_F(PresetLibraryTest, AFolderThatCannotBeMadeLeavesTheLibraryEmptyAndSilent)
{
    QFile blocker(home.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture log;
    LocalPresetLibrary broken(&ApplicationRepository::repository(), &names, home.filePath("file"));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed to create presets library. Saving presets locally won't work."));
    EXPECT_EQ(broken.nPresets(), 0);
    QSignalSpy changed(&broken, &LocalPresetLibrary::libraryChanged);
    emit broken.libraryResetted();
    EXPECT_EQ(changed.count(), 0);
}

// The folder above must not take the presets instead: they would be gone from the next library over it.
TEST_F(PresetLibraryTest, WithoutItsFolderTheLibraryStoresNothingElsewhere)
{
    const QDir above(home.filePath("above"));
    ASSERT_TRUE(above.mkpath("."));
    QFile blocker(above.filePath("presets"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LocalPresetLibrary broken(&ApplicationRepository::repository(), &names, above.path());
    EXPECT_THROW(broken.newPreset(makePreset("Lost").get()), PresetSaveFailed);
    EXPECT_EQ(broken.nPresets(), 0);
    EXPECT_EQ(above.entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList({"presets"}));
}

TEST_F(PresetLibraryTest, NewPresetsGetUuidNamesAndFollowTheLibrarysSignals)
{
    open();
    QSignalSpy added(library.get(), &AbstractPresetLibrary::presetAdded);
    QSignalSpy changed(library.get(), &LocalPresetLibrary::libraryChanged);
    EXPECT_EQ(library->newPreset(makePreset("One").get()), 0);
    EXPECT_EQ(library->newPreset(makePreset("Two").get()), 1);
    EXPECT_EQ(added.count(), 2);
    EXPECT_EQ(added.at(1).at(0).toInt(), 1);
    EXPECT_EQ(changed.count(), 2);
    const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.xml$");
    for (int pos = 0; pos < 2; ++pos)
        EXPECT_TRUE(uuid.match(QFileInfo(library->presetFilePath(pos)).fileName()).hasMatch());
    EXPECT_EQ(indexEntries().size(), 2);
    // A second library over the folder reads the same list.
    LocalPresetLibrary again(&ApplicationRepository::repository(), &names, home.path());
    EXPECT_EQ(again.presetNames(), QStringList({"One", "Two"}));
    EXPECT_EQ(again.presetTypes(), QStringList({"6500/-1", "6500/-1"}));
}

class FilledLibraryTest : public PresetLibraryTest
{
protected:
    void SetUp() override
    {
        PresetLibraryTest::SetUp();
        open();
        for (const char *name : {"P0", "P1", "P2", "P3", "P4", "P5"})
            library->newPreset(makePreset(name).get());
        library->newPreset(makePreset("P0", UserType).get());
    }
    // The state that must agree: names, files and index, position by position.
    void expectInStep(const QStringList &expectedNames)
    {
        EXPECT_EQ(library->presetNames(), expectedNames);
        QStringList indexed;
        for (int pos = 0; pos < library->nPresets(); ++pos) {
            indexed << QFileInfo(library->presetFilePath(pos)).completeBaseName();
            std::unique_ptr<DevicePreset> onDisk(
                ApplicationRepository::repository().createEmptyPreset(library->preset(pos)->presetTypeId()));
            onDisk->loadFile(library->presetFilePath(pos));
            EXPECT_EQ(onDisk->getName(), expectedNames.at(pos)) << pos;
        }
        EXPECT_EQ(indexEntries(), indexed);
        EXPECT_EQ(xmlFiles().size(), library->nPresets());
    }
};

TEST_F(FilledLibraryTest, MovesKeepFilesListsAndIndexInStep)
{
    QSignalSpy moved(library.get(), &AbstractPresetLibrary::presetsMoved);
    const struct
    {
        int from, to, toPos;
    } moves[] = {{2, 5, 6}, {5, 2, 2}};
    for (const auto &m : moves) {
        moved.clear();
        library->movePreset(m.from, m.to);
        ASSERT_EQ(moved.count(), 1);
        EXPECT_EQ(moved.at(0), QVariantList({m.from, m.from, m.toPos}));
    }
    library->movePreset(3, 3);
    EXPECT_EQ(moved.count(), 1);
    library->movePreset(0, 4);
    expectInStep({"P1", "P2", "P3", "P4", "P0", "P5", "P0"});
}

// A full disk must not cut the index short: the next scan would lose the library's order.
TEST_F(FilledLibraryTest, AnIndexThatCannotBeWrittenWholeStaysAsItWas)
{
    const QStringList before = indexEntries();
    LogCapture log;
    {
        const FileSizeLimit full(64);
        ASSERT_TRUE(full.isActive());
        EXPECT_THROW(library->movePreset(0, 4), QelException);
    }
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed to write index.json."));
    EXPECT_EQ(indexEntries(), before);
    library->rescan();
    EXPECT_EQ(library->presetNames(), QStringList({"P0", "P1", "P2", "P3", "P4", "P5", "P0"}));
}

TEST_F(FilledLibraryTest, DeleteRemovesFileListEntryAndIndexEntry)
{
    QSignalSpy deleted(library.get(), &AbstractPresetLibrary::presetDeleted);
    library->deletePreset(1);
    EXPECT_EQ(deleted.count(), 1);
    expectInStep({"P0", "P2", "P3", "P4", "P5", "P0"});
}

TEST_F(FilledLibraryTest, APresetWhoseFileIsGoneIsDeletedAllTheSame)
{
    ASSERT_TRUE(QFile::remove(library->presetFilePath(3)));
    library->deletePreset(3);
    expectInStep({"P0", "P1", "P2", "P4", "P5", "P0"});
}

TEST_F(FilledLibraryTest, RenameWritesTheFileAndRefusesTakenOrIllegalNamesWithoutChange)
{
    QSignalSpy changed(library.get(), &AbstractPresetLibrary::presetChanged);
    const struct
    {
        const char *name;
        bool taken;
    } refused[] = {{"P1", true}, {"P2", true}, {" lead", false}, {"a/b", false}, {"", false}};
    for (const auto &r : refused) {
        if (r.taken)
            EXPECT_THROW(library->renamePreset(2, r.name), NameExists) << r.name;
        else
            EXPECT_THROW(library->renamePreset(2, r.name), IllegalPresetName) << r.name;
    }
    EXPECT_EQ(changed.count(), 0);
    // A name of the other preset type may be shared.
    library->renamePreset(6, "P3");
    library->renamePreset(2, "Stage");
    EXPECT_EQ(changed.count(), 2);
    expectInStep({"P0", "P1", "Stage", "P3", "P4", "P5", "P3"});
}

// The file keeps no blanks at the end of a name: a name that differs from a taken one only by them is taken too, and
// the list shows the name as the file holds it.
TEST_F(FilledLibraryTest, BlanksAtTheEndOfANameAreNotKept)
{
    EXPECT_THROW(library->renamePreset(2, "P1 "), NameExists);
    library->renamePreset(3, "Stage  ");
    expectInStep({"P0", "P1", "P2", "Stage", "P4", "P5", "P0"});
    library->rescan();
    EXPECT_EQ(library->presetNames(), QStringList({"P0", "P1", "P2", "Stage", "P4", "P5", "P0"}));
}

TEST_F(FilledLibraryTest, AFailedWriteLeavesThePresetInMemoryAsOnDisk)
{
    QSignalSpy changed(library.get(), &AbstractPresetLibrary::presetChanged);
    // The folder turns into a plain file: nothing can be written below it.
    const QString saved = home.filePath("saved");
    ASSERT_TRUE(QDir().rename(presetsDir(), saved));
    QFile blocker(presetsDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_THROW(library->renamePreset(1, "Renamed"), PresetSaveFailed);
    const std::unique_ptr<DevicePreset> other = makePreset("Other");
    EXPECT_THROW(library->overwritePreset(1, other.get()), PresetSaveFailed);
    EXPECT_EQ(library->preset(1)->getName(), "P1");
    EXPECT_EQ(changed.count(), 0);

    ASSERT_TRUE(QFile::remove(presetsDir()));
    ASSERT_TRUE(QDir().rename(saved, presetsDir()));
    library->overwritePreset(1, other.get());
    EXPECT_EQ(changed.count(), 1);
    expectInStep({"P0", "Other", "P2", "P3", "P4", "P5", "P0"});
}

TEST_F(FilledLibraryTest, PositionOfMatchesTypeAndNameOfAnyObject)
{
    const struct
    {
        const char *name;
        int type;
        int position;
    } cases[] = {{"P3", AmplifierType, 3}, {"P0", UserType, 6}, {"P0", AmplifierType, 0}, {"None", AmplifierType, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(library->positionOf(makePreset(c.name, c.type).get()), c.position) << c.name;
    EXPECT_EQ(library->presetNamesOfType(UserType), QStringList({"P0"}));
}

// Nothing stops two listed presets from sharing type and name (a new preset, an overwrite, files put into the
// folder): an action on the second must not reach the first.
TEST_F(FilledLibraryTest, AListedPresetIsFoundAtItsOwnPositionBesideAnotherOfItsName)
{
    ASSERT_EQ(library->newPreset(makePreset("P2").get()), 7);
    EXPECT_EQ(library->positionOf(library->preset(7)), 7);
    EXPECT_EQ(library->positionOf(library->preset(2)), 2);
    EXPECT_EQ(library->positionOf(makePreset("P2").get()), 2);
}

// A file put into the folder and added stays in the library: the next scan reads the index, not the folder.
TEST_F(FilledLibraryTest, AnAddedFileIsListedAgainAfterTheNextScan)
{
    writePresetFile(QStringLiteral("imported.xml"), QStringLiteral("Imported"));
    QSignalSpy added(library.get(), &AbstractPresetLibrary::presetAdded);
    library->addPreset(QStringLiteral("imported.xml"), true);
    ASSERT_EQ(added.count(), 1);
    expectInStep({"P0", "P1", "P2", "P3", "P4", "P5", "P0", "Imported"});
    library->rescan();
    EXPECT_EQ(library->presetNames(), QStringList({"P0", "P1", "P2", "P3", "P4", "P5", "P0", "Imported"}));
}

// A file put into the folder under a name the index cannot record (a blank, a further dot, the suffix in capitals)
// would make the next scan refuse the whole index, or look for another file and drop the preset: it is added under a
// fresh name, as the scan without index gives such files.
TEST_F(FilledLibraryTest, AnAddedFileWhoseNameTheIndexCannotRecordStaysInTheLibrary)
{
    const QStringList all {"P0", "P1", "P2", "P3", "P4", "P5", "P0", "Stage", "Club", "Hall"};
    int second = 0;
    for (const char *fileName : {"My Stage.xml", "club.v2.xml", "HALL.XML"}) {
        SCOPED_TRACE(fileName);
        writePresetFile(QString::fromUtf8(fileName), all.at(7 + second), second);
        library->addPreset(QString::fromUtf8(fileName), true);
        EXPECT_FALSE(QFile::exists(presetPath(QString::fromUtf8(fileName))));
        ++second;
    }
    // Not a file of the folder.
    writePresetFile(QStringLiteral("../outside.xml"), QStringLiteral("Outside"));
    EXPECT_THROW(library->addPreset(QStringLiteral("../outside.xml"), true), PresetLoadFailed);
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("outside.xml"))));
    expectInStep(all);
    library->rescan();
    expectInStep(all);
}

// A file listed twice would go with the first delete, and take the second entry's preset with it.
TEST_F(FilledLibraryTest, AFileThatIsListedAlreadyIsNotAddedAgain)
{
    const QString listed = QFileInfo(library->presetFilePath(2)).fileName();
    QSignalSpy added(library.get(), &AbstractPresetLibrary::presetAdded);
    EXPECT_THROW(library->addPreset(listed, true), QelException);
    EXPECT_EQ(added.count(), 0);
    expectInStep({"P0", "P1", "P2", "P3", "P4", "P5", "P0"});
}

// A preset this version cannot read (another device type, values outside today's ranges) stays out of the list,
// but not out of the library: once it reads again it is listed again, whatever changed in between.
TEST_F(FilledLibraryTest, APresetThatCannotBeReadForNowComesBackOnceItCan)
{
    const QString path = library->presetFilePath(3);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray readable = file.readAll();
    file.close();
    QByteArray unknownType = readable;
    unknownType.replace("preset-type-id=\"6500\"", "preset-type-id=\"9999\"");
    ASSERT_NE(unknownType, readable);
    const auto write = [&path](const QByteArray &content) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
    };

    write(unknownType);
    library->rescan();
    EXPECT_EQ(library->presetNames(), QStringList({"P0", "P1", "P2", "P4", "P5", "P0"}));
    library->movePreset(0, 1);
    library->newPreset(makePreset("P6").get());
    write(readable);
    library->rescan();
    ASSERT_EQ(library->presetNames(), QStringList({"P1", "P0", "P2", "P4", "P5", "P0", "P6", "P3"}));
    EXPECT_EQ(library->presetFilePath(7), path);
    expectInStep({"P1", "P0", "P2", "P4", "P5", "P0", "P6", "P3"});
}

TEST_F(FilledLibraryTest, DeleteAllFilesEmptiesTheFolderButNotTheList)
{
    library->deleteAllFiles();
    EXPECT_EQ(library->nPresets(), 7);
    EXPECT_TRUE(xmlFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(indexPath()));
}

TEST_F(FilledLibraryTest, ReloadReadsTheFileAgain)
{
    makePreset("FromDisk")->saveFile(library->presetFilePath(4));
    library->reloadPreset(4);
    EXPECT_EQ(library->preset(4)->getName(), "FromDisk");
    QFile::remove(library->presetFilePath(4));
    EXPECT_THROW(library->reloadPreset(4), PresetLoadFailed);
}

// A preset the library refuses to list leaves no file behind that a later scan without index would read again.
TEST_F(FilledLibraryTest, ANewPresetWithAValueOutOfRangeIsRefusedWithoutAFile)
{
    std::unique_ptr<DevicePreset> loud = makePreset("Loud");
    loud->itemForAddress({TuvTags::Device, TuvTags::Output, 0, TuvTags::Gain})->setDataFromVariant(1e308);
    const QStringList files = xmlFiles();
    EXPECT_THROW(library->newPreset(loud.get()), TreeImportFailure);
    EXPECT_EQ(xmlFiles(), files);
    expectInStep({"P0", "P1", "P2", "P3", "P4", "P5", "P0"});
}

TEST_F(FilledLibraryTest, AReloadWithAValueOutOfRangeKeepsTheListedPreset)
{
    std::unique_ptr<DevicePreset> loud = makePreset("Loud");
    loud->itemForAddress({TuvTags::Device, TuvTags::Output, 0, TuvTags::Gain})->setDataFromVariant(1e308);
    loud->saveFile(library->presetFilePath(4));
    EXPECT_THROW(library->reloadPreset(4), TreeImportFailure);
    EXPECT_EQ(library->preset(4)->getName(), "P4");
    EXPECT_EQ(library->preset(4)->readValue({TuvTags::Device, TuvTags::Output, 0, TuvTags::Gain}).toDouble(), 0.0);
}

// A value that does not read keeps its item's default: listed, the preset would go to a device with that default, and a
// rename or an overwrite would put the default in place of the file's value.
TEST_F(FilledLibraryTest, AFileWithValuesThatDoNotReadStaysOutAndUnchanged)
{
    const auto unreadable = [](const QString &path, const QString &name) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        const int size = text.size();
        text.replace(QRegularExpression("(<gain>\\s*)[^<\\s]+"), "\\1loud");
        text.replace(QRegularExpression("(<name>\\s*)P\\d"), "\\1" + name);
        EXPECT_NE(text.size(), size);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    const QString third = QFileInfo(library->presetFilePath(3)).fileName();
    const QByteArray content = unreadable(library->presetFilePath(3), "Third");
    LogCapture log;
    library->rescan();
    EXPECT_EQ(library->presetNames(), QStringList({"P0", "P1", "P2", "P4", "P5", "P0"}));
    EXPECT_TRUE(log.contains(QtWarningMsg, third)) << log.texts().join('\n').toStdString();
    EXPECT_THROW(library->addPreset(third, true), TreeImportFailure);
    // Out of the list, not out of the library.
    EXPECT_TRUE(indexEntries().contains(QFileInfo(third).completeBaseName()));
    QFile kept(presetPath(third));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), content);

    unreadable(library->presetFilePath(3), "Fourth");
    EXPECT_THROW(library->reloadPreset(3), TreeImportFailure);
    EXPECT_EQ(library->preset(3)->getName(), "P4");
}

// An overwrite the next scan would refuse takes the preset out of the library: it is refused before the file changes.
TEST_F(FilledLibraryTest, AnOverwriteWithAValueOutOfRangeKeepsFileAndListedPreset)
{
    QSignalSpy changed(library.get(), &AbstractPresetLibrary::presetChanged);
    std::unique_ptr<DevicePreset> loud = makePreset("Loud");
    loud->itemForAddress({TuvTags::Device, TuvTags::Output, 0, TuvTags::Gain})->setDataFromVariant(1e308);
    EXPECT_THROW(library->overwritePreset(4, loud.get()), TreeImportFailure);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(library->preset(4)->readValue({TuvTags::Device, TuvTags::Output, 0, TuvTags::Gain}).toDouble(), 0.0);
    expectInStep({"P0", "P1", "P2", "P3", "P4", "P5", "P0"});
    library->rescan();
    EXPECT_EQ(library->presetNames(), QStringList({"P0", "P1", "P2", "P3", "P4", "P5", "P0"}));
}

} // namespace
