/*
 * Follows the virtual matrix device and its preset through a project database, then checks how the
 * devices model builds and exposes its rows. An edit of the live DevicePreset reaches the table in
 * two deferred steps: a sync regenerates the row's XML and emits the change signals, and a later
 * save writes that XML. The tests spy on the signals of row, matrix and model and compare them
 * with what SQL reads back. Each test calls openProject before it touches a model or an object.
 */
#include "preset/devicepreset.h"
#include "preset/presetxmlreader.h"
#include "preset/qelexception.h"
#include "system/model/amplifierobject.h"
#include "system/model/presetobject.h"

#include "projectfixture.h"
#include "support/sqlstatementcounter.h"
#include "support/eventloop.h"

#include <QBuffer>
#include <QIcon>
#include <QPixmap>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>

namespace {

// No timer of the object runs: neither a deferred sync nor a deferred save is left to come.
bool nothingPending(const QObject *object)
{
    // findChildren searches the whole subtree, so timers of nested children count too. An object
    // without timers passes, because none_of holds for an empty list.
    const QList<QTimer *> timers = object->findChildren<QTimer *>();
    return std::none_of(timers.begin(), timers.end(), [](const QTimer *t) { return t->isActive(); });
}

// Parent address that the tests extend by nesting: {Input, "eq", 0, "gain"} is the gain of the
// input's first EQ.
const TreeItemAddress Input {"device", "input", 0};

class VirtualMatrixTest : public ProjectFixture
{
protected:
    PresetObject *presetRow() const { return matrix()->presetObject(); }

    // Takes the bytes by value because QBuffer needs a mutable array that lives as long as the
    // read. The caller owns the result, which may be null.
    static std::unique_ptr<DevicePreset> presetFrom(QByteArray xml)
    {
        QBuffer buffer(&xml);
        return std::unique_ptr<DevicePreset>(PresetXmlReader::buildPreset(&buffer, repo));
    }
    // XML that yields no preset gives -1, so a comparison with 6502 fails instead of dereferencing
    // null.
    static int presetTypeOf(const QByteArray &xml)
    {
        const std::unique_ptr<DevicePreset> preset = presetFrom(xml);
        return preset ? preset->presetTypeId() : -1;
    }

