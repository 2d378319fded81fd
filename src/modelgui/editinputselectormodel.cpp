/*
 * Keeps a sorted list of distinct input type ids in step with a preset. The preset's signals lead
 * to updateModelFromPreset(), which rereads all ids and turns the difference into single row
 * removals and insertions. Views then read names and ids from that list through data(), never from
 * the preset itself.
 */
#include "modelgui/editinputselectormodel.h"

#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zubpresetdescription.h"

#include <algorithm>

namespace {

const TreeItemBatchAddress &inputTypesPattern()
{
    // The wildcard stands for the input's place, so one pattern covers the type of every input.
    static const TreeItemBatchAddress pattern {TuvTags::Device, TuvTags::Input, TreeItemBatchAddress::Wildcard(),
                                               TuvTags::Inputtype};
    return pattern;
}

} // namespace

EditInputSelectorModel::EditInputSelectorModel(DevicePreset *preset, QObject *parent)
    : QAbstractListModel(parent)
    , m_preset(preset)
{
    connect(preset, &DevicePreset::valueChanged, this, &EditInputSelectorModel::onPresetValueChanged);
    connect(preset, &DevicePreset::structureChanged, this, &EditInputSelectorModel::onPresetStructureChanged);
    connect(preset, &DevicePreset::presetChanged, this, &EditInputSelectorModel::updateModelFromPreset);
    updateModelFromPreset();
}

int EditInputSelectorModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_inputTypes.size();
}

QVariant EditInputSelectorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_inputTypes.size())
        return QVariant();
    const int id = m_inputTypes.at(index.row());
    if (role == Qt::DisplayRole)
        return hardwareInputNames.value(Zub::HardwareInput(id));
    if (role == Qt::UserRole)
        return id;
    return QVariant();
}

void EditInputSelectorModel::onPresetValueChanged(const TreeItemAddress &address)
{
    // Other value changes cannot alter the list, so they cost no reread.
    if (inputTypesPattern().contains(address))
        updateModelFromPreset();
}

void EditInputSelectorModel::onPresetStructureChanged(const TreeItemAddress &address)
{
    if (address == deviceAddress())
        updateModelFromPreset();
}

void EditInputSelectorModel::updateModelFromPreset()
{
    // Holds one id per input, duplicates included; sorting is what allows the binary search below.
    QVector<int> values = readIntValues(m_preset, inputTypesPattern());
    std::sort(values.begin(), values.end());

    // The row advances only past an id that stays, because a removal moves the next id into the
    // same row. From {1, 3} with new values {1, 2, 2}, this loop leaves {1}.
    for (int row = 0; row < m_inputTypes.size();) {
        if (std::binary_search(values.cbegin(), values.cend(), m_inputTypes.at(row))) {
            ++row;
            continue;
        }
        beginRemoveRows(QModelIndex(), row, row);
        m_inputTypes.removeAt(row);
        endRemoveRows();
    }
    // Continuing the example, 1 is found and skipped, the first 2 goes in at row 1, and the second
    // 2 is then found as present. Inserting at the lower bound keeps the list sorted for the next
    // search.
    for (int value : qAsConst(values)) {
        const auto at = std::lower_bound(m_inputTypes.begin(), m_inputTypes.end(), value);
        if (at != m_inputTypes.end() && *at == value)
            continue;
        const int row = int(at - m_inputTypes.begin());
        beginInsertRows(QModelIndex(), row, row);
        m_inputTypes.insert(row, value);
        endInsertRows();
    }
}
