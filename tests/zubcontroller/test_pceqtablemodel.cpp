/*
 * Checks the band table model without a view, together with the proxy that swaps its rows and
 * columns. In the model a row is a band and a column a field, from the on/off button in column 0
 * to the reset button in column 5; the proxy shows the reverse. Most tests write to the preset and
 * then look at the model's data, flags and dataChanged signals, so the model has to follow its
 * preset unasked. Two rules get the closest look: a stereo link limits the usable bands, and a
 * reset takes a band's values from the base preset.
 */
#include "communication/zubmockdevicefixture.h"
#include "zubcontroller/layereduserpreset.h"

#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "support/logcapture.h"
#include "zubcontroller/pceqtablemodel.h"
#include "zubcontroller/transposingproxymodel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QSignalSpy>
#include <QStandardItemModel>

namespace test_pceqtablemodel {

using namespace TuvTags;

namespace {

TreeItemAddress input(int n)
{
    return TreeItemAddress {TuvTags::Device, 0, Input, n};
}

// Link k joins the inputs with indexes k and k + 1, so link 2 joins input(2) and input(3).
TreeItemAddress link(int k)
{
    return TreeItemAddress {TuvTags::Device, 0, StereoLink, k};
}

// A user preset on a factory preset whose inputs have the given numbers of user EQs, with six outputs of 20 EQs.
std::unique_ptr<DevicePreset> userWithInputEqs(const QVector<int> &eqCounts)
{
    auto base = FactoryPresetBuilder::make(amplifierRepository(), eqCounts.size(), 6);
    // Each true stands for one user band. An EQ flagged false exists in the preset but gets no row
    // in the model.
    for (int n = 0; n < eqCounts.size(); ++n)
        FactoryPresetBuilder::setEqs(base.get(), input(n), QVector<bool>(eqCounts.at(n), true).toList());
    FactoryPresetBuilder::setEqs(base.get(), outputAddress(0), QVector<bool>(20, true).toList());
    return ControllerTest::layeredOn(amplifierRepository(), std::move(base));
}

TEST(TransposingProxyModelTest, TurnsCellsHeadersAndRowInsertions)
{
    QStandardItemModel source(5, 4);
    source.setHorizontalHeaderLabels({"a", "b", "c", "d"});
    TransposingProxyModel proxy;
    // Attached before the source model is set, so the change of source is checked too. Fatal ends
    // the run at the first broken model rule.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.setSourceModel(&source);
    EXPECT_EQ(proxy.rowCount(), 4);
    EXPECT_EQ(proxy.columnCount(), 5);
    // The source's column titles become row titles. The source has no row titles, so its default
    // numbering shows up as column titles, with 5 for section 4.
    EXPECT_EQ(proxy.headerData(2, Qt::Vertical).toString(), QStringLiteral("c"));
    EXPECT_EQ(proxy.headerData(4, Qt::Horizontal).toInt(), 5);

    QSignalSpy changed(&proxy, &QAbstractItemModel::dataChanged);
    source.setData(source.index(3, 2), QStringLiteral("x"));
    ASSERT_EQ(changed.count(), 1);
    // Source row 3, column 2 is proxy row 2, column 3.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), proxy.index(2, 3));
    EXPECT_EQ(proxy.index(2, 3).data().toString(), QStringLiteral("x"));
    EXPECT_TRUE(proxy.setData(proxy.index(1, 4), QStringLiteral("y")));
    EXPECT_EQ(source.index(4, 1).data().toString(), QStringLiteral("y"));

    QSignalSpy inserted(&proxy, &QAbstractItemModel::columnsInserted);
    // Two source rows inserted at 1 must arrive as columns 1 to 2 in a single signal.
    source.insertRows(1, 2);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 2);
    EXPECT_EQ(proxy.columnCount(), 7);
    source.removeRows(0, 3);
    EXPECT_EQ(proxy.columnCount(), 4);
    // The x began in source row 3, moved to 5 with the insertion and to 2 with the removal of
    // three rows; its column 2 is now the proxy row.
    EXPECT_EQ(proxy.index(2, 2).data().toString(), QStringLiteral("x"));
}

TEST(PcEqTableModelTest, PassesTheModelTesterDirectlyAndTurned)
{
    const auto user = userWithInputEqs({3, 2});
    PcEqTableModel model(user.get(), input(0));
    QAbstractItemModelTester direct(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TransposingProxyModel proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester turned(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(proxy.rowCount(), 6);
    EXPECT_EQ(proxy.columnCount(), 3);
    const QStringList headers {"", "EQ-Type", "Frequency", "Gain", "Quality", "Reset"};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(proxy.headerData(row, Qt::Vertical).toString(), headers.at(row));
    // Nothing is compared after these writes. They make the model announce changes while both
    // testers listen: the link takes band 2 away, as the partner has only two bands, and the gain
    // changes in that same band.
    user->writeValue(link(0), true);
    user->writeValue(input(0).child(Eq, 2).child(Gain), 3.0);
}

TEST(PcEqTableModelTest, FrequenciesFromOneKilohertzShowInKilohertz)
{
    // The decimal separator comes from the default locale, and the expected texts use a point.
    QLocale::setDefault(QLocale::c());
    const auto user = userWithInputEqs({1});
    PcEqTableModel model(user.get(), input(0));
    // The switch lies exactly at 1000, and trailing zeros are dropped: 1000 gives 1 kHz and 2500
    // gives 2.5 kHz.
    const struct
    {
        double hz;
        const char *text;
    } cases[] = {{999.5, "999.5 Hz"}, {1000, "1 kHz"}, {2500, "2.5 kHz"}, {630, "630 Hz"}, {20, "20 Hz"}};
    for (const auto &c : cases) {
        user->writeValue(input(0).child(Eq, 0).child(Frequency), c.hz);
        EXPECT_EQ(model.index(0, 2).data().toString(), QLatin1String(c.text)) << c.hz;
    }
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(model.index(0, column).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter)) << column;
}

TEST(PcEqTableModelTest, ResetColumnCarriesOnlyItsButton)
{
    const auto user = userWithInputEqs({2});
    PcEqTableModel model(user.get(), input(0));
    const QModelIndex cell = model.index(1, PcEqTableModel::ResetColumn);
    EXPECT_EQ(model.headerData(PcEqTableModel::ResetColumn, Qt::Horizontal).toString(), QStringLiteral("Reset"));
    EXPECT_EQ(cell.data(AbstractTreeTableModel::EditorKindRole).toString(), QStringLiteral("button"));
    EXPECT_EQ(cell.data(AbstractTreeTableModel::ButtonKindRole).toString(), QStringLiteral("reset"));
    // The role hands out the very action from resetActions() at the band's index, so a button and
    // a direct trigger do the same.
    EXPECT_EQ(qvariant_cast<QAction *>(cell.data(AbstractTreeTableModel::ValueNamesRole)), model.resetActions().at(1));
    EXPECT_FALSE(cell.data(Qt::DisplayRole).isValid());
    // Compared as a whole: the cell is enabled, but neither selectable nor editable.
    EXPECT_EQ(model.flags(cell), Qt::ItemIsEnabled);
    EXPECT_EQ(model.index(0, 0).data(AbstractTreeTableModel::EditorKindRole).toString(), QStringLiteral("button"));
    EXPECT_EQ(model.index(0, 0).data(AbstractTreeTableModel::ButtonKindRole).toString(), QStringLiteral("checkbox"));
    // There is an action for each possible band, not just for the two rows present.
    EXPECT_EQ(model.resetActions().size(), PcEqTableModel::MaxEqs);
}

struct LinkCase
{
    const char *name;
    // User bands of each input in order, so {12, 20, 0, 8} gives 20 to the input with index 1.
    QVector<int> eqCounts;
    int input;
    int link;
    // The limit while linked is the partner's band count, even where that is more than the input
    // has itself.
    int max;
    int firstChanged; // -1: nothing announced
    int lastChanged;
};

class PcEqTableModelLinks : public testing::TestWithParam<LinkCase>
{
};

// A linked input offers as many bands as its partner; the rows whose state changes are announced in one signal.
TEST_P(PcEqTableModelLinks, LinkingLimitsTheBandsToThePartners)
{
    const LinkCase &c = GetParam();
    const auto user = userWithInputEqs(c.eqCounts);
    PcEqTableModel model(user.get(), input(c.input));
    EXPECT_EQ(model.maxEnabledEqId(), PcEqTableModel::MaxEqs);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Unlinking must announce the same rows as linking did, since the same ones change back.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "linked" : "unlinked");
        changed.clear();
        user->writeValue(link(c.link), on);
        EXPECT_EQ(model.maxEnabledEqId(), on ? c.max : PcEqTableModel::MaxEqs);
        const int rows = model.rowCount();
        for (int row = 0; row < rows; ++row) {
            for (int column : {0, 2, PcEqTableModel::ResetColumn})
                EXPECT_EQ(model.flags(model.index(row, column)).testFlag(Qt::ItemIsEnabled), !on || row < c.max)
                    << row << "," << column;
        }
        QList<QList<QVariant>> ranges;
        // Keeps only signals that span whole rows, columns 0 to 5; narrower ones are not what this
        // test counts.
        for (const auto &args : qAsConst(changed))
            if (args.at(0).toModelIndex().column() == 0 && args.at(1).toModelIndex().column() == 5)
                ranges.append(args);
        if (c.firstChanged < 0) {
            EXPECT_TRUE(ranges.isEmpty());
            continue;
        }
        ASSERT_EQ(ranges.size(), 1);
        EXPECT_EQ(ranges.at(0).at(0).toModelIndex().row(), c.firstChanged);
        EXPECT_EQ(ranges.at(0).at(1).toModelIndex().row(), c.lastChanged);
        // An empty list of roles tells views that anything about the cells may have changed.
        EXPECT_TRUE(ranges.at(0).at(2).value<QVector<int>>().isEmpty());
    }
}

