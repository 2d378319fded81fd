/*
 * Checks how PresetListSqlModel reads, lists, orders, writes and repairs the presets of a project
 * table. A test opens a fixture database, inserts rows straight through SQL and then opens the
 * model, so the select sees rows the model did not write itself. What the model answers is then
 * held against the table, read with separate queries on the same connection. The fixture's project
 * provides the context against which presets are checked, and its measurements decide which faults
 * exist. Triggers and edits made past the model stand for a database that refuses writes or
 * changes underneath.
 */
#include "presetlogic/defaultpresets.h"
#include "presetlogic/zubtestproject.h"

#include "preset/aescrypt.h"
#include "preset/presetxmlwriter.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresetrepair.h"
#include "support/logcapture.h"
#include "support/sqlfixture.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"

#include "modelgui/palette.h"

#include <QColor>
#include <QIcon>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace test_presetlistsqlmodel {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using ZubTestPresets::setDirect;

// Address of a value inside the FIR crossover of one output. Outputs count from 0, as the loops
// over k in make() show.
TreeItemAddress fir(int output, QLatin1String tag)
{
    return TreeItemAddress {Device, Output, output, CrossoverFir, tag};
}

// Address of a value that sits directly on an output, one level above those of fir().
TreeItemAddress outputValue(int output, QLatin1String tag)
{
    return TreeItemAddress {Device, Output, output, tag};
}

// What make() does to the default preset. The tests expect state 0 for Fine, 1 for OverResources,
// and 0 plus an icon for SoftViolation. MissingMeasurement is the one a repair is expected to
// mend.
enum class Kind { Fine, OverResources, SoftViolation, MissingMeasurement };

// Shared ground for the tests. The usual order is openFixture(), insertRow() as often as needed,
// then openModel(), because rows inserted later are not in the list until another select().
class PresetListTest : public SqlFixture
{
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        project.selectDevice(136);
        // Measurement 3 is the one that valid references in these tests point to. Id 9, used for a
        // missing measurement, is not inserted here.
        project.measurements.insert(3, {12.0, 0.0});
    }

    void TearDown() override
    {
        // The model works on m_db, so it goes before the base class tears the database down.
        model.reset();
        SqlFixture::TearDown();
    }

    // Builds a preset that the caller owns. The name ends up inside the preset and is independent
    // of the table's name column, which insertRow() fills. SoftViolation also changes measurement
    // 3 of the shared project, so later checks in the same test see the late delay too.
    std::unique_ptr<DevicePreset> make(Kind kind, const QString &name = QStringLiteral("P"))
    {
        std::unique_ptr<DevicePreset> preset
            = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
        preset->setName(name);
        // The context comes before the first errorReports(), so that the faults found and repaired
        // are those against this test's project.
        preset->setContext(&project.context);
        // The default fitted to the project's amplifier first, so that only the faults made below are listed.
        Zub::repairPreset(preset.get(), preset->errorReports());
        switch (kind) {
        case Kind::Fine:
            break;
        case Kind::OverResources:
            // Set after the repair above, which could otherwise take the values back. Two outputs
            // with active FIRs of 2048 taps each are enough for the tests to expect state 1.
            for (int k = 0; k < 2; ++k) {
                setDirect(preset.get(), fir(k, Active), true);
                setDirect(preset.get(), fir(k, Taps), 2048);
            }
            break;
        case Kind::SoftViolation: {
            // FIR crossovers that equalise measurement 3, as the crossover type's rule sets them up.
            preset->writeValue(TreeItemAddress {Device, XoverType}, 2);
            // Both outputs point to a measurement that exists, so no missing reference is mixed
            // into this case.
            for (int k = 0; k < 2; ++k)
                setDirect(preset.get(), outputValue(k, MeasurementId), 3);
            // The new type and measurements can bring faults of their own, so a second repair runs
            // before the taps and the delay are set. Swapping these steps would let the repair
            // work on the very values the case is about.
            QList<PresetErrorReport> faults = preset->errorReports();
            Zub::repairPreset(preset.get(), faults);
            for (int k = 0; k < preset->nOutputs(); ++k)
                setDirect(preset.get(), fir(k, Taps), 256);
            // Measured so late that no target delay of the FIRs can make up for it: advice, not a fault.
            project.measurements[3].delay = 1000.0;
            break;
        }
        case Kind::MissingMeasurement:
            // A reference to an id that SetUp() did not insert. The repair tests expect it to turn
            // from 9 into 0, on output 1.
            setDirect(preset.get(), outputValue(1, MeasurementId), 9);
            break;
        }
        return preset;
    }

    // Writes a row past the model, with the XML stored exactly as given, plain, encrypted or
    // broken. A null pos is stored as NULL. The assertion leaves only this helper when it fails;
    // the test itself goes on.
    void insertRow(int id, const QString &name, const QByteArray &xml, const QVariant &pos)
    {
        QSqlQuery q(m_db);
        // The statement must have as many placeholders as values are bound below, and a table
        // without the pos column would refuse the longer one.
        q.prepare(hasPos ? "INSERT INTO presets (id, name, xml, pos) VALUES (?, ?, ?, ?)"
                         : "INSERT INTO presets (id, name, xml) VALUES (?, ?, ?)");
        q.addBindValue(id);
        q.addBindValue(name);
        q.addBindValue(xml);
        if (hasPos)
            q.addBindValue(pos);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    // Reads the XML by preset id, not by row, and past the model's cache, so it shows what was
    // really stored. Gives an empty array if there is no such row.
    QByteArray storedXml(int id)
    {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("SELECT xml FROM presets WHERE id=%1").arg(id));
        return q.next() ? q.value(0).toByteArray() : QByteArray();
    }

    // Position by preset id, read past the model. A missing row and a NULL position both come back
    // as a null variant, so a test that expects 0 through toInt() cannot tell them apart.
    QVariant storedPos(int id)
    {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("SELECT pos FROM presets WHERE id=%1").arg(id));
        return q.next() ? q.value(0) : QVariant();
    }

    // Creates the model and reads the table at once. Log captures that should see messages from
    // reading must exist before this call.
    void openModel()
    {
        model = std::make_unique<PresetListSqlModel>("presets", &ApplicationRepository::repository(), &project.context,
                                                     nullptr, m_db);
        ASSERT_TRUE(model->select());
    }

    // Names in the order the model lists them now, which can differ from the stored order until
    // the next select().
    QStringList names()
    {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->presetName(r);
        return out;
    }

    // Unencrypted XML of a preset. The tests also compare presets by this text, which holds
    // whether or not the model has replaced the object.
    static QByteArray plain(const DevicePreset *preset) { return PresetXmlWriter::presetToXml(preset); }

    // Declared before the model, which is given a pointer to the project's context: members are
    // destroyed in reverse order, so the model goes first.
    ZubTestProject project;
    // Tells insertRow() whether the opened table has a pos column. Must be set to false before
    // rows go into the oldest fixture.
    bool hasPos = true;
    std::unique_ptr<PresetListSqlModel> model;
};

