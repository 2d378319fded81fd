#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class QAbstractItemModel;
class QComboBox;
class QDoubleSpinBox;
class QObject;
class QSpinBox;
class TreeItem;

namespace QelAlgo {
class Filter;
}

// Helpers between preset values and editor widgets.
namespace ModelGui {

// Puts the value into any kind of editor widget the preset forms use (preset value editors, check boxes, spin
// boxes, group boxes and other buttons, sliders, line and plain text edits, combo boxes). A combo box with the
// property "use_data" selects the first item whose Qt::UserRole data equals the value (none when no item does);
// other combo boxes take the value as index.
void setDataOnBox(QObject *box, const QVariant &value);
// Marks the combo box as carrying its values in its items' data; returns it for use inside an expression.
QComboBox *dataBox(QComboBox *box);
// Range from the item's description first, so the old range cannot clamp the new value, then the value.
void updateDoubleSpinBoxFromItem(const TreeItem *item, QDoubleSpinBox *box);
void updateSpinBoxFromItem(const TreeItem *item, QSpinBox *box);
// The name followed by a number that makes it differ from all the given names (compared case-sensitively).
QString findSubstitutePresetName(const QString &name, const QStringList &names);
// The filter of a row of a model with the EQ table's columns (active, type, frequency, gain, quality): a biquad for
// an active row, a flat response otherwise. Owned by the caller.
QelAlgo::Filter *buildFilterForEqRow(const QAbstractItemModel *model, int row);

} // namespace ModelGui