    // One EQ on the input, its XML stored: the changes a test makes next are the only ones pending.
    void addSettledEq()
    {
        // The spy must exist before the edit, or a signal emitted early would be missed and the
        // wait would time out.
        QSignalSpy synced(matrix(), &VirtualMatrixObject::somethingChangedOnPreset);
        presets->virtualMatrixPreset()->setNChildren(Input, "eq", 1);
        ASSERT_TRUE(synced.wait(TestSupport::WillHappenMs));
        // Flushing comes after the sync, when the row already holds the new XML. A failed ASSERT
        // here leaves this helper, not the test that called it.
        ASSERT_TRUE(model->flushPendingSaves() && presets->flushPendingSaves());
    }
};

TEST_F(VirtualMatrixTest, ANewProjectHoldsTheMatrixAndItsEmptyPreset)
{
    openProject();
    EXPECT_EQ(stored("SELECT category FROM device WHERE id=1").toInt(), 2);
    EXPECT_EQ(stored("SELECT name FROM device WHERE id=1").toString(), "Virtual Matrix");
    EXPECT_TRUE(stored("SELECT dsp_id FROM device WHERE id=1").isNull());
    EXPECT_EQ(stored("SELECT name FROM preset WHERE id=1").toString(), "Virtual Matrix Preset");
    EXPECT_EQ(presetTypeOf(stored("SELECT xml FROM preset WHERE id=1").toByteArray()), 6502);

    ASSERT_NE(matrix(), nullptr);
    ASSERT_NE(presetRow(), nullptr);
    EXPECT_EQ(presetRow()->name(), "Virtual Matrix Preset");
    // Compares pointers: model and row must share one live preset, or edits made through one would
    // not show in the other.
    EXPECT_EQ(presets->virtualMatrixPreset(), presetRow()->preset());
    EXPECT_EQ(presets->virtualMatrixPreset()->nChildren(Input, "eq"), 0);
}

TEST_F(VirtualMatrixTest, InsertingTheDefaultRowsAgainKeepsAnEditedProject)
{
    openProject();
    presets->virtualMatrixPreset()->setNChildren(Input, "eq", 3);
    // Brings the row's XML up to date at once instead of waiting for the deferred sync, so that
    // the flush below has the three EQs to store.
    presetRow()->syncToDb();
    matrix()->set("name", "Main matrix");
    ASSERT_TRUE(model->flushPendingSaves() && presets->flushPendingSaves());
    const QByteArray edited = stored("SELECT xml FROM preset WHERE id=1").toByteArray();

    // Runs on a database that already holds both rows with id 1: it must neither overwrite nor
    // duplicate them.
    VirtualMatrixObject::insertDefaultRows(m_db, repo);

    EXPECT_EQ(stored("SELECT xml FROM preset WHERE id=1").toByteArray(), edited);
    EXPECT_EQ(stored("SELECT name FROM device WHERE id=1").toString(), "Main matrix");
    EXPECT_EQ(stored("SELECT COUNT(*) FROM preset").toInt(), 1);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM device").toInt(), 1);
    // Discards the live state, so the three EQs found next can come from nowhere but the stored
    // XML.
    presets->reload();
    EXPECT_EQ(presets->virtualMatrixPreset()->nChildren(Input, "eq"), 3);
}

TEST_F(VirtualMatrixTest, ABurstOfEqChangesIsWrittenOnceAfterItEnds)
{
    openProject();
    addSettledEq();
    DevicePreset *preset = presets->virtualMatrixPreset();
    const QByteArray before = stored("SELECT xml FROM preset WHERE id=1").toByteArray();
    QSignalSpy onPreset(matrix(), &VirtualMatrixObject::somethingChangedOnPreset);
    QSignalSpy onModel(model.get(), &AbstractPersistentObjectsModel::objectChanged);
    QSignalSpy onRow(presetRow(), &AbstractPersistentObject::somethingChanged);

    // Writes 0.5, 1.0 and so on up to 5.0 without returning to the event loop, so the ten edits
    // fall into one deferred sync. The XML read back below must hold 5.0.
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(preset->writeValue(TreeItemAddress {Input, "eq", 0, "gain"}, i * 0.5));
    ASSERT_TRUE(onPreset.wait(TestSupport::WillHappenMs));
    // The row waits for its own deferred save.
    EXPECT_TRUE(presetRow()->isSavePending());
    EXPECT_EQ(stored("SELECT xml FROM preset WHERE id=1").toByteArray(), before);
    // Nothing else follows the burst: once the row has saved, no write of it is pending.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !presetRow()->isSavePending(); }));
    EXPECT_TRUE(nothingPending(presetRow()));
    // Delivers what is still queued, so that a surplus signal would be counted by the checks that
    // follow.
    QCoreApplication::processEvents();

    // One change shows at three levels: the row and the matrix both report "xml", while the model
    // reports the matrix's row and the prefixed key "preset.xml".
    ASSERT_EQ(onRow.count(), 1);
    EXPECT_EQ(onRow.at(0).at(0).toString(), "xml");
    ASSERT_EQ(onPreset.count(), 1);
    EXPECT_EQ(onPreset.at(0).at(0).toString(), "xml");
    ASSERT_EQ(onModel.count(), 1);
    EXPECT_EQ(onModel.at(0).at(0).toInt(), model->rowById(VirtualMatrixObject::DeviceId));
    EXPECT_EQ(onModel.at(0).at(1).toString(), "preset.xml");

    // The regenerated XML holds the last value and has reached the table.
    const QByteArray xml = presetRow()->get("xml").toByteArray();
    const std::unique_ptr<DevicePreset> reread = presetFrom(xml);
    ASSERT_NE(reread, nullptr);
    EXPECT_DOUBLE_EQ(reread->readValue(TreeItemAddress {Input, "eq", 0, "gain"}).toDouble(), 5.0);
    EXPECT_FALSE(presetRow()->isSavePending());
    EXPECT_EQ(stored("SELECT xml FROM preset WHERE id=1").toByteArray(), xml);
}

TEST_F(VirtualMatrixTest, AWholePresetChangeAfterAnEditIsWrittenOnceWithTheNewState)
{
    openProject();
    addSettledEq();
    DevicePreset *preset = presets->virtualMatrixPreset();
    QSignalSpy onRow(presetRow(), &AbstractPersistentObject::somethingChanged);
    // The edit leaves a sync pending. The state is replaced before the event loop runs again, so
    // both changes must end in a single write.
    preset->writeValue(TreeItemAddress {Input, "eq", 0, "gain"}, 3.0);
    std::unique_ptr<DevicePreset> other(repo->createEmptyPreset(VirtualMatrixObject::PresetTypeId));
    preset->copyStateFrom(*other);
    ASSERT_TRUE(onRow.wait(TestSupport::WillHappenMs));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !presetRow()->isSavePending(); }));
    EXPECT_TRUE(nothingPending(presetRow()));
    QCoreApplication::processEvents();
    ASSERT_EQ(onRow.count(), 1);
    const std::unique_ptr<DevicePreset> written = presetFrom(presetRow()->get("xml").toByteArray());
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->presetTypeId(), 6502);
    // The settled EQ would give 1 here; 0 proves that the XML was generated after the copy from
    // the empty preset.
    EXPECT_EQ(written->nChildren(Input, "eq"), 0);
}

