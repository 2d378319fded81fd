/*
 * Checks the look of the developer EQ table: colours for inactive rows, fixed cell sizes, and
 * otherwise the content of the table it builds on. One output gets an active and an inactive EQ,
 * so that both states can be compared column by column in the same model.
 */
#include "modelgui/developereqtablemodel.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "preset/embeddedpresetdescriptions.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QSize>

namespace {

using Roles = AbstractTreeTableModel;

// Address of one value in the nth child with the given tag, below output 0.
TreeItemAddress row(const char *tag, int n, const char *child)
{
    return TreeItemAddress {outputAddress(0), tag, n, child};
}

TEST(DeveloperEqTableModel, GreysInactiveRowsAndFixesCellSizes)
{
    DevicePreset preset(&EmbeddedPresetDescriptions::amplifier());
    preset.setNOutputs(1);
    preset.setNChildren(outputAddress(0), QStringLiteral("eq"), 2);

    DeveloperEqTableModel developer;
    // The model is attached before the flags are written, so the checks below also need it to
    // reflect later changes in the preset.
    developer.setAddress(&preset, outputAddress(0));
    preset.writeValue(row("eq", 0, "active"), true);
    preset.writeValue(row("eq", 1, "active"), false);
    // One size per column, expected for both rows: being inactive changes a cell's colours but not
    // its size.
    const QSize sizes[] = {{25, 20}, {98, 20}, {80, 20}, {50, 20}, {55, 20}, {25, 20}};
    for (int column = 0; column < 6; ++column) {
        // An invalid variant means the model sets no background for an active row.
        EXPECT_FALSE(developer.index(0, column).data(Qt::BackgroundRole).isValid()) << column;
        EXPECT_EQ(developer.index(1, column).data(Qt::BackgroundRole).value<QColor>(),
                  Palette::InactiveTableCellBackground)
            << column;
        // Dark text on the light background, so inactive rows stay readable.
        EXPECT_EQ(developer.index(1, column).data(Qt::ForegroundRole).value<QColor>(),
                  Palette::InactiveTableCellForeground)
            << column;
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(developer.index(r, column).data(Qt::SizeHintRole).toSize(), sizes[column]) << column;
    }
    // Everything else is the dynamic table's.
    preset.writeValue(row("eq", 0, "frequency"), 1500.0);
    // The stored 1500.0 comes back as display text, scaled to kHz.
    EXPECT_EQ(developer.index(0, 2).data().toString(), QStringLiteral("1.5 kHz"));
    EXPECT_EQ(developer.index(0, 5).data(Roles::ButtonKindRole).toString(), QStringLiteral("remove"));
}

} // namespace