TEST_F(PresetListTest, RowsAreReadCheckedAndShown)
{
    // Ids run from 1 and rows from 0, so the garbage with id 3 is row 2 in the log message and in
    // the expectations below.
    openFixture("project-v5.sql");
    insertRow(1, "plain", plain(make(Kind::Fine).get()), 0);
    insertRow(2, "encrypted", PresetListSqlModel::encryptedXml(make(Kind::Fine).get()), 1);
    insertRow(3, "garbage", QByteArray("neither encrypted nor XML"), 2);
    insertRow(4, "too big", plain(make(Kind::OverResources).get()), 3);
    insertRow(5, "soft", plain(make(Kind::SoftViolation).get()), 4);
    LogCapture log;
    openModel();
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed to parse preset at row 2"));

    // State 0 is a preset without faults, 1 one that was read but has faults, 2 one that could not
    // be read. A soft violation keeps state 0 and shows through the icon alone.
    struct Expected
    {
        int state;
        bool icon;
    };
    const Expected expected[] = {{0, false}, {0, false}, {2, false}, {1, false}, {0, true}};
    ASSERT_EQ(model->rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(model->presetState(row), expected[row].state) << row;
        EXPECT_EQ(model->hasSoftRangeViolation(row), expected[row].icon) << row;
        for (int column : {0, 1}) {
            const QVariant colour = model->data(model->index(row, column), Qt::ForegroundRole);
            // Compares two truth values: the alert colour must be there exactly when the state is
            // not 0. No colour at all, or another one, counts as no alert.
            EXPECT_EQ(colour.isValid() && colour.value<QColor>() == Palette::AlertFontColor, expected[row].state != 0)
                << row;
            EXPECT_EQ(model->data(model->index(row, column), Qt::DecorationRole).canConvert<QIcon>(),
                      expected[row].icon)
                << row;
        }
        // A faulty preset is still available; a null pointer is expected for the unreadable row
        // alone. Row 3 with state 1 therefore has to give a preset.
        EXPECT_EQ(model->presetRef(row) == nullptr, expected[row].state == 2) << row;
    }
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), "plain");
    EXPECT_FALSE(model->allPresetsReadable());
    EXPECT_FALSE(model->allPresetsOkay());
    // The encrypted row was read too, and its preset carries the name given in make(), not
    // "encrypted" from the name column.
    EXPECT_EQ(model->presetRef(1)->getName(), "P");

    // Unreadable and missing rows answer nothing instead of crashing.
    for (int row : {2, -1, 5}) {
        // Row 2 is the garbage, -1 lies before the first row and 5 just after the last.
        EXPECT_EQ(model->preset(row, true), nullptr) << row;
        EXPECT_EQ(model->presetRef(row), nullptr) << row;
    }
    for (int row : {-1, 5})
        EXPECT_FALSE(model->savePresetToRow(row, make(Kind::Fine).get())) << row;
    // A good preset replaces an unreadable one.
    ASSERT_TRUE(model->savePresetToRow(2, make(Kind::Fine).get()));
    EXPECT_EQ(model->presetState(2), 0);
    EXPECT_NE(model->presetRef(2), nullptr);
    // Rows and ids differ by one here, so id 4 sits at row 3. An id not in the list gives -1.
    EXPECT_EQ(model->rowById(4), 3);
    EXPECT_EQ(model->rowById(99), -1);
}

