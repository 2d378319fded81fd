/*
 * Helpers between preset data and Qt widgets: they write values into input boxes, take a spin
 * box's range and value from a tree item, find a free preset name and turn an equalizer table row
 * into a filter. They keep no state of their own; the one link between them is a property that
 * dataBox() sets on a combo box and setDataOnBox() reads.
 */
#include "modelgui/modelgui.h"

#include "algo/biquadfilter.h"
#include "algo/bypassfilter.h"
#include "algo/samplingmetadata.h"
#include "modelgui/abstractpresetvalueeditor.h"
#include "modelgui/abstracttreetablemodel.h"
#include "modelgui/qelgui.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace ModelGui {

// The first matching cast decides which setter runs; null or an object of another class is left
// alone.
void setDataOnBox(QObject *box, const QVariant &value)
{
    if (auto *editor = qobject_cast<AbstractPresetValueEditor *>(box))
        editor->setValue(value);
    else if (auto *check = qobject_cast<QCheckBox *>(box))
        check->setChecked(value.toBool());
    else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(box)) {
        // A box that shows the value already keeps its text: setting it again would rewrite what is being typed
        // ("2" becoming "2.0" before the ".5" that follows).
        if (!QelGui::showsValue(dspin, value.toDouble()))
            dspin->setValue(value.toDouble());
    } else if (auto *spin = qobject_cast<QSpinBox *>(box)) {
        // As with the double box, an equal value is not set again, so text being typed stays.
        if (spin->value() != value.toInt())
            spin->setValue(value.toInt());
    } else if (auto *group = qobject_cast<QGroupBox *>(box))
        group->setChecked(value.toBool());
    else if (auto *button = qobject_cast<QAbstractButton *>(box))
        button->setChecked(value.toBool());
    else if (auto *slider = qobject_cast<QAbstractSlider *>(box))
        slider->setValue(value.toInt());
    else if (auto *line = qobject_cast<QLineEdit *>(box))
        line->setText(value.toString());
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        plain->setPlainText(value.toString());
    else if (auto *combo = qobject_cast<QComboBox *>(box)) {
        // With item data 10 and 20, the value 20 selects index 1 in a marked box; an unmarked one
        // takes the value as the index itself. Data that no item holds gives -1, which clears the
        // selection.
        if (combo->property("use_data").toBool())
            combo->setCurrentIndex(combo->findData(value));
        else
            combo->setCurrentIndex(value.toInt());
    }
}

QComboBox *dataBox(QComboBox *box)
{
    box->setProperty("use_data", true);
    return box;
}

void updateDoubleSpinBoxFromItem(const TreeItem *item, QDoubleSpinBox *box)
{
    // The range goes first because setValue() clamps to it: in a box still limited to 10, a value
    // of 50 would end up as 10.
    box->setMinimum(item->description()->min());
    box->setMaximum(item->description()->max());
    box->setValue(item->data().toDouble());
}

void updateSpinBoxFromItem(const TreeItem *item, QSpinBox *box)
{
    // The cast cuts fractions towards zero, so a limit of 2.7 becomes 2.
    box->setMinimum(int(item->description()->min()));
    box->setMaximum(int(item->description()->max()));
    box->setValue(item->data().toInt());
}

QString findSubstitutePresetName(const QString &name, const QStringList &names)
{
    // Two characters stay free for the number, which is padded with a blank: "Lead" gives "Lead
    // 1", and "Lead10" once 1 to 9 are taken. A number already in the name is kept as part of the
    // stem.
    const int stemLength = DevicePreset::maximumNameLength() - 2;
    const QString stem = name.length() > stemLength ? name.left(stemLength) : name;
    for (int n = 1;; ++n) {
        const QString candidate = stem + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char(' '));
        if (!names.contains(candidate, Qt::CaseSensitive))
            return candidate;
    }
}

// The caller owns the returned filter. A row whose column 0 is off still yields one, a bypass, so
// the result is not null.
QelAlgo::Filter *buildFilterForEqRow(const QAbstractItemModel *model, int row)
{
    auto cell = [model, row](int column) {
        return model->data(model->index(row, column), AbstractTreeTableModel::PlainValueRole);
    };
    if (!cell(0).toBool())
        return new QelAlgo::BypassFilter;
    // The columns are not in argument order: 2, 1, 4, then 3.
    return new QelAlgo::BiquadFilter(cell(2).toDouble(), QelAlgo::BiquadFilter::BiquadType(cell(1).toInt()),
                                     cell(4).toDouble(), cell(3).toDouble(), QelAlgo::SamplingMetaData());
}

} // namespace ModelGui
