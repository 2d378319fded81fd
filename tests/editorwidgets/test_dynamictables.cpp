/*
 * Checks the two table models that present the eq and filter rows of a preset's output. Both
 * models are attached to output 0 of one shared DevicePreset; tests write to the preset and then
 * look at the models as a view would, through data roles, flags and dataChanged signals. Much of
 * it concerns surplus filters, whose mark depends on the rows above them, so one write can change
 * the look of other rows too.
 */
#include "editorwidgets/dynamicfiltertablemodel.h"
#include "modelgui/dynamiceqtablemodel.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "preset/embeddedpresetdescriptions.h"
#include "preset/treeitem.h"
#include "support/colourcontrast.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QSet>
#include <QSignalSpy>
#include <QVector>

namespace {

using Roles = AbstractTreeTableModel;

// Builds the address of one value in a row of output 0. Rows count from zero, like the model rows
// they are compared with.
TreeItemAddress row(const char *tag, int n, const char *child)
{
    return TreeItemAddress {outputAddress(0), tag, n, child};
}

class DynamicTableTest : public testing::Test
{
protected:
    DynamicTableTest()
        : preset(&EmbeddedPresetDescriptions::amplifier())
    {
        // The outputs come first because the next calls address output 0. The models are attached
        // last and so start with two eq rows and three filter rows.
        preset.setNOutputs(2);
        preset.setNChildren(outputAddress(0), QStringLiteral("eq"), 2);
        preset.setNChildren(outputAddress(0), QStringLiteral("filter"), 3);
        eqs.setAddress(&preset, outputAddress(0));
        filters.setAddress(&preset, outputAddress(0));
    }

    // A fourth filter, beyond the description's three, as a stored preset may carry it.
    void addFourthFilter()
    {
        TreeItem *output = preset.itemForAddress(outputAddress(0));
        // The models are already attached when this runs, so the added row has to reach them
        // without another setAddress(). The surplus test asserts the row count of 4 for that
        // reason.
        output->addChild(output->child(QStringLiteral("filter"), 0)->clone());
    }

    // The "is-special" value is what makes a filter count as user-controllable, and so as a
    // candidate for the surplus mark.
    void setFilter(int n, const char *type, bool special, bool active)
    {
        preset.writeValue(row("filter", n, "filtertype"), QString::fromLatin1(type));
        preset.writeValue(row("filter", n, "is-special"), special);
        preset.writeValue(row("filter", n, "active"), active);
    }

