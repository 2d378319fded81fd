/*
 * Exercises the import of presets, with the measurements they use, from one project file into an
 * open project, and the search for measurements that no preset uses. A test first starts the
 * target project, then builds a source file from an SQL fixture plus extra rows, opens it
 * read-only and hands it to the manager with the preset ids wanted. Copied measurements get new
 * ids in the target, and the imported presets are rewritten to point at them. Outcomes are checked
 * twice where it matters: in the manager's lists, and through fileView, which reads the project as
 * it is stored.
 */
#include "zubdeveloper/project/presetmanagerfixture.h"

#include "support/logcapture.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace test_presetimport {

namespace {

using namespace TuvTags;

// Base of all fixtures here: it makes source projects and translates between names, rows and ids
// in the target.
class PresetImportTest : public PresetManagerFixture
{
public:
    // A preset row of a source project: the 2-way default under the name, its two outputs measured as given.
    static QString sourceRow(int id, const QString &name, int pos, int measurement0, int measurement1,
                             int presetType = 6500, double gain0 = 0.0)
    {
        // Starting from the shipped default gives a complete preset, so the source differs from a
        // valid one just in the fields set below.
        std::unique_ptr<DevicePreset> preset
            = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
        preset->setName(name);
        preset->setPresetTypeId(presetType);
        preset->itemForAddress(measurementId(0))->setDataFromVariant(measurement0);
        preset->itemForAddress(measurementId(1))->setDataFromVariant(measurement1);
        preset->itemForAddress(gain(0))->setDataFromVariant(gain0);
        // The name is written both to the row's own column and into the XML, while pos decides the
        // order in which the source lists its presets.
        return ProjectDb::presetRowSql(id, name, PresetXmlWriter::presetToXml(preset.get()), pos);
    }

    // The extra SQL runs after the fixture's, so it can add rows to its tables or alter them. The
    // file name is fixed, which means one source per test.
    std::unique_ptr<DbManager> source(const QString &fixture, const QString &moreSql)
    {
        const QString file = path(QStringLiteral("source.zubp"));
        makeProject(file, fixture, moreSql);
        return openReadonly(file);
    }

    QList<int> measurementsOfRow(int row) const
    {
        const DevicePreset *preset = presets()->presetRef(row);
        // An expectation rather than an assertion, since the fatal form cannot be used in a
        // function that returns a value. The caller gets an empty list, which then fails its own
        // comparison too.
        EXPECT_NE(preset, nullptr) << row;
        return preset ? QList<int> {preset->readValue(measurementId(0)).toInt(),
                                    preset->readValue(measurementId(1)).toInt()}
                      : QList<int>();
    }