// A value that does not read (hand-edited, or written by a newer version) would take its item's default, go to devices
// so and be written over the stored value by the next save: the row is unreadable, and its stored XML stays.
TEST_F(PresetListTest, APresetWithAValueThatDoesNotReadIsUnreadableAndStaysAsStored)
{
    openFixture("project-v5.sql");
    QByteArray xml = plain(make(Kind::Fine).get());
    // The replacement works in place and would silently do nothing if the XML had no such tag. The
    // size is kept to prove that the text did change.
    const int size = xml.size();
    xml.replace("<gain>", "<gain>loud");
    ASSERT_NE(xml.size(), size);
    // Encrypted by hand, because encryptedXml() starts from a preset and could not carry the
    // damaged text.
    const QByteArray encrypted = AesCrypt::encrypt(xml, AesCrypt::commonFileKey());
    insertRow(1, "fine", plain(make(Kind::Fine).get()), 0);
    insertRow(2, "plain", xml, 1);
    insertRow(3, "encrypted", encrypted, 2);
    LogCapture log;
    openModel();
    EXPECT_TRUE(log.contains(QtWarningMsg, "values that cannot be read")) << log.texts().join('\n').toStdString();

    EXPECT_EQ(model->presetState(0), 0);
    // Stored plain or encrypted, the same bad value must lead to the same result.
    for (int row : {1, 2}) {
        EXPECT_EQ(model->presetState(row), 2) << row;
        EXPECT_EQ(model->presetRef(row), nullptr) << row;
    }
    EXPECT_FALSE(model->allPresetsReadable());
    // A repair goes through the whole list and writes back what it mended. The two unreadable rows
    // must come out of it byte for byte as they went in.
    model->tryRepairListedPresetErrors();
    EXPECT_EQ(storedXml(2), xml);
    EXPECT_EQ(storedXml(3), encrypted);
}

TEST_F(PresetListTest, AnEmptyTableIsReadableAndOkay)
{
    openFixture("project-v5.sql");
    openModel();
    EXPECT_EQ(model->rowCount(), 0);
    // With no rows there is nothing unreadable or faulty, so both answers are true.
    EXPECT_TRUE(model->allPresetsReadable());
    EXPECT_TRUE(model->allPresetsOkay());
}

TEST_F(PresetListTest, OrderIsByPosOnceTheTableHasIt)
{
    // The first fixture has no pos column yet; it is added by hand further down, while the model
    // is open.
    hasPos = false;
    openFixture("project-v1.sql");
    insertRow(1, "a", plain(make(Kind::Fine).get()), {});
    insertRow(2, "b", plain(make(Kind::Fine).get()), {});
    openModel();
    EXPECT_FALSE(model->hasPosColumn);
    EXPECT_EQ(names(), (QStringList {"a", "b"}));
    QSqlQuery(m_db).exec("ALTER TABLE presets ADD COLUMN pos INTEGER");
    // Turns the order round: id 1 gets position 9 and id 2 gets 8, so b must come before a.
    QSqlQuery(m_db).exec("UPDATE presets SET pos = 10 - id");
    // The model found no pos column when it was opened. It has to look again before the select, or
    // the new column would not take part in the order.
    model->checkFeatures();
    ASSERT_TRUE(model->select());
    EXPECT_TRUE(model->hasPosColumn);
    EXPECT_EQ(names(), (QStringList {"b", "a"}));
}

TEST_F(PresetListTest, RowsFollowTheirPositionsWhateverTheIdOrder)
{
    openFixture("project-v5.sql");
    // Positions as files hold them: missing ones, negative ones, gaps, a shared one, ids out of step.
    const struct
    {
        int id;
        QVariant pos;
    } rows[] = {{4, 5}, {9, QVariant()}, {2, -3}, {7, 12}, {3, 5}, {8, 0}, {1, 7}, {6, QVariant()}};
    const QByteArray xml = plain(make(Kind::Fine).get());
    for (const auto &row : rows)
        insertRow(row.id, QString::number(row.id), xml, row.pos);
    openModel();
    ASSERT_EQ(model->rowCount(), 8);
    QStringList positions;
    QSet<int> ids;
    for (int r = 0; r < model->rowCount(); ++r) {
        // Column 3 holds the position. A missing one is written as "-" so that it can be told from
        // 0.
        const QVariant pos = model->data(model->index(r, 3));
        positions << (pos.isNull() ? QStringLiteral("-") : pos.toString());
        ids.insert(model->presetId(r));
        EXPECT_NE(model->presetRef(r), nullptr);
        // Looking up a row by its id must lead back to the same row, although ids and rows are out
        // of step here.
        EXPECT_EQ(model->rowById(model->presetId(r)), r);
    }
    // Missing positions come first, then the numbers in rising order, negative ones included.
    EXPECT_EQ(positions, (QStringList {"-", "-", "-3", "0", "5", "5", "7", "12"}));
    EXPECT_EQ(ids, (QSet<int> {1, 2, 3, 4, 6, 7, 8, 9}));
    // Names are checked just where the position is unique: 0 belongs to id 8, 7 to id 1 and 12 to
    // id 7. The order within a shared or missing position is left open.
    EXPECT_EQ(model->presetName(3), QStringLiteral("8"));
    EXPECT_EQ(model->presetName(6), QStringLiteral("1"));
    EXPECT_EQ(model->presetName(7), QStringLiteral("7"));
}