    // Declared before the models, which hold its address, so that it is destroyed after them.
    DevicePreset preset;
    DynamicEqTableModel eqs;
    DynamicFilterTableModel filters;
};

TEST_F(DynamicTableTest, FrequencyShownWithKiloPrefixFromOneKilohertz)
{
    // The prefix starts at exactly 1000: 999 stays in Hz and 1000 becomes "1 kHz". Decimals appear
    // only where needed, as in "2.5 kHz".
    const struct
    {
        double hz;
        const char *shown;
    } cases[] = {{999.0, "999 Hz"}, {1000.0, "1 kHz"}, {20000.0, "20 kHz"}, {2500.0, "2.5 kHz"}, {20.0, "20 Hz"}};
    for (const auto &c : cases) {
        preset.writeValue(row("eq", 1, "frequency"), c.hz);
        EXPECT_EQ(eqs.data(eqs.index(1, 2)).toString(), QString::fromLatin1(c.shown)) << c.hz;
        // The edit role returns the plain number in Hz, so an editor does not have to interpret
        // the prefix.
        EXPECT_DOUBLE_EQ(eqs.data(eqs.index(1, 2), Qt::EditRole).toDouble(), c.hz);
    }
}

TEST_F(DynamicTableTest, RemoveColumnIsAnEnabledOnlyButtonWithoutHeader)
{
    const struct
    {
        AbstractTreeTableModel *model;
        int columns;
    } cases[] = {{&eqs, 6}, {&filters, 7}};
    for (const auto &c : cases) {
        // The remove button sits in the last column, which is 5 for eqs and 6 for filters.
        const int remove = c.columns - 1;
        EXPECT_EQ(c.model->columnCount(), c.columns);
        const QModelIndex cell = c.model->index(0, remove);
        EXPECT_EQ(cell.data(Roles::EditorKindRole).toString(), QStringLiteral("button"));
        EXPECT_EQ(cell.data(Roles::ButtonKindRole).toString(), QStringLiteral("remove"));
        // Compared for equality, not tested for one flag, so a cell that also became selectable or
        // editable would fail.
        EXPECT_EQ(c.model->flags(cell), Qt::ItemIsEnabled);
        EXPECT_EQ(c.model->headerData(remove, Qt::Horizontal).toString(), QString());
        EXPECT_TRUE(c.model->flags(c.model->index(0, 1)).testFlag(Qt::ItemIsEditable));
    }
    EXPECT_EQ(filters.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Type"));
    EXPECT_EQ(filters.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Characteristic"));
    EXPECT_EQ(filters.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Freq."));
    EXPECT_EQ(filters.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Max."));
    EXPECT_EQ(filters.tagForColumn(5), QStringLiteral("max-order"));
    EXPECT_EQ(filters.data(filters.index(0, 5), Roles::EditorKindRole).toString(), QStringLiteral("valuelist"));
}

TEST_F(DynamicTableTest, SurplusUserControllableFiltersAreMarked)
{
    addFourthFilter();
    ASSERT_EQ(filters.rowCount(), 4);
    setFilter(0, "High Pass", true, true);
    setFilter(1, "Low Pass", true, true);
    setFilter(2, "High Pass", true, true);
    setFilter(3, "High Pass", true, false);

    // The first user-controllable filter of each type is usable and later ones of that type are
    // surplus. Row 0 takes the high pass and row 1 the low pass, which leaves rows 2 and 3 over.
    // Being inactive does not exempt row 3.
    const bool surplus[] = {false, false, true, true};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(filters.isSurplus(r), surplus[r]) << r;

    // First, middle and last column stand for the whole row, the remove button included.
    for (int column : {0, 3, 6}) {
        EXPECT_EQ(filters.index(2, column).data(Qt::BackgroundRole).value<QColor>(), Palette::WarningControlColor);
        // Inactive, but the warning wins.
        EXPECT_EQ(filters.index(3, column).data(Qt::BackgroundRole).value<QColor>(), Palette::WarningControlColor);
        // An invalid value leaves the colour to the view, which is how an unmarked row looks.
        EXPECT_FALSE(filters.index(0, column).data(Qt::BackgroundRole).isValid());
    }
    const QString tip = filters.index(2, 4).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(
        tip,
        QStringLiteral("surplus High Pass filter unusable in %1 Controller").arg(QCoreApplication::applicationName()));
    EXPECT_FALSE(filters.index(1, 4).data(Qt::ToolTipRole).isValid());

    // A filter the user cannot control is never surplus; an inactive plain row shows the inactive colour.
    setFilter(2, "High Pass", false, false);
    EXPECT_FALSE(filters.isSurplus(2));
    EXPECT_EQ(filters.index(2, 1).data(Qt::BackgroundRole).value<QColor>(), Palette::InactiveTableCellBackground);
    // Row 2 no longer counts, but row 0 is still an earlier high pass, so row 3 keeps its mark.
    EXPECT_TRUE(filters.isSurplus(3));
    // Row 7 lies beyond the four rows; the answer must be false and not a failure.
    EXPECT_FALSE(filters.isSurplus(7));
}

// Surplus and inactive rows bring their own light background; their text must not be left to the desktop's palette,
// whose text is light on a dark desktop.
TEST_F(DynamicTableTest, MarkedRowsTextReadsOnTheirBackgroundOnLightAndDarkDesktops)
{
    addFourthFilter();
    setFilter(0, "High Pass", true, true);
    setFilter(1, "Low Pass", false, false);
    setFilter(2, "High Pass", true, true);
    setFilter(3, "High Pass", true, false);
    const struct
    {
        const char *what;
        int row;
    } rows[] = {{"inactive", 1}, {"surplus", 2}, {"surplus and inactive", 3}};
    const struct
    {
        const char *desktop;
        QColor base;
        QColor text;
    } desktops[] = {{"light", QColor(255, 255, 255), QColor(0, 0, 0)},
                    {"dark", QColor(0x1e, 0x1e, 0x1e), QColor(0xe0, 0xe0, 0xe0)}};
    for (const auto &d : desktops) {
        for (const auto &r : rows) {
            for (int column : {1, 3}) {
                const QModelIndex cell = filters.index(r.row, column);
                // A model that gives no text colour leaves it to the view, so the desktop's own
                // text colour is what would be drawn and measured.
                const QVariant foreground = cell.data(Qt::ForegroundRole);
                const QColor text = foreground.isValid() ? foreground.value<QColor>() : d.text;
                // The cell's colour is painted over the view's base.
                const QColor over = cell.data(Qt::BackgroundRole).value<QColor>();
                ASSERT_TRUE(over.isValid()) << r.what;
                const double a = over.alphaF();
                // Blends the cell colour over the base by its alpha. At alpha 1 the base drops
                // out; at alpha 0.5 a red of 1.0 over the dark base's 0.118 gives 0.5 plus 0.059,
                // about 0.56. Measuring the unblended colour would misjudge a translucent mark.
                const QColor background = QColor::fromRgbF(over.redF() * a + d.base.redF() * (1 - a),
                                                           over.greenF() * a + d.base.greenF() * (1 - a),
                                                           over.blueF() * a + d.base.blueF() * (1 - a));
                // WCAG asks for a contrast of at least 4.5 to 1 for text of normal size.
                EXPECT_GE(TestSupport::contrastRatio(text, background), 4.5)
                    << d.desktop << " desktop, " << r.what << " row, column " << column;
            }
        }
    }
    // A plain active row keeps the view's own colours.
    EXPECT_FALSE(filters.index(0, 1).data(Qt::ForegroundRole).isValid());
}

// A row's surplus mark depends on the rows above it: a view repaints only the rows it is told about, so every row
// whose mark changes must be announced across all its columns.
TEST_F(DynamicTableTest, SurplusMarksThatChangeAreAnnounced)
{
    // In the first case row 1 becomes a second high pass and turns surplus, while row 2 becomes
    // the first low pass and loses its mark. One write to row 1 thus changes two rows. In the last
    // case row 0 takes the low pass slot, so row 1 becomes surplus and row 2 stays so.
    const struct
    {
        const char *what;
        TreeItemAddress address;
        QVariant value;
    } cases[] = {
        {"an earlier low pass becomes a high pass", row("filter", 1, "filtertype"), QStringLiteral("High Pass")},
        {"the surplus row is no longer user-controllable", row("filter", 2, "is-special"), false},
        {"the earlier low pass is no longer user-controllable", row("filter", 1, "is-special"), false},
        {"the first high pass becomes a low pass", row("filter", 0, "filtertype"), QStringLiteral("Low Pass")},
    };
    for (const auto &c : cases) {
        // The cases share one preset, so the rows are put back to high, low, low before each
        // write.
        setFilter(0, "High Pass", true, true);
        setFilter(1, "Low Pass", true, true);
        setFilter(2, "Low Pass", true, true);
        ASSERT_TRUE(filters.isSurplus(2)) << c.what;
        QVector<bool> before;
        for (int r = 0; r < filters.rowCount(); ++r)
            before << filters.isSurplus(r);

        // Created after the setup writes, so it records just the signals caused by the write under
        // test.
        QSignalSpy changed(&filters, &QAbstractItemModel::dataChanged);
        ASSERT_TRUE(preset.writeValue(c.address, c.value)) << c.what;
        QSet<int> announced;
        for (const QList<QVariant> &signal : qAsConst(changed)) {
            const QModelIndex first = signal.at(0).toModelIndex();
            const QModelIndex last = signal.at(1).toModelIndex();
            // The mark colours the full row, so a signal counts only if it runs from column 0 to
            // the remove column. A narrower one would leave cells with the old colour.
            if (first.column() == 0 && last.column() == DynamicFilterTableModel::RemoveColumn)
                for (int r = first.row(); r <= last.row(); ++r)
                    announced.insert(r);
        }
        bool marksChanged = false;
        for (int r = 0; r < filters.rowCount(); ++r) {
            // Announcing a row whose mark stayed the same is allowed; the test objects only to
            // missing announcements.
            if (filters.isSurplus(r) == before[r])
                continue;
            marksChanged = true;
            EXPECT_TRUE(announced.contains(r)) << c.what << ": row " << r;
        }
        // Makes sure the write really changed a mark, since otherwise the loop above would have
        // checked nothing.
        EXPECT_TRUE(marksChanged) << c.what;
    }
}

TEST_F(DynamicTableTest, RefreshRangesOfActiveAndMaxOrder)
{
    // Both rows are switched off first, so that writing true in the table below is a real change
    // with a signal to catch.
    preset.writeValue(row("eq", 1, "active"), false);
    preset.writeValue(row("filter", 1, "active"), false);
    // The active flag affects the look of the whole row, so its range covers all columns, while
    // gain and frequency refresh just column 3. A change of max-order refreshes column 4 along
    // with its own column 5.
    const struct
    {
        AbstractTreeTableModel *model;
        TreeItemAddress address;
        QVariant value;
        int first;
        int last;
    } cases[] = {
        {&eqs, row("eq", 1, "active"), true, 0, 5},
        {&eqs, row("eq", 1, "gain"), 4.5, 3, 3},
        {&filters, row("filter", 1, "active"), true, 0, 6},
        {&filters, row("filter", 1, "max-order"), 6, 4, 5},
        {&filters, row("filter", 1, "frequency"), 500.0, 3, 3},
    };
    for (const auto &c : cases) {
        QSignalSpy changed(c.model, &QAbstractItemModel::dataChanged);
        ASSERT_TRUE(preset.writeValue(c.address, c.value)) << qPrintable(c.address.toString());
        // Exactly one signal is expected, so a refresh split into several or sent twice would fail
        // as well.
        ASSERT_EQ(changed.count(), 1) << qPrintable(c.address.toString());
        EXPECT_EQ(changed.at(0).at(0).toModelIndex(), c.model->index(1, c.first)) << qPrintable(c.address.toString());
        EXPECT_EQ(changed.at(0).at(1).toModelIndex(), c.model->index(1, c.last)) << qPrintable(c.address.toString());
    }
    EXPECT_EQ(filters.columnRangeByTag(QStringLiteral("filtertype")), qMakePair(0, 6));
    EXPECT_EQ(eqs.columnRangeByTag(QStringLiteral("eqtype")), qMakePair(0, 5));
    // The eq table has no column for this tag, and the pair of -1 says so.
    EXPECT_EQ(eqs.columnRangeByTag(QStringLiteral("is-special")), qMakePair(-1, -1));
}

} // namespace