    int newIdOf(const QString &name) const
    {
        // Row 0 is the flat entry and is skipped. The first match wins, and -1 means that no
        // measurement has the name.
        for (int row = 1; row < measurements()->rowCount(); ++row) {
            if (measurements()->data(measurements()->index(row, 1)).toString() == name)
                return measurements()->data(measurements()->index(row, 0)).toInt();
        }
        return -1;
    }
};

TEST_F(PresetImportTest, SharedMeasurementsAreCopiedOnceAndPresetsFollowTheSourcesOrder)
{
    startWithRows();
    // The ids and positions disagree on purpose: P1 has id 11 but position 2, and P2 has id 12 but
    // position 1. Measurement 4 is used twice, 7 once by a chosen preset, and 99 does not exist.
    const std::unique_ptr<DbManager> from = source(
        QStringLiteral("version-5.sql"),
        QStringLiteral("INSERT INTO measurements VALUES (7, 'tweeter', X'01', 0.5, 5);\n")
            + sourceRow(11, QStringLiteral("P1"), 2, 4, 0) + sourceRow(12, QStringLiteral("P2"), 1, 4, 7)
            + sourceRow(13, QStringLiteral("P3"), 3, 99, 0) + sourceRow(14, QStringLiteral("Left out"), 4, 0, 7));
    ASSERT_EQ(from->presetListModel()->rowCount(), 4);
    QSignalSpy finished(manager.get(), &PresetManager::finishedImportingPresets);
    QSignalSpy smudged(manager.get(), &PresetManager::projectSmudged);
    LogCapture log;

    // The ids form a set without an order of its own, so the order of the imported rows has to
    // come from the source's positions.
    manager->importPresetsFromDb(from.get(), {13, 11, 12});

    EXPECT_EQ(finished.count(), 1);
    EXPECT_GE(smudged.count(), 1);
    // The flat entry and one copy of each measurement found.
    ASSERT_EQ(measurements()->rowCount(), 3);
    const int woofer = newIdOf(QStringLiteral("woofer"));
    const int tweeter = newIdOf(QStringLiteral("tweeter"));
    ASSERT_GT(woofer, 0);
    ASSERT_GT(tweeter, 0);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Measurement id 99 could not be imported.")));
    // Three presets were there already and three are imported. "Left out" was not asked for and
    // must not come along.
    ASSERT_EQ(manager->nPresets(), 6);
    EXPECT_EQ(presets()->presetName(3), QStringLiteral("P2"));
    EXPECT_EQ(presets()->presetName(4), QStringLiteral("P1"));
    EXPECT_EQ(presets()->presetName(5), QStringLiteral("P3"));
    // Both P2 and P1 refer to the same new woofer id, so the measurement was copied once and the
    // copy shared.
    EXPECT_EQ(measurementsOfRow(3), (QList<int> {woofer, tweeter}));
    EXPECT_EQ(measurementsOfRow(4), (QList<int> {woofer, 0}));
    // P3 named the missing measurement 99. The preset is still imported, with 0 in its place,
    // which selects the flat entry.
    EXPECT_EQ(measurementsOfRow(5), (QList<int> {0, 0}));
    // The working preset is not touched.
    EXPECT_EQ(manager->workingPresetAddr().row, -1);
    EXPECT_FALSE(manager->isWorkingPresetDirty());
}

TEST_F(PresetImportTest, AnImportOfManyMeasurementsReadsTheMeasurementListOnce)
{
    // Every read of the list makes the panes look at the measurements they show anew (spectra read and analysed):
    // once per copied measurement, an import of many of them would hold the window for long.
    startWithRows();
    // Twelve measurements with ids 100 to 111 and twelve presets with ids 200 to 211, where preset
    // 200 + k uses measurement 100 + k alone.
    QString sql;
    QSet<int> presetIds;
    constexpr int Copied = 12;
    for (int k = 0; k < Copied; ++k) {
        sql += QStringLiteral("INSERT INTO measurements VALUES (%1, 'm%1', X'01', 0.5, 5);\n").arg(100 + k);
        sql += sourceRow(200 + k, QStringLiteral("P%1").arg(k), k + 1, 100 + k, 0);
        presetIds << 200 + k;
    }
    const std::unique_ptr<DbManager> from = source(QStringLiteral("version-5.sql"), sql);
    const int before = measurements()->rowCount();
    // The spy is attached after the project was started, so reloads from the set-up are not
    // counted.
    QSignalSpy reloaded(measurements(), &MeasurementListModel::reloaded);

    ASSERT_TRUE(manager->importPresetsFromDb(from.get(), presetIds));

    EXPECT_EQ(reloaded.count(), 1);
    ASSERT_EQ(measurements()->rowCount(), before + Copied);
    // The presets follow the three rows there were, each with its own measurement's copy.
    for (int k = 0; k < Copied; ++k) {
        EXPECT_EQ(presets()->presetName(3 + k), QStringLiteral("P%1").arg(k));
        // Looking the copy up by its name and comparing it with the preset's value shows that the
        // twelve new ids were not mixed up on the way.
        const int copy = newIdOf(QStringLiteral("m%1").arg(100 + k));
        EXPECT_GT(copy, 0) << k;
        EXPECT_EQ(measurementsOfRow(3 + k), (QList<int> {copy, 0})) << k;
    }
}

TEST_F(PresetImportTest, AnImportWithARowThatCannotBeStoredLeavesTheProjectAsItWas)
{
    startWithRows();
    const std::unique_ptr<DbManager> from
        = source(QStringLiteral("version-5.sql"),
                 QStringLiteral("INSERT INTO measurements VALUES (7, 'tweeter', X'01', 0.5, 5);\n")
                     + sourceRow(11, QStringLiteral("P1"), 1, 4, 7) + sourceRow(12, QStringLiteral("P2"), 2, 4, 0));
    // Each case refuses one insert: the second preset, or the second measurement. By then earlier
    // rows may have been written, and those have to be taken back as well.
    const struct
    {
        const char *name;
        QString trigger;
        // What the error text must mention, so that the user learns which item could not be
        // stored.
        QString reason;
    } cases[] = {
        {"a preset", QStringLiteral("BEFORE INSERT ON presets WHEN NEW.name = 'P2'"), QStringLiteral("P2")},
        {"a measurement", QStringLiteral("BEFORE INSERT ON measurements WHEN NEW.name = 'tweeter'"),
         QStringLiteral("measurement 7")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        execOn(*project,
               {QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")
                    .arg(c.trigger)});
        // Names and counts are noted after the trigger is in place and just before the import, as
        // the state that has to be found again.
        const QStringList namesBefore {presets()->presetName(0), presets()->presetName(1), presets()->presetName(2)};
        const int measurementsBefore = measurements()->rowCount();
        QSignalSpy finished(manager.get(), &PresetManager::finishedImportingPresets);
        QString error;

        EXPECT_FALSE(manager->importPresetsFromDb(from.get(), {11, 12}, &error));

        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        // The signal is sent after a failed import too, so a listener that waits for the end is
        // not left waiting.
        EXPECT_EQ(finished.count(), 1);
        ASSERT_EQ(manager->nPresets(), 3);
        EXPECT_EQ((QStringList {presets()->presetName(0), presets()->presetName(1), presets()->presetName(2)}),
                  namesBefore);
        EXPECT_EQ(measurements()->rowCount(), measurementsBefore);
        // The lists in memory could look right while rows remain in the file, so the file is read
        // through a separate view.
        const std::unique_ptr<DbManager> view = fileView();
        EXPECT_EQ(view->presetListModel()->rowCount(), 3);
        EXPECT_EQ(view->measurementModel()->rowCount(), measurementsBefore);
        // Each case must meet its own trigger alone, and the import at the end has to meet none.
        execOn(*project, {QStringLiteral("DROP TRIGGER refuse;")});
    }

    // The same import goes through once nothing refuses it: 3 presets and 2 more make 5. The
    // failed attempts have left nothing behind that blocks it.
    EXPECT_TRUE(manager->importPresetsFromDb(from.get(), {11, 12}));
    EXPECT_EQ(manager->nPresets(), 5);
}

TEST_F(PresetImportTest, ImportedPresetsWhoseRepairCannotBeStoredStayImportedAsTheSourceHoldsThem)
{
    startWithRows();
    // A gain below its range: the repair after the import brings it to -80 dB, by an update of the imported row.
    const std::unique_ptr<DbManager> from
        = source(QStringLiteral("version-5.sql"), sourceRow(11, QStringLiteral("Loud"), 1, 0, 0, 6500, -100.0));
    // The trigger refuses updates but not inserts. The imported row can be stored, and the later
    // repair of it cannot.
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    QSignalSpy finished(manager.get(), &PresetManager::finishedImportingPresets);
    QString error;
    QString repairError;

    // A failed repair does not make the import fail. It returns true, leaves error empty and
    // reports the problem through the separate repairError.
    EXPECT_TRUE(manager->importPresetsFromDb(from.get(), {11}, &error, &repairError));

    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(repairError.contains(QStringLiteral("disk is full"))) << repairError.toStdString();
    EXPECT_EQ(finished.count(), 1);
    // Imported, unrepaired, and listed as stored.
    ASSERT_EQ(manager->nPresets(), 4);
    EXPECT_EQ(presets()->presetName(3), QStringLiteral("Loud"));
    ASSERT_NE(presets()->presetRef(3), nullptr);
    // List and file have to agree on -100: showing the repaired -80 while the file holds the old
    // value would hide that the repair was lost.
    EXPECT_EQ(presets()->presetRef(3)->readValue(gain(0)).toDouble(), -100.0);
    const std::unique_ptr<DbManager> view = fileView();
    ASSERT_NE(view->presetListModel()->presetRef(3), nullptr);
    EXPECT_EQ(view->presetListModel()->presetRef(3)->readValue(gain(0)).toDouble(), -100.0);

    // Once the project takes the repair, an import says nothing of one.
    execOn(*project, {QStringLiteral("DROP TRIGGER refuse;")});
    // Filled with old text first, since a successful import has to clear the message and not
    // merely leave it untouched.
    repairError = QStringLiteral("stale");
    EXPECT_TRUE(manager->importPresetsFromDb(from.get(), {11}, &error, &repairError));
    EXPECT_TRUE(repairError.isEmpty()) << repairError.toStdString();
    ASSERT_EQ(manager->nPresets(), 5);
    // The second copy is row 4 and was stored repaired: -100 has become -80.
    EXPECT_EQ(fileView()->presetListModel()->presetRef(4)->readValue(gain(0)).toDouble(), -80.0);
}

// The preset being edited was left unrepaired (its repair could not be stored before); the repair after an import
// stores it repaired. The preset edited then is the one stored: unedited it is read anew, edited it is repaired too, so
// that its write-back keeps the repair.
class ImportRepairsWorkingRowTest : public PresetImportTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ImportRepairsWorkingRowTest, TheWorkingPresetFollowsTheRepairOfItsRow)
{
    const bool edited = GetParam();
    startWithRows();
    std::unique_ptr<DevicePreset> broken = presets()->preset(1, false);
    // No measurement 77 exists in the project, so this row is in need of repair before the import
    // begins.
    broken->itemForAddress(measurementId(0))->setDataFromVariant(77);
    ASSERT_TRUE(presets()->savePresetToRow(1, broken.get()));
    // Selecting comes after the save, so that the working preset is loaded with the bad value and
    // both copies need the repair.
    select(1);
    ASSERT_EQ(working()->readValue(measurementId(0)).toInt(), 77);
    ASSERT_TRUE(firsComplete());
    if (edited)
        working()->writeValue(gain(1), -3.0);
    // The imported preset uses no measurement and needs no repair itself. Whatever is repaired
    // must be the row that was already in the project.
    const std::unique_ptr<DbManager> from
        = source(QStringLiteral("version-5.sql"), sourceRow(11, QStringLiteral("P1"), 1, 0, 0));