TEST_F(PresetListTest, NewRowsGoLastAndAreStoredEncrypted)
{
    openFixture("project-v5.sql");
    openModel();
    const auto first = make(Kind::Fine, "first");
    // A new row takes two steps: addNewRow() makes it pending, savePresetToNewRow() stores it and
    // ends that state.
    model->addNewRow();
    EXPECT_TRUE(model->newRowPending);
    ASSERT_TRUE(model->savePresetToNewRow("First", first.get()));
    EXPECT_FALSE(model->newRowPending);
    model->addNewRow();
    ASSERT_TRUE(model->savePresetToNewRow("Second", make(Kind::Fine).get()));
    ASSERT_TRUE(model->select());
    EXPECT_EQ(names(), (QStringList {"First", "Second"}));
    const int id = model->presetId(0);
    // In an empty table the first new row gets position 0, the next one 1.
    EXPECT_EQ(storedPos(id).toInt(), 0);
    EXPECT_EQ(storedPos(model->presetId(1)).toInt(), 1);
    // Decrypting must give the preset's own XML, with "first" inside although the column says
    // "First".
    EXPECT_EQ(AesCrypt::decrypt(storedXml(id), AesCrypt::commonFileKey()), plain(first.get()));
}

TEST_F(PresetListTest, AppendedRowsAskTheTableForTheLastPositionOnce)
{
    openFixture("project-v5.sql");
    insertRow(1, "first", plain(make(Kind::Fine).get()), 7);
    openModel();
    // Starts counting once the model is open, so its own first reading is left out.
    SqlStatementCounter statements(m_db);
    // While appending, the model may count positions on by itself instead of asking the table
    // before each new row.
    model->setAppending(true);

    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        model->addNewRow();
        ASSERT_TRUE(model->savePresetToNewRow(name, make(Kind::Fine, name).get()));
    }

    EXPECT_EQ(statements.count(QStringLiteral("SELECT MAX")), 1) << statements.statements().join('\n').toStdString();
    // The last stored position is 7, so the three rows get 8, 9 and 10, from a single question to
    // the table.
    EXPECT_EQ((QList<QVariant> {storedPos(2), storedPos(3), storedPos(4)}), (QList<QVariant> {8, 9, 10}));
    // A row taken away in between: the next new row follows the table's last position again.
    ASSERT_TRUE(model->removeRow(3));
    // Row 3 was "c" at position 10. With it gone the table's last position is 9, so "d" must get
    // 10; counting on from the removed row would give 11.
    model->addNewRow();
    ASSERT_TRUE(model->savePresetToNewRow(QStringLiteral("d"), make(Kind::Fine).get()));
    EXPECT_EQ(statements.count(QStringLiteral("SELECT MAX")), 2);
    QSqlQuery q(m_db);
    // Looked up by name, so the check need not know which id the database gave the row.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT pos FROM presets WHERE name='d'")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 10);
}

TEST_F(PresetListTest, APlainRowWrittenBackIsStoredEncrypted)
{
    openFixture("project-v5.sql");
    const auto preset = make(Kind::Fine);
    insertRow(1, "plain", plain(preset.get()), 0);
    openModel();
    // A change after the row was inserted, so the test can tell the new preset from the stored
    // one.
    setDirect(preset.get(), outputValue(0, MeasurementId), 3);
    ASSERT_TRUE(model->savePresetToRow(0, preset.get()));
    EXPECT_FALSE(storedXml(1).startsWith("<?xml"));
    EXPECT_EQ(AesCrypt::decrypt(storedXml(1), AesCrypt::commonFileKey()), plain(preset.get()));
    // The list shows the saved value without another select().
    EXPECT_EQ(model->presetRef(0)->readValue(outputValue(0, MeasurementId)).toInt(), 3);
}

TEST_F(PresetListTest, ACancelledNewRowDoesNotBlockLaterWrites)
{
    openFixture("project-v5.sql");
    insertRow(1, "kept", plain(make(Kind::Fine).get()), 0);
    openModel();
    model->addNewRow();
    // The pending row already counts as a row of the list, though nothing of it is stored.
    EXPECT_EQ(model->rowCount(), 2);
    model->cancelNewRow();
    EXPECT_FALSE(model->newRowPending);
    EXPECT_EQ(model->rowCount(), 1);
    // A pending row left behind could be submitted along with these writes. Both must work right
    // after cancelling.
    EXPECT_TRUE(model->savePresetToRow(0, make(Kind::OverResources).get()));
    EXPECT_TRUE(model->renamePresetInRow(0, "renamed"));
    ASSERT_TRUE(model->select());
    EXPECT_EQ(names(), QStringList {"renamed"});
    EXPECT_EQ(model->presetState(0), 1);
}

TEST_F(PresetListTest, ARefusedNewRowIsDroppedAndDoesNotBlockLaterWrites)
{
    openFixture("project-v5.sql");
    insertRow(1, "kept", plain(make(Kind::Fine).get()), 0);
    openModel();
    // Refuses inserts alone, so the later write to the existing row is free to succeed.
    QSqlQuery(m_db).exec("CREATE TRIGGER refuse BEFORE INSERT ON presets BEGIN SELECT RAISE(ABORT, 'full'); END;");
    model->addNewRow();
    EXPECT_FALSE(model->savePresetToNewRow("new", make(Kind::Fine).get()));
    EXPECT_FALSE(model->newRowPending);
    EXPECT_EQ(model->rowCount(), 1);
    // The dropped row must not leave a preset behind at its old place.
    EXPECT_EQ(model->presetRef(1), nullptr);
    EXPECT_TRUE(model->savePresetToRow(0, make(Kind::OverResources).get()));
    EXPECT_EQ(model->presetState(0), 1);
}