// The stored XML as the schema declares it (text) and as the rows are written (bytes).
class UnchangedXmlTest : public VirtualMatrixTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(UnchangedXmlTest, RegeneratingTheStoredXmlChangesNothing)
{
    openProject();
    if (GetParam()) {
        // The bound type decides the column's storage class in SQLite: a QString is stored as
        // text, a QByteArray as a blob. The typeof query confirms that the switch took effect.
        const QString text = QString::fromUtf8(stored("SELECT xml FROM preset WHERE id=1").toByteArray());
        QSqlQuery q(m_db);
        q.prepare("UPDATE preset SET xml=? WHERE id=1;");
        q.addBindValue(text);
        ASSERT_TRUE(q.exec());
        ASSERT_EQ(stored("SELECT typeof(xml) FROM preset WHERE id=1").toString(), "text");
        presets->reload();
        model->reload();
    }
    // Spies and counter start after the reload, so they watch the objects now in use and do not
    // count the UPDATE made above.
    QSignalSpy onRow(presetRow(), &AbstractPersistentObject::somethingChanged);
    QSignalSpy onModel(model.get(), &AbstractPersistentObjectsModel::objectChanged);
    SqlStatementCounter counter(m_db);

    presetRow()->syncToDb();

    EXPECT_EQ(onRow.count(), 0);
    EXPECT_EQ(onModel.count(), 0);
    EXPECT_FALSE(presetRow()->isSavePending());
    EXPECT_EQ(counter.count("UPDATE"), 0);
}