    ASSERT_TRUE(manager->importPresetsFromDb(from.get(), {11}));

    ASSERT_EQ(fileView()->presetListModel()->presetRef(1)->readValue(measurementId(0)).toInt(), 0);
    EXPECT_EQ(working()->readValue(measurementId(0)).toInt(), 0);
    EXPECT_EQ(manager->workingPresetAddr().row, 1);
    // Taking over the repair must not mark an untouched preset as changed, nor may it drop the
    // mark from an edited one.
    EXPECT_EQ(manager->isWorkingPresetDirty(), edited);
    int written = 0;
    manager->writeWorkingPresetChangesToDbIfNeeded([&] { ++written; });
    // The callback may come after the call has returned, so the test waits for it before it looks
    // into the file.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return written == 1; }, Patience));
    const std::unique_ptr<DbManager> view = fileView();
    EXPECT_EQ(view->presetListModel()->presetRef(1)->readValue(measurementId(0)).toInt(), 0);
    // With the edit, the file must hold both the repaired measurement and the gain of -3. Without
    // it the gain stays at 0.
    EXPECT_EQ(view->presetListModel()->presetRef(1)->readValue(gain(1)).toDouble(), edited ? -3.0 : 0.0);
}

INSTANTIATE_TEST_SUITE_P(WorkingPreset, ImportRepairsWorkingRowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // Turns the flag into a readable ending for the test name.
                             return std::string(info.param ? "Edited" : "Unedited");
                         });