TEST_F(PresetListTest, ARefusedWriteLeavesTheCachedPresetAndLaterWritesWork)
{
    openFixture("project-v5.sql");
    insertRow(1, "refused", plain(make(Kind::Fine).get()), 0);
    insertRow(2, "other", plain(make(Kind::Fine).get()), 1);
    openModel();
    // Kept as text, since a pointer to the cached preset would show nothing if the object itself
    // were changed.
    const QByteArray before = plain(model->presetRef(0));
    const QByteArray storedBefore = storedXml(1);
    // Blocks updates of id 1 only, which leaves the second row writable while the first is
    // refused.
    QSqlQuery(m_db).exec("CREATE TRIGGER refuse BEFORE UPDATE ON presets WHEN OLD.id = 1 "
                         "BEGIN SELECT RAISE(ABORT, 'locked'); END;");
    const std::unique_ptr<DevicePreset> changed = make(Kind::OverResources);

    EXPECT_FALSE(model->savePresetToRow(0, changed.get()));
    EXPECT_TRUE(model->lastError().text().contains("locked")) << model->lastError().text().toStdString();
    // The refused preset must not reach the cache: the list, its state and the table agree on the
    // old one.
    EXPECT_EQ(plain(model->presetRef(0)), before);
    EXPECT_EQ(model->presetState(0), 0);
    EXPECT_EQ(storedXml(1), storedBefore);

    // Another row is still written, and the refused one once the database takes it.
    EXPECT_TRUE(model->savePresetToRow(1, changed.get()));
    EXPECT_EQ(plain(model->presetRef(1)), plain(changed.get()));
    EXPECT_EQ(model->presetState(1), 1);
    QSqlQuery(m_db).exec("DROP TRIGGER refuse;");
    EXPECT_TRUE(model->savePresetToRow(0, changed.get()));
    EXPECT_EQ(plain(model->presetRef(0)), plain(changed.get()));
    EXPECT_EQ(model->presetState(0), 1);
    // After reading again the result must be the same, which shows that the cache did not run
    // ahead of the table.
    ASSERT_TRUE(model->select());
    EXPECT_EQ(plain(model->presetRef(0)), plain(changed.get()));
}

TEST_F(PresetListTest, RenameChangesOnlyTheNameColumn)
{
    openFixture("project-v5.sql");
    insertRow(1, "old", plain(make(Kind::Fine, "Inner").get()), 0);
    openModel();
    // Compared byte for byte below. Storing the preset again on a rename would encrypt this plain
    // row, and the comparison would fail.
    const QByteArray xml = storedXml(1);
    ASSERT_TRUE(model->renamePresetInRow(0, "new"));
    ASSERT_TRUE(model->select());
    EXPECT_EQ(names(), QStringList {"new"});
    EXPECT_EQ(storedXml(1), xml);
    // The name inside the preset stays; the column alone is renamed.
    EXPECT_EQ(model->presetRef(0)->getName(), "Inner");
}

// The list's editor hands the name to the model on its own before the rename: neither way may leave the list showing
// a name the table refused, nor hold a refused change that every later write submits again.
TEST_F(PresetListTest, ARefusedRenameShowsTheStoredNameAndLaterWritesWork)
{
    openFixture("project-v5.sql");
    insertRow(1, "first", plain(make(Kind::Fine).get()), 0);
    insertRow(2, "second", plain(make(Kind::Fine).get()), 1);
    openModel();
    // Fires when an update sets the name column, whether or not the value differs. Writes that
    // leave the name out still pass, so the save further down also shows that no refused name is
    // sent with it.
    QSqlQuery(m_db).exec("CREATE TRIGGER refuse BEFORE UPDATE OF name ON presets "
                         "BEGIN SELECT RAISE(ABORT, 'locked'); END;");
    const QModelIndex name = model->index(1, 1);

    // First the way of the list's editor, straight through setData(), then the rename, both with
    // the same refused text.
    EXPECT_FALSE(model->setData(name, "typed"));
    EXPECT_FALSE(model->renamePresetInRow(1, "typed"));
    EXPECT_TRUE(model->lastError().text().contains("locked")) << model->lastError().text().toStdString();
    EXPECT_EQ(model->presetName(1), "second");
    EXPECT_EQ(name.data().toString(), "second");

    const std::unique_ptr<DevicePreset> changed = make(Kind::OverResources);
    EXPECT_TRUE(model->savePresetToRow(0, changed.get()));
    EXPECT_EQ(plain(model->presetRef(0)), plain(changed.get()));
    QSqlQuery(m_db).exec("DROP TRIGGER refuse;");
    EXPECT_TRUE(model->renamePresetInRow(0, "renamed"));
    ASSERT_TRUE(model->select());
    EXPECT_EQ(names(), (QStringList {"renamed", "second"}));
    EXPECT_EQ(plain(model->presetRef(0)), plain(changed.get()));
}

TEST_F(PresetListTest, SwapExchangesTheStoredOrderOrNothing)
{
    openFixture("project-v5.sql");
    insertRow(1, "a", plain(make(Kind::Fine).get()), 0);
    insertRow(2, "b", plain(make(Kind::Fine).get()), 1);
    insertRow(3, "c", plain(make(Kind::Fine).get()), 2);
    openModel();
    ASSERT_TRUE(model->swapPresets(0, 1));
    // The swap changes the stored positions; the rows move in the list with the next select().
    EXPECT_EQ(names(), (QStringList {"a", "b", "c"}));
    ASSERT_TRUE(model->select());
    EXPECT_EQ(names(), (QStringList {"b", "a", "c"}));

    // The row of c vanished behind the model's back: neither position changes.
    QSqlQuery(m_db).exec("DELETE FROM presets WHERE id=3");
    LogCapture log;
    // After the first swap row 0 is b, id 2, at position 0, and row 2 was c. One of the two
    // updates finds no row, so the other must not stay either.
    EXPECT_FALSE(model->swapPresets(0, 2));
    EXPECT_TRUE(log.contains(QtWarningMsg, "Failed to swap presets"));
    EXPECT_EQ(storedPos(2).toInt(), 0);
    EXPECT_EQ(storedPos(1).toInt(), 1);
    // A row beyond the end is refused.
    EXPECT_FALSE(model->swapPresets(0, 7));
}