// Bool() supplies false and true, which name the two runs Bytes and Text.
INSTANTIATE_TEST_SUITE_P(StoredAs, UnchangedXmlTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Text" : "Bytes"; });

// Rows that yield no preset: no XML, a type the repository does not serve, a tree the type does not have.
class InvalidPresetRowTest : public VirtualMatrixTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(InvalidPresetRowTest, FailsWithTheRowsName)
{
    openProject();
    QSqlQuery q(m_db);
    // The row is added behind the model's back, next to the matrix's own preset with id 1, so the
    // model meets it at the next reload.
    q.prepare("INSERT INTO preset VALUES(7, 'Broken', ?);");
    q.addBindValue(QByteArray(GetParam()));
    ASSERT_TRUE(q.exec());
    try {
        presets->reload();
        // Records a failure if reload returns without throwing, yet lets the checks after the
        // catch block run.
        ADD_FAILURE() << "reload accepted an invalid preset";
    } catch (const ProjectDataInconsistency &e) {
        EXPECT_TRUE(e.message().contains("Preset Broken invalid")) << e.message().toStdString();
    }
    // A reload that fails leaves the rows read before.
    EXPECT_EQ(presets->rowCount(), 1);
    EXPECT_NE(presets->virtualMatrixPreset(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Xml, InvalidPresetRowTest,
                         ::testing::Values("not xml at all", "", "<configuration preset-type-id=\"424242\"/>",
                                           "<configuration preset-type-id=\"6502\"><device><bogus/></device>"));

TEST_F(VirtualMatrixTest, RemovingAPresetObjectKeepsItsRow)
{
    openProject();
    // The matrix depends on this row, so remove() has to leave both the table and the loaded model
    // as they were.
    presetRow()->remove();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM preset WHERE id=1").toInt(), 1);
    EXPECT_EQ(presets->rowCount(), 1);
    EXPECT_NE(presets->virtualMatrixPreset(), nullptr);
}

TEST_F(VirtualMatrixTest, TheMatrixOffersOneDirectOutputAndIsBuiltIn)
{
    openProject();
    VirtualMatrixObject *vm = matrix();
    EXPECT_EQ(vm->availableOutputs(), QStringList({"vm.direct"}));
    // Pinned as a literal because routing rows store the port id as text: connections already
    // saved would no longer match another spelling.
    EXPECT_EQ(VirtualMatrixObject::DirectOutId, "vm.direct");
    EXPECT_TRUE(vm->availableInputs().isEmpty());
    EXPECT_TRUE(vm->warnings().isEmpty());
    EXPECT_TRUE(vm->isPermanent());
    EXPECT_FALSE(vm->canBeCloned());
    EXPECT_FALSE(vm->icon().isNull());
}

TEST_F(VirtualMatrixTest, WithoutItsPresetRowTheMatrixHasNoPreset)
{
    openProject("DELETE FROM preset;");
    ASSERT_NE(matrix(), nullptr);
    EXPECT_EQ(matrix()->presetObject(), nullptr);
    EXPECT_EQ(presets->virtualMatrixPreset(), nullptr);
}

class DevicesModelTest : public ProjectFixture
{
};

TEST_F(DevicesModelTest, RowsAreDeviceObjectsOfTheirCategory)
{
    // The DSP row comes first because the amplifier's device row refers to it by id 4.
    openProject("INSERT INTO dsp VALUES(4, 130, NULL, NULL);"
                "INSERT INTO device VALUES(3, 0, 'Amp A', 4);");
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->columnCount(), 3);
    // The category column picks the class: the matrix row has category 2 and the amplifier row
    // category 0.
    const struct
    {
        int id;
        const char *className;
        const char *name;
    } rows[] = {{1, "VirtualMatrixObject", "Virtual Matrix"}, {3, "AmplifierObject", "Amp A"}};
    for (const auto &r : rows) {
        // Ids are not row numbers: id 3 sits in a model of two rows.
        const int row = model->rowById(r.id);
        DeviceObject *device = model->deviceObject(row);
        ASSERT_NE(device, nullptr);
        EXPECT_STREQ(device->metaObject()->className(), r.className);
        EXPECT_EQ(model->data(model->index(row, 0), Qt::UserRole).value<DeviceObject *>(), device);
        EXPECT_EQ(model->data(model->index(row, 2)).toString(), r.name);
        EXPECT_EQ(model->data(model->index(row, 2), Qt::DecorationRole).value<QPixmap>().size(), QSize(18, 18));
    }
    // With two rows the valid range is 0 to 1, so 2 is the first row past the end. Both bad rows
    // give null.
    EXPECT_EQ(model->deviceObject(2), nullptr);
    EXPECT_EQ(model->deviceObject(-1), nullptr);
}

TEST_F(DevicesModelTest, AnUnknownCategoryCannotBeLoaded)
{
    openProject();
    // Category 3 lies just past the matrix's 2, so no object class matches it.
    QSqlQuery(m_db).exec("INSERT INTO device VALUES(5, 3, 'Odd', NULL);");
    try {
        model->reload();
        ADD_FAILURE() << "reload accepted category 3";
    } catch (const ProjectDataInconsistency &e) {
        EXPECT_TRUE(e.message().contains("Unknown device category 3")) << e.message().toStdString();
    }
    // The failed reload keeps the earlier state: the matrix alone, without the odd device.
    EXPECT_EQ(model->rowCount(), 1);
}

} // namespace