TEST_F(PresetImportTest, ASourceWhoseMeasurementsCannotBeReadImportsNothing)
{
    startWithRows();
    const QString file = path(QStringLiteral("damaged.zubp"));
    makeProject(file, QStringLiteral("version-5.sql"),
                QStringLiteral("INSERT INTO measurements VALUES (7, 'tweeter', X'01', 0.5, 5);\n")
                    + sourceRow(11, QStringLiteral("P1"), 1, 4, 7));
    // Damage the measurements table only: the presets stay readable, so the file is offered for import.
    const int pageSize = ProjectDb::cliValue(file, QStringLiteral("PRAGMA page_size;")).toInt();
    // SQLite records for each table the page where its tree begins. Overwriting that one page
    // makes the table unreadable and leaves the others as they are.
    const int root
        = ProjectDb::cliValue(file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'measurements';"))
              .toInt();
    ASSERT_GT(pageSize, 0);
    // Page 1 holds the file header and the schema. Damaging it would make the whole file
    // unreadable, and the test would no longer reach the import.
    ASSERT_GT(root, 1);
    {
        // The block closes the file, so the damage is on disk before the project is opened.
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        // Pages are counted from 1, so the offset uses root - 1. With a page size of 4096 and root
        // page 3, for example, the damage starts at byte 8192.
        ASSERT_TRUE(damaged.seek(qint64(root - 1) * pageSize));
        ASSERT_EQ(damaged.write(QByteArray(pageSize, '\xA5')), pageSize);
    }
    const std::unique_ptr<DbManager> from = openReadonly(file);
    // The damage goes unnoticed on opening, so it is the import that has to detect it and give up
    // without storing P1.
    ASSERT_EQ(from->fileState(), DbManager::FileState::Ok);
    const int measurementsBefore = measurements()->rowCount();
    QString error;

    EXPECT_FALSE(manager->importPresetsFromDb(from.get(), {11}, &error));

    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(manager->nPresets(), 3);
    EXPECT_EQ(measurements()->rowCount(), measurementsBefore);
}

// Source and target of an import whose device types share the preset description.
struct TypeCase
{
    const char *name;
    int sourceDeviceType;
    int sourcePresetType;
    int targetDeviceType;
    int expectedPresetType;
};

class ImportTypeTest : public PresetImportTest, public ::testing::WithParamInterface<TypeCase>
{
};

TEST_P(ImportTypeTest, ImportedPresetsTakeTheProjectsPresetType)
{
    const TypeCase c = GetParam();
    // An empty project has one preset, which is why the imported one is expected in row 1 below.
    startEmpty(c.targetDeviceType);
    // The fixture's device type is replaced by the one of the case, and the imported row is given
    // the matching preset type.
    const std::unique_ptr<DbManager> from = source(
        QStringLiteral("version-5.sql"),
        QStringLiteral("UPDATE project_settings SET device_type_id=%1, device_configuration=NULL;\n")
                .arg(c.sourceDeviceType)
            + sourceRow(11, QStringLiteral("P1"), 1, 0, 0, c.sourcePresetType));
    ASSERT_NE(from->presetListModel()->presetRef(0), nullptr);
    // Confirms that the source presents the type as stored. Otherwise a conversion on reading
    // could be mistaken for one made by the import.
    ASSERT_EQ(from->presetListModel()->presetRef(0)->presetTypeId(), c.sourcePresetType);

    manager->importPresetsFromDb(from.get(), {11});

    ASSERT_EQ(manager->nPresets(), 2);
    EXPECT_EQ(presets()->presetRef(1)->presetTypeId(), c.expectedPresetType);
    const std::unique_ptr<DbManager> view = fileView();
    ASSERT_NE(view->presetListModel()->presetRef(1), nullptr);
    // The stored preset has to carry the new type as well: a change in memory alone would be gone
    // once the project is opened again.
    EXPECT_EQ(view->presetListModel()->presetRef(1)->presetTypeId(), c.expectedPresetType);
}

// Device types 136 and 154 use preset types 6500 and 6503 for the same kind of preset, so an
// import between them swaps the number, in either direction.
const TypeCase TypeCases[] = {
    {"SameType", 136, 6500, 136, 6500},
    {"IntoTheSecondAmplifierType", 136, 6500, 154, 6503},
    {"FromTheSecondAmplifierType", 154, 6503, 136, 6500},
};

INSTANTIATE_TEST_SUITE_P(Types, ImportTypeTest, ::testing::ValuesIn(TypeCases),
                         [](const ::testing::TestParamInfo<TypeCase> &info) { return info.param.name; });

struct VoltageCase
{
    const char *name;
    const char *fixture;
    // Runs after the fixture's script, so it can change what the fixture has set up.
    const char *moreSql;
    // The voltage the copy must have in the target project.
    double voltage;
};

class ImportVoltageTest : public PresetImportTest, public ::testing::WithParamInterface<VoltageCase>
{
};

TEST_P(ImportVoltageTest, CopiedMeasurementsKeepTheirVoltageOrTakeTheDefault)
{
    const VoltageCase c = GetParam();
    startEmpty();
    const std::unique_ptr<DbManager> from = source(
        QString::fromLatin1(c.fixture), QLatin1String(c.moreSql) + sourceRow(11, QStringLiteral("P1"), 1, 4, 0));
    ASSERT_EQ(from->presetListModel()->rowCount(), 1);

    manager->importPresetsFromDb(from.get(), {11});

    const int woofer = newIdOf(QStringLiteral("woofer"));
    ASSERT_GT(woofer, 0);
    EXPECT_DOUBLE_EQ(measurements()->measurementVoltageForId(woofer), c.voltage);
    EXPECT_EQ(measurementsOfRow(1), (QList<int> {woofer, 0}));
}

// In the last case the file claims version 2 but has the voltages of version 3. Deciding by the
// version number alone would give 2.83 instead of the stored 5.
const VoltageCase VoltageCases[] = {
    {"Version2", "version-2.sql", "", 2.83},
    {"Version5", "version-5.sql", "", 5.0},
    // Saved while its upgrade was under way: the voltages it holds are the measurements'.
    {"Version2HoldingVoltages", "version-3.sql", "UPDATE project_settings SET file_version = 2;", 5.0},
};

INSTANTIATE_TEST_SUITE_P(Sources, ImportVoltageTest, ::testing::ValuesIn(VoltageCases),
                         [](const ::testing::TestParamInfo<VoltageCase> &info) { return info.param.name; });

// canConvertTo starts from the open project's device type, here 136, so it has to agree with
// isConversionSupported when that is given 136 as its second argument. Type 154 is refused
// although presets can be imported between the two, and so is the unknown type 999.
TEST_F(PresetImportTest, ConversionNeedsTheSamePresetType)
{
    startEmpty(136);
    const struct
    {
        int deviceType;
        bool convertible;
    } cases[] = {{136, true}, {137, true}, {130, true}, {154, false}, {134, false}, {64, false}, {999, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(manager->canConvertTo(c.deviceType), c.convertible) << c.deviceType;
        EXPECT_EQ(manager->isConversionSupported(c.deviceType, 136), c.convertible) << c.deviceType;
    }
    EXPECT_TRUE(manager->isConversionSupported(154, 154));
}

class UnusedMeasurementsTest : public PresetImportTest
{
public:
    // Three measurements; row 1 ("A") uses the first; row 2 ("B") is being edited.
    void SetUp() override
    {
        PresetImportTest::SetUp();
        startWithRows();
        // Each new row must be above 0, because row 0 belongs to the flat entry.
        for (const char *name : {"m1", "m2", "m3"})
            ASSERT_GT(measurements()->addMeasurement(QString::fromLatin1(name),
                                                     DefaultFlatMeasurementListModel::flatCurve()),
                      0);
        m1 = newIdOf(QStringLiteral("m1"));
        m2 = newIdOf(QStringLiteral("m2"));
        m3 = newIdOf(QStringLiteral("m3"));
        std::unique_ptr<DevicePreset> a = presets()->preset(1, false);
        a->itemForAddress(measurementId(0))->setDataFromVariant(m1);
        // Saved before row 2 is selected, so the use of m1 is in the project and not part of the
        // preset being edited.
        ASSERT_TRUE(presets()->savePresetToRow(1, a.get()));
        select(2);
    }

    // Ids are handed out by the database, so they are looked up by name in SetUp and not assumed.
    int m1 = 0, m2 = 0, m3 = 0;
};

TEST_F(UnusedMeasurementsTest, TheWorkingPresetsChoiceCountsOnceItIsWritten)
{
    // m2 is now used by the working preset alone, and that use is not stored yet. Answering from
    // the stored rows at this moment would list m2 as unused.
    working()->itemForAddress(measurementId(1))->setDataFromVariant(m2);
    startDesign();
    QList<QList<int>> answers;

    manager->findUnusedMeasurements([&](const QList<int> &ids) { answers << ids; });

    // Nothing may be answered within the call, because the working preset has to be written first.
    EXPECT_TRUE(answers.isEmpty());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !answers.isEmpty(); }, Patience));
    // m1 is used by row 1 and m2 by the row just written, which leaves m3.
    EXPECT_EQ(answers, (QList<QList<int>> {{m3}}));
    EXPECT_EQ(measurementsOfRow(2), (QList<int> {0, m2}));
}