TEST_F(PresetListTest, SwapMovesRowsWhosePositionsAreSharedOrMissing)
{
    // Positions as files may hold them; the rows are named a, b, c, d by id.
    struct Case
    {
        const char *name;
        QVariant pos[4];
        int rowA;
        int rowB;
    };
    // Plain exchange of the two values is not enough here. With 0, 5, 5, 9 it changes nothing for
    // rows 1 and 2. With 5, 5, 7, 9 it gives a and c both 5 and b 7, so the order of a and c hangs
    // on a tie.
    const Case cases[] = {
        {"shared by the two", {0, 5, 5, 9}, 1, 2},
        {"both missing", {QVariant(), QVariant(), 1, 2}, 0, 1},
        {"missing and a number", {QVariant(), QVariant(), 0, 3}, 1, 2},
        {"shared with a neighbour", {5, 5, 7, 9}, 1, 2},
    };
    openFixture("project-v5.sql");
    const QByteArray xml = plain(make(Kind::Fine).get());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old model goes before its rows are deleted, so that each case starts with a fresh
        // list.
        model.reset();
        ASSERT_TRUE(QSqlQuery(m_db).exec("DELETE FROM presets"));
        for (int i = 0; i < 4; ++i)
            insertRow(i + 1, QString(QLatin1Char('a' + i)), xml, c.pos[i]);
        openModel();
        // Taken from the list as opened, not from the ids, so the test need not assume how equal
        // positions are ordered.
        QStringList expected = names();
        expected.swapItemsAt(c.rowA, c.rowB);
        ASSERT_TRUE(model->swapPresets(c.rowA, c.rowB));
        ASSERT_TRUE(model->select());
        EXPECT_EQ(names(), expected);
        // Back again, every other row where it was.
        ASSERT_TRUE(model->swapPresets(c.rowA, c.rowB));
        ASSERT_TRUE(model->select());
        expected.swapItemsAt(c.rowA, c.rowB);
        EXPECT_EQ(names(), expected);
    }
}

// Moving, adding, renaming or removing a preset selects the whole table again; in a project of hundreds of presets,
// reading every one of them anew held the window at every step. Each preset read is tagged with its id: a preset
// that is read anew comes without the tag.
TEST_F(PresetListTest, ASelectKeepsThePresetsOfRowsWhoseStoredXmlIsUnchanged)
{
    struct Case
    {
        const char *name;
        // The step to be tried on the opened model, before the table is selected again. An
        // assertion that fails in it leaves the step alone, not the test.
        std::function<void(PresetListSqlModel *)> change;
        // Expected ids after the select, in list order. Swapping rows 0 and 2 of 1, 2, 3, 4 gives
        // 3, 2, 1, 4.
        QList<int> ids;
    };
    const Case cases[] = {
        {"swapped", [](PresetListSqlModel *m) { ASSERT_TRUE(m->swapPresets(0, 2)); }, {3, 2, 1, 4}},
        {"renamed", [](PresetListSqlModel *m) { ASSERT_TRUE(m->renamePresetInRow(1, "B")); }, {1, 2, 3, 4}},
        {"removed", [](PresetListSqlModel *m) { ASSERT_TRUE(m->removeRows(1, 1)); }, {1, 3, 4}},
        {"added",
         [this](PresetListSqlModel *m) {
             m->addNewRow();
             ASSERT_TRUE(m->savePresetToNewRow("e", make(Kind::Fine).get()));
         },
         {1, 2, 3, 4, 5}},
    };
    openFixture("project-v5.sql");
    // Rows 1, 2 and 4 share exactly the same stored bytes. A preset kept by its XML alone could
    // land in the wrong row, and the id in its tag would show it.
    const QByteArray xml = PresetListSqlModel::encryptedXml(make(Kind::Fine).get());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        ASSERT_TRUE(QSqlQuery(m_db).exec("DELETE FROM presets"));
        insertRow(1, "a", xml, 0);
        insertRow(2, "b", xml, 1);
        insertRow(3, "c", plain(make(Kind::OverResources).get()), 2);
        insertRow(4, "d", xml, 3);
        openModel();
        // The tag is a dynamic property of the preset object, so it lasts as long as the object
        // does and is not there on one read anew.
        for (int row = 0; row < model->rowCount(); ++row)
            model->presetRef(row)->setProperty("readForId", model->presetId(row));

        c.change(model.get());
        ASSERT_TRUE(model->select());

        ASSERT_EQ(model->rowCount(), c.ids.size());
        for (int row = 0; row < model->rowCount(); ++row) {
            const int id = c.ids.at(row);
            EXPECT_EQ(model->presetId(row), id) << row;
            ASSERT_NE(model->presetRef(row), nullptr) << row;
            // The added preset is read from the table.
            EXPECT_EQ(model->presetRef(row)->property("readForId").toInt(), id == 5 ? 0 : id) << row;
            // Kept presets are checked again all the same.
            EXPECT_EQ(model->presetState(row), id == 3 ? 1 : 0) << row;
        }
    }
}