// In the first case 20 own bands meet a partner with 12, so rows 12 to 19 change. With 8 own bands
// against 12 no row crosses the limit, and nothing may be announced.
const LinkCase linkCases[] = {
    {"partner with fewer bands", {12, 20, 0, 8}, 1, 0, 12, 12, 19},
    {"partner without bands", {12, 20, 0, 8}, 1, 1, 0, 0, 19},
    {"last input, partner without bands", {12, 20, 0, 8}, 3, 2, 0, 0, 7},
    {"fewer own bands than the partner's", {12, 8}, 1, 0, 12, -1, -1},
    {"partner with more bands", {12, 20}, 0, 0, 20, -1, -1},
};

// The tests are named by index because the case names contain spaces and apostrophes, which
// GoogleTest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(, PcEqTableModelLinks, testing::ValuesIn(linkCases),
                         [](const testing::TestParamInfo<LinkCase> &info) { return std::to_string(info.index); });

// All inputs are without bands, so a limit wrongly applied to the output would be 0 and would
// disable all of its 20 rows.
TEST(PcEqTableModelTest, OutputsAreNeverLimited)
{
    const auto user = userWithInputEqs({0, 0, 0, 0});
    PcEqTableModel model(user.get(), outputAddress(0));
    for (int k = 0; k < 3; ++k)
        user->writeValue(link(k), true);
    model.updateMaxEnabledEqId();
    EXPECT_EQ(model.maxEnabledEqId(), PcEqTableModel::MaxEqs);
    EXPECT_EQ(model.rowCount(), 20);
    EXPECT_TRUE(model.flags(model.index(19, 0)).testFlag(Qt::ItemIsEnabled));
}