TEST_F(UnusedMeasurementsTest, AWorkingPresetThatCannotBeWrittenAnswersWithTheFailure)
{
    working()->itemForAddress(measurementId(1))->setDataFromVariant(m2);
    startDesign();
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    QList<QList<int>> answers;
    QStringList failures;

    // If the write is refused, the stored rows do not tell the whole truth and m2 would wrongly
    // count as unused. So the failure callback is called, once, and the answer callback not at
    // all.
    manager->findUnusedMeasurements([&](const QList<int> &ids) { answers << ids; },
                                    [&](const QString &error) { failures << error; });

    ASSERT_TRUE(TestSupport::waitUntil([&] { return !failures.isEmpty(); }, Patience));
    EXPECT_TRUE(answers.isEmpty());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("disk is full"))) << failures.first().toStdString();
}

TEST_F(UnusedMeasurementsTest, ThePresetBeingAddedKeepsItsMeasurements)
{
    // A new preset whose name edit was left: the working preset is the pending row's content, not yet stored.
    presets()->addNewRow();
    // The new row is appended, so it is the last one.
    const int pending = presets()->rowCount() - 1;
    manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, pending}, true);
    ASSERT_EQ(manager->workingPresetAddr().row, pending);
    // The use of m3 exists in the pending preset alone. Together with m1 in row 1 that leaves m2
    // as the single unused measurement.
    working()->writeValue(measurementId(0), m3);
    QList<QList<int>> answers;

    manager->findUnusedMeasurements([&](const QList<int> &ids) { answers << ids; });

    ASSERT_TRUE(TestSupport::waitUntil([&] { return !answers.isEmpty(); }, Patience));
    EXPECT_EQ(answers, (QList<QList<int>> {{m2}}));
}