TEST_F(PresetListTest, ASelectReadsRowsAnewWhoseStoredXmlChanged)
{
    struct Case
    {
        const char *name;
        std::function<void(PresetListSqlModel *)> change;
        // What row 1 must show after the change: its state and the measurement of output 1. The
        // original row refers to 9; the intact replacements refer to 0.
        int state;
        int measurementId;
    };
    const Case cases[] = {
        {"changed behind the model's back",
         [this](PresetListSqlModel *) {
             QSqlQuery q(m_db);
             q.prepare("UPDATE presets SET xml=? WHERE id=2");
             q.addBindValue(PresetListSqlModel::encryptedXml(make(Kind::OverResources).get()));
             ASSERT_TRUE(q.exec());
         },
         1, 0},
        {"damaged behind the model's back",
         [this](PresetListSqlModel *) { ASSERT_TRUE(QSqlQuery(m_db).exec("UPDATE presets SET xml='junk' WHERE id=2")); },
         2, 0},
        {"written through the model",
         [this](PresetListSqlModel *m) { ASSERT_TRUE(m->savePresetToRow(1, make(Kind::OverResources).get())); }, 1, 0},
        {"repaired", [](PresetListSqlModel *m) { EXPECT_EQ(m->tryRepairListedPresetErrors().uniqueKeys(), QList<int> {2}); },
         0, 0},
    };
    openFixture("project-v5.sql");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        ASSERT_TRUE(QSqlQuery(m_db).exec("DELETE FROM presets"));
        insertRow(1, "a", plain(make(Kind::Fine).get()), 0);
        insertRow(2, "missing", plain(make(Kind::MissingMeasurement).get()), 1);
        openModel();
        for (int row = 0; row < model->rowCount(); ++row)
            model->presetRef(row)->setProperty("readForId", model->presetId(row));

        c.change(model.get());
        ASSERT_TRUE(model->select());

        // The untouched row keeps its object while its neighbour is read anew.
        EXPECT_EQ(model->presetRef(0)->property("readForId").toInt(), 1);
        EXPECT_EQ(model->presetState(1), c.state);
        if (c.state == 2) {
            EXPECT_EQ(model->presetRef(1), nullptr);
            continue;
        }
        ASSERT_NE(model->presetRef(1), nullptr);
        // Asks for validity instead of a number, because a tag that is present would mean the old
        // object was kept.
        EXPECT_FALSE(model->presetRef(1)->property("readForId").isValid());
        EXPECT_EQ(model->presetRef(1)->readValue(outputValue(1, MeasurementId)).toInt(), c.measurementId);
    }
}

TEST_F(PresetListTest, RepairWritesBackOnlyWhatItRepaired)
{
    openFixture("project-v5.sql");
    insertRow(1, "soft", plain(make(Kind::SoftViolation).get()), 0);
    insertRow(2, "missing", plain(make(Kind::MissingMeasurement).get()), 1);
    openModel();
    // The soft violation is advice, so the repair must leave this row alone. Even a rewrite of the
    // same preset would show, as the row is stored plain and the model writes encrypted.
    const QByteArray softXml = storedXml(1);
    const QMultiMap<int, PresetErrorReport> repaired = model->tryRepairListedPresetErrors();
    // The result is keyed by preset id, not by row: id 2 is row 1.
    EXPECT_EQ(repaired.uniqueKeys(), QList<int> {2});
    EXPECT_EQ(storedXml(1), softXml);
    EXPECT_EQ(model->presetRef(1)->readValue(outputValue(1, MeasurementId)).toInt(), 0);
    ASSERT_TRUE(model->select());
    // The same value once from the cache and once after the select, so the mended preset is known
    // to be in the table too.
    EXPECT_EQ(model->presetRef(1)->readValue(outputValue(1, MeasurementId)).toInt(), 0);
    // A second run finds nothing left to mend, although the row with the soft violation is still
    // listed.
    EXPECT_TRUE(model->tryRepairListedPresetErrors().isEmpty());
}

TEST_F(PresetListTest, RepairedRowsAreStoredInOneTransaction)
{
    openFixture("project-v5.sql");
    for (int id = 1; id <= 3; ++id)
        insertRow(id, QStringLiteral("missing %1").arg(id), plain(make(Kind::MissingMeasurement).get()), id);
    openModel();
    SqlStatementCounter statements(m_db);

    EXPECT_EQ(model->tryRepairListedPresetErrors().uniqueKeys(), (QList<int> {1, 2, 3}));

    // One transaction around three updates: either the whole repair is stored or none of it.
    EXPECT_EQ(statements.count(QStringLiteral("BEGIN")), 1) << statements.statements().join('\n').toStdString();
    EXPECT_EQ(statements.count(QStringLiteral("UPDATE")), 3);
    ASSERT_TRUE(model->select());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(model->presetRef(row)->readValue(outputValue(1, MeasurementId)).toInt(), 0) << row;
}

// One way for the database to refuse a repair, with the text that must turn up in the reported
// error.
struct RepairRefusal
{
    const char *name;
    // Run in this order on the open database. For the commit case foreign keys must be switched on
    // first, as SQLite leaves them off by default. The trigger then stores a 7 that anchor does
    // not have; being deferred, the check lets the updates through and fails at the commit.
    QStringList sql;
    const char *error;
};