TEST(PcEqTableModelTest, ResetRestoresTheBandFromTheBasePresetsCounterpart)
{
    auto base = FactoryPresetBuilder::make(amplifierRepository(), 1, 2);
    // The EQ in the middle is no user band, so model row 1 stands for EQ 2 of the base preset. A
    // reset that used the row number as the base index would pick the wrong EQ.
    FactoryPresetBuilder::setEqs(base.get(), input(0), {true, false, true});
    ControllerTest::setBand(base.get(), input(0), 2, QStringLiteral("Bell"), 250.0, -4.5, 2.0, true);
    const auto user = ControllerTest::layeredOn(amplifierRepository(), std::move(base));
    PcEqTableModel model(user.get(), input(0));
    ASSERT_EQ(model.rowCount(), 2);
    const TreeItemAddress band = input(0).child(Eq, 1);
    user->writeValue(band.child(Frequency), 4000.0);
    user->writeValue(band.child(Active), false);
    // A change in the neighbouring band, which the reset of row 1 has to leave alone.
    user->writeValue(input(0).child(Eq, 0).child(Frequency), 3000.0);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.resetActions().at(1)->trigger();
    EXPECT_EQ(user->itemForAddress(band.child(Eqtype))->data().toString(), QStringLiteral("Bell"));
    EXPECT_DOUBLE_EQ(user->readValue(band.child(Frequency)).toDouble(), 250.0);
    EXPECT_DOUBLE_EQ(user->readValue(band.child(Gain)).toDouble(), -4.5);
    EXPECT_DOUBLE_EQ(user->readValue(band.child(Quality)).toDouble(), 2.0);
    EXPECT_TRUE(user->readValue(band.child(Active)).toBool());
    EXPECT_DOUBLE_EQ(user->readValue(input(0).child(Eq, 0).child(Frequency)).toDouble(), 3000.0);
    ASSERT_FALSE(changed.isEmpty());
    // The last signal must cover the whole row, as the reset may alter every field of the band.
    EXPECT_EQ(changed.last().at(0).toModelIndex(), model.index(1, 0));
    EXPECT_EQ(changed.last().at(1).toModelIndex(), model.index(1, 5));
}

TEST(PcEqTableModelTest, ResetWithoutCounterpartChangesNothingAndSaysSo)
{
    // Without a base preset in the context.
    auto plain = FactoryPresetBuilder::make(amplifierRepository(), 1, 2);
    FactoryPresetBuilder::setEqs(plain.get(), input(0), {true, true});
    std::unique_ptr<DevicePreset> orphan(amplifierRepository().createEmptyPreset(6501));
    // Gives the preset the same two bands, so that the model has a row 1 to reset.
    Zub::adaptStructureToBasePreset(orphan.get(), plain.get());
    // With fewer user bands in the base preset than the row.
    auto user = userWithInputEqs({1});
    // The base preset has one user band, so row 1 of the user preset has nothing to be restored
    // from.
    user->setNChildren(input(0), Eq, 2);

    for (DevicePreset *preset : {orphan.get(), user.get()}) {
        PcEqTableModel model(preset, input(0));
        ASSERT_EQ(model.rowCount(), 2);
        const TreeItemAddress frequency = input(0).child(Eq, 1).child(Frequency);
        preset->writeValue(frequency, 777.0);
        // Starts after the write, so only messages of the reset are counted. Exactly one warning
        // is expected.
        LogCapture log;
        model.resetActions().at(1)->trigger();
        EXPECT_DOUBLE_EQ(preset->readValue(frequency).toDouble(), 777.0);
        EXPECT_EQ(log.count(QtWarningMsg), 1);
    }
}

} // namespace

} // namespace test_pceqtablemodel