TEST_F(UnusedMeasurementsTest, ACleanProjectAnswersAtOnceAndNeverNamesTheFlatEntry)
{
    QList<QList<int>> answers;

    manager->findUnusedMeasurements([&](const QList<int> &ids) { answers << ids; });

    // There is no waiting here: with nothing to write, the callback has run before the call
    // returns. No stored row uses m2 or m3, and the flat entry's id 0 stays out of the answer.
    EXPECT_EQ(answers, (QList<QList<int>> {{m2, m3}}));
}

// A row this program cannot read (a preset type it does not know, or damaged XML) still names its measurements.
struct UnreadableRowCase
{
    const char *name;
    // Turns the readable XML of row 1 into one the program cannot load, while the text still
    // contains the measurement's id.
    QByteArray (*damage)(const QByteArray &xml);
};

// Found by the test framework when it prints a parameter, so a failing case is shown by name and
// not as raw bytes.
std::ostream &operator<<(std::ostream &os, const UnreadableRowCase &c)
{
    return os << c.name;
}

class UnusedBesideUnreadableRowTest : public UnusedMeasurementsTest,
                                      public ::testing::WithParamInterface<UnreadableRowCase>
{
};

TEST_P(UnusedBesideUnreadableRowTest, TheMeasurementsItNamesAreKept)
{
    const QByteArray xml = GetParam().damage(presets()->xmlPreset(1));
    // The damaged XML is written by a direct query, past the preset list, and the list then has to
    // be selected again to take notice of it.
    QSqlQuery query(project->database());
    ASSERT_TRUE(query.prepare(QStringLiteral("UPDATE presets SET xml=? WHERE name='A'")));
    query.addBindValue(xml);
    ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    ASSERT_TRUE(presets()->select());
    // Makes sure the row really is unreadable. If it still loaded, the test would pass without
    // covering the case it is for.
    ASSERT_EQ(presets()->presetRef(1), nullptr);
    QList<QList<int>> answers;

    manager->findUnusedMeasurements([&](const QList<int> &ids) { answers << ids; });

    // The same answer as with a readable row: m1 is still kept, so its id must have been found in
    // the text of the XML and not in a loaded preset.
    EXPECT_EQ(answers, (QList<QList<int>> {{m2, m3}}));
}

const UnreadableRowCase UnreadableRowCases[] = {
    {"UnknownPresetType",
     [](const QByteArray &xml) {
         return QString::fromUtf8(xml)
             .replace(QRegularExpression(QStringLiteral("preset-type-id=\"\\d+\"")),
                      QStringLiteral("preset-type-id=\"99999\""))
             .toUtf8();
     }},
    {"CutShortAfterTheFirstOutput",
     [](const QByteArray &xml) { return xml.left(xml.indexOf("</measurement-id>") + 20); }},
};

INSTANTIATE_TEST_SUITE_P(Rows, UnusedBesideUnreadableRowTest, ::testing::ValuesIn(UnreadableRowCases),
                         [](const ::testing::TestParamInfo<UnreadableRowCase> &info) { return info.param.name; });

} // namespace

} // namespace test_presetimport