// A database that takes the first repaired row but not the second, and one that takes every row but not the commit
// (a deferred check that the update trips).
const RepairRefusal RepairRefusals[] = {
    {"SecondRowRefused",
     {"CREATE TRIGGER refuse BEFORE UPDATE ON presets WHEN NEW.id = 2 BEGIN SELECT RAISE(ABORT, 'disk is full'); END;"},
     "disk is full"},
    {"CommitRefused",
     {"PRAGMA foreign_keys = ON", "CREATE TABLE anchor (id INTEGER PRIMARY KEY)",
      "CREATE TABLE guard (ref INTEGER REFERENCES anchor(id) DEFERRABLE INITIALLY DEFERRED)",
      "CREATE TRIGGER refuse AFTER UPDATE ON presets BEGIN INSERT INTO guard VALUES (7); END;"},
     "FOREIGN KEY"},
};

// Runs the test below once for each refusal, on the same fixture as the other tests.
class RepairRefusedTest : public PresetListTest, public ::testing::WithParamInterface<RepairRefusal>
{
};

TEST_P(RepairRefusedTest, KeepsNoRepairShowsTheStoredPresetsAndSaysWhy)
{
    openFixture("project-v5.sql");
    insertRow(1, "missing 1", plain(make(Kind::MissingMeasurement).get()), 0);
    insertRow(2, "missing 2", plain(make(Kind::MissingMeasurement).get()), 1);
    openModel();
    // Set up after the model has read the table, so the refusal meets the repair and not the
    // inserts.
    for (const QString &statement : GetParam().sql)
        ASSERT_TRUE(QSqlQuery(m_db).exec(statement)) << statement.toStdString();
    const QByteArray stored1 = storedXml(1);
    const QByteArray stored2 = storedXml(2);

    QString error;
    // Nothing may be reported as repaired, not even the first row, whose own update went through
    // before the refusal.
    EXPECT_TRUE(model->tryRepairListedPresetErrors(&error).isEmpty());

    EXPECT_TRUE(error.contains(QLatin1String(GetParam().error))) << error.toStdString();
    EXPECT_EQ(storedXml(1), stored1);
    EXPECT_EQ(storedXml(2), stored2);
    // What the list shows is what is stored: both presets still unrepaired.
    for (int row = 0; row < 2; ++row) {
        ASSERT_NE(model->presetRef(row), nullptr) << row;
        EXPECT_EQ(model->presetRef(row)->readValue(outputValue(1, MeasurementId)).toInt(), 9) << row;
    }

    // Once the database takes the writes, the same repair is stored.
    ASSERT_TRUE(QSqlQuery(m_db).exec("DROP TRIGGER refuse"));
    // The old message would otherwise still be there and hide whether the second run reported an
    // error.
    error.clear();
    // Both cases name their trigger "refuse", so one DROP frees either database. The guard table
    // may stay, as nothing writes to it any more.
    EXPECT_EQ(model->tryRepairListedPresetErrors(&error).uniqueKeys(), (QList<int> {1, 2}));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_NE(storedXml(1), stored1);
    EXPECT_NE(storedXml(2), stored2);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RepairRefusedTest, ::testing::ValuesIn(RepairRefusals),
                         [](const ::testing::TestParamInfo<RepairRefusal> &info) {
                             // The name becomes part of the test's name, which is why the entries
                             // use letters alone, without spaces.
                             return std::string(info.param.name);
                         });

TEST_F(PresetListTest, ARowThatBecameUnreadableIsNotRepaired)
{
    openFixture("project-v5.sql");
    insertRow(1, "missing", plain(make(Kind::MissingMeasurement).get()), 0);
    openModel();
    // Checking a null preset marks the row as unreadable, without any change to the table.
    EXPECT_TRUE(model->checkPresetForRow(nullptr, 0));
    EXPECT_EQ(model->presetState(0), 2);
    // The slot still holds the preset read at the select; only the reports of the unreadable id are gone.
    EXPECT_TRUE(model->tryRepairListedPresetErrors().isEmpty());
}

TEST_F(PresetListTest, CopiesAreNamedAfterTheNameColumn)
{
    // Text in the name column and the name a copy must carry. Slash and colon become underscores
    // while brackets stay, and the 27 characters of the long name are cut to the first 22.
    struct Case
    {
        QString column;
        QString name;
    };
    const Case cases[] = {
        {"Bass (main)", "Bass (main)"},
        {"Top/Sub: 2", "Top_Sub_ 2"},
        {"A name that is far too long", "A name that is far too"},
        {"", "(unnamed)"},
    };
    openFixture("project-v5.sql");
    int id = 0;
    for (const Case &c : cases) {
        // The id doubles as the position, so the list has the same order as the cases and a row
        // number can index them.
        ++id;
        insertRow(id, c.column, plain(make(Kind::Fine, "Inner").get()), id);
    }
    openModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        // With true the copy takes its name from the column, fitted as above; with false it keeps
        // the name stored inside the preset. Asking by id must give the same as asking by row.
        EXPECT_EQ(model->preset(row, true)->getName(), cases[row].name) << row;
        EXPECT_EQ(model->preset(row, false)->getName(), "Inner") << row;
        EXPECT_EQ(model->presetById(model->presetId(row), true)->getName(), cases[row].name) << row;
    }
}

} // namespace

} // namespace test_presetlistsqlmodel
