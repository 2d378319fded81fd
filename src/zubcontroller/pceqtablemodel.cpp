/*
 * Extends the EQ table model with a reset column, readable frequencies and a limit on usable
 * bands. For an input, stereo link changes and model resets lead to updateMaxEnabledEqId, which
 * stores the limit that flags applies to each row. A reset button triggers the QAction of its row,
 * and resetEq then restores that band from the base preset held inside the user preset.
 */
#include "zubcontroller/pceqtablemodel.h"

#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubuserpreset.h"

#include <QAction>
#include <QDebug>
#include <QLocale>

#include <algorithm>

namespace {

constexpr int FrequencyColumn = 2;

bool isInput(const TreeItemAddress &address)
{
    // The level count is tested first, so an empty address is never asked for its last tag.
    return address.levelCount() > 0 && address.lastTag() == TuvTags::Input;
}

} // namespace

PcEqTableModel::PcEqTableModel(DevicePreset *preset, const TreeItemAddress &address, QObject *parent)
    : EqTableModel(parent)
{
    buildResetActions();
    // Only inputs follow stereo links; for an output the limit stays at MaxEqs. The connections
    // precede setAddress so that a reset it emits already updates the limit.
    if (isInput(address)) {
        connect(preset, &DevicePreset::valueChanged, this, [this](const TreeItemAddress &changed) {
            if (changed.contains(TuvTags::StereoLink))
                updateMaxEnabledEqId();
        });
        connect(this, &QAbstractItemModel::modelReset, this, &PcEqTableModel::updateMaxEnabledEqId);
        connect(this, &AbstractTreeTableModel::presetReplaced, this, &PcEqTableModel::updateMaxEnabledEqId);
    }
    setAddress(preset, address);
}

void PcEqTableModel::buildResetActions()
{
    m_resetActions.clear();
    // One action exists for each possible band, whatever the current row count, so the actions
    // stay valid when bands come and go.
    for (int i = 0; i < MaxEqs; ++i) {
        auto *action = new QAction(this);
        connect(action, &QAction::triggered, this, [this, i] { resetEq(i); });
        m_resetActions.append(action);
    }
}

int PcEqTableModel::columnCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no columns.
    return parent.isValid() ? 0 : ResetColumn + 1;
}

QString PcEqTableModel::sectionHeader(int column) const
{
    return column == ResetColumn ? tr("Reset") : EqTableModel::sectionHeader(column);
}

QVariant PcEqTableModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (index.column() == ResetColumn) {
        switch (role) {
        case EditorKindRole:
            return QStringLiteral("button");
        case ButtonKindRole:
            return QStringLiteral("reset");
        case ValueNamesRole: {
            // value() yields null for a row outside the list, and the delegate then connects
            // nothing.
            QAction *action = m_resetActions.value(index.row());
            return action ? QVariant::fromValue(action) : QVariant();
        }
        default:
            return EqTableModel::data(index, role);
        }
    }
    if (index.column() == FrequencyColumn && role == Qt::DisplayRole) {
        const TreeItem *item = itemByIndex(index);
        if (!item)
            return QVariant();
        const double hz = item->data().toDouble();
        const QString unit = item->description()->unit();
        QLocale locale;
        // Up to six significant digits are shown in the locale's format: with the unit Hz, 800
        // reads "800 Hz" and 1250 reads "1.25 kHz" where the decimal sign is a point.
        if (hz < 1000)
            return locale.toString(hz, 'g', 6) + QLatin1Char(' ') + unit;
        return locale.toString(hz / 1000, 'g', 6) + QStringLiteral(" k") + unit;
    }
    return EqTableModel::data(index, role);
}

Qt::ItemFlags PcEqTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = index.column() == ResetColumn ? Qt::ItemIsEnabled : EqTableModel::flags(index);
    // The limit is a count and rows start at 0: with a limit of 10, rows 0 to 9 stay enabled and
    // row 10 onwards is disabled, reset cell included.
    if (index.row() >= m_maxEnabledEqId)
        result &= ~Qt::ItemIsEnabled;
    return result;
}

void PcEqTableModel::updateMaxEnabledEqId()
{
    const TreeItemAddress address = baseAddress();
    DevicePreset *p = preset();
    if (!p || !isInput(address))
        return;
    const int s = address.lastIndex();
    int m = MaxEqs;
    const struct
    {
        // Link i joins inputs i and i + 1, so an input can be linked on either side. Input 2
        // checks link 1 with partner 1 and link 2 with partner 3; for input 0 the first entry is
        // negative and is skipped.
        int link;
        int partner;
    } neighbours[] = {{s - 1, s - 1}, {s, s + 1}};
    for (const auto &n : neighbours) {
        const TreeItemAddress link {TuvTags::Device, 0, TuvTags::StereoLink, n.link};
        const TreeItemAddress partner = address.sibling(n.partner);
        if (n.link < 0 || n.partner < 0 || !p->hasAddress(link) || !p->readValue(link).toBool()
            || !p->hasAddress(partner))
            continue;
        // With both links on, the neighbour with fewer bands decides; with none, the limit is
        // MaxEqs.
        m = std::min(m, p->nChildren(partner, TuvTags::Eq));
    }
    if (m == m_maxEnabledEqId)
        return;
    const int old = m_maxEnabledEqId;
    m_maxEnabledEqId = m;
    // Only rows between the two limits change state. Going from 20 to 10 in a table of 20 rows
    // reports rows 10 to 19; with 8 rows, last is 7 and nothing is reported.
    const int first = std::min(old, m);
    const int last = std::min(std::max(old, m), rowCount()) - 1;
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, ResetColumn), {});
}

void PcEqTableModel::resetEq(int row)
{
    qDebug() << "Resetting EQ" << row;
    DevicePreset *p = preset();
    if (!p)
        return;
    const TreeItemAddress baseAddr = UserPresetContext::basePresetAddress();
    // The base preset is stored as a pointer value in the user preset; a missing address or
    // another value type gives null.
    const auto *basePreset = p->hasAddress(baseAddr) ? qvariant_cast<DevicePreset *>(p->readValue(baseAddr)) : nullptr;
    const TreeItem *band = itemByRow(row);
    if (!basePreset || !band) {
        qWarning() << "EQ" << row + 1 << "not reset:" << (basePreset ? "no such band" : "no base preset");
        return;
    }
    // This runs as the slot of a QAction, and an exception must not escape into Qt's event
    // handling.
    try {
        Zub::restoreEqValues(p, basePreset, p->addressForItem(band));
    } catch (const QelException &e) {
        qWarning().noquote() << "EQ" << row + 1 << "not reset:" << e.message();
        return;
    }
    emit dataChanged(index(row, 0), index(row, ResetColumn), {});
}
