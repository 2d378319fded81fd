#pragma once

// A developer project as the amplifier preset context sees it, with an amplifier characteristic over the
// application's repository, and small builders of amplifier presets with a given channel layout.

#include "applicationrepository.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/abstractzubcontextsource.h"
#include "presetlogic/amplifiercharacteristic.h"
#include "presetlogic/zubpresetcontext.h"
#include "presetlogic/zubpresetdescription.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>

#include <memory>

class ZubTestProject : public AbstractZubContextSource
{
public:
    struct Measurement
    {
        double delay;
        double voltage;
    };

    ZubTestProject()
        : characteristic(&ApplicationRepository::repository())
        , context(this)
    {
        // The built-in flat measurement.
        measurements.insert(0, {0.0, 0.0});
    }

    // Selects the device type in the settings and in the characteristic, as the project does.
    void selectDevice(int typeId, Zub::BridgingMode mode = 0)
    {
        deviceType = typeId;
        characteristic.setModuleType(typeId, mode);
    }

    int deviceTypeId() const override { return deviceType; }
    bool hasMeasurement(int id) const override { return measurements.contains(id); }
    double measurementDelay(int id) const override { return measurements.value(id, {0.0, 0.0}).delay; }
    double measurementVoltage(int id) const override { return measurements.value(id, {0.0, 0.0}).voltage; }
    const AmplifierCharacteristic *amplifierCharacteristic() const override { return &characteristic; }

    int deviceType = 0;
    QMap<int, Measurement> measurements;
    AmplifierCharacteristic characteristic;
    ZubPresetContext context;
};

// A description of the amplifier family with every outermost write and resize recorded before the description's
// rules run; what the rules write or resize in turn is not recorded.
class RecordingZubDescription : public ZubPresetDescription
{
public:
    explicit RecordingZubDescription(const QString &path = QStringLiteral(":/config"))
        : ZubPresetDescription(path)
    {
    }

    bool writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const override
    {
        if (m_depth == 0)
            writes.append({address, value});
        const Nesting nesting(m_depth);
        return ZubPresetDescription::writeValue(preset, address, value);
    }
    void resizeChildArray(DevicePreset *preset, const TreeItemAddress &address, const QString &tag,
                          int n) const override
    {
        if (m_depth == 0)
            resizes.append({tag, n});
        const Nesting nesting(m_depth);
        ZubPresetDescription::resizeChildArray(preset, address, tag, n);
    }

    QList<TreeItemAddress> writtenAddresses() const
    {
        QList<TreeItemAddress> addresses;
        for (const auto &write : qAsConst(writes))
            addresses.append(write.first);
        return addresses;
    }
    void clear() const
    {
        writes.clear();
        resizes.clear();
    }

    mutable QList<QPair<TreeItemAddress, QVariant>> writes;
    mutable QList<QPair<QString, int>> resizes;

private:
    struct Nesting
    {
        explicit Nesting(int &depth)
            : m_depth(depth)
        {
            ++m_depth;
        }
        ~Nesting() { --m_depth; }
        int &m_depth;
    };
    mutable int m_depth = 0;
};

namespace ZubTestPresets {

// An empty preset of the type from the application's repository.
inline std::unique_ptr<DevicePreset> empty(int presetTypeId)
{
    return std::unique_ptr<DevicePreset>(ApplicationRepository::repository().createEmptyPreset(presetTypeId));
}

// Marks the outputs virtual ('v') or real ('r') directly on the tree, resizing the output array to the layout's
// length first; no rule runs.
inline void setLayout(DevicePreset *preset, const char *layout)
{
    preset->setNOutputs(int(qstrlen(layout)));
    for (int i = 0; layout[i]; ++i)
        preset->outputItem(i)->child(TuvTags::Virtual, 0)->setDataFromVariant(layout[i] == 'v');
}

// An amplifier preset (type 6500) with the layout.
inline std::unique_ptr<DevicePreset> withLayout(const char *layout)
{
    std::unique_ptr<DevicePreset> preset = empty(6500);
    setLayout(preset.get(), layout);
    return preset;
}

// 'v' and 'r' for each output, in order.
inline QString layoutOf(const DevicePreset *preset)
{
    QString layout;
    for (int i = 0; i < preset->nOutputs(); ++i)
        layout += preset->outputItem(i)->getChildData(TuvTags::Virtual).toBool() ? QLatin1Char('v') : QLatin1Char('r');
    return layout;
}

// Sets a value on the tree, no rule running.
inline void setDirect(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value)
{
    preset->itemForAddress(address)->setDataFromVariant(value);
}

inline QStringList addressTexts(const QList<TreeItemAddress> &addresses)
{
    QStringList result;
    for (const TreeItemAddress &a : addresses)
        result.append(a.toString());
    return result;
}

// Each report as its kind and its addresses: "1 /device[0]/xover-type[0]".
inline QStringList describeReports(const QList<PresetErrorReport> &reports)
{
    QStringList result;
    for (const PresetErrorReport &report : reports)
        result.append(QString::number(report.kind) + QLatin1Char(' ') + addressTexts(report.addresses).join(' '));
    return result;
}

// The output maps of each crossover lock, in order.
inline QList<QPair<int, int>> lockPairs(const DevicePreset *preset)
{
    QList<QPair<int, int>> pairs;
    const QList<TreeItem *> locks = preset->itemsForAddress(
        TreeItemBatchAddress {TuvTags::Device, TuvTags::XoverLock, TreeItemBatchAddress::Wildcard {}});
    for (const TreeItem *lock : locks)
        pairs.append(
            {lock->child(TuvTags::OutputMap, 0)->data().toInt(), lock->child(TuvTags::OutputMap, 1)->data().toInt()});
    return pairs;
}

// Sets the outputs' input types directly, no rule running.
inline void setOutputInputTypes(DevicePreset *preset, const QList<int> &types)
{
    preset->setNOutputs(types.size());
    for (int i = 0; i < types.size(); ++i)
        preset->outputItem(i)->child(TuvTags::Inputtype, 0)->setDataFromBinaryImported(types.at(i));
}

} // namespace ZubTestPresets

// A preset on a recording description, in a layout of real and virtual outputs (see ZubTestPresets::setLayout), with
// nothing recorded yet.
struct RecordedPreset
{
    explicit RecordedPreset(const char *layout, const QString &path = QStringLiteral(":/config"))
        : description(path)
        , preset(&description)
    {
        if (*layout)
            ZubTestPresets::setLayout(&preset, layout);
        description.clear();
    }

    RecordingZubDescription description;
    DevicePreset preset;
};
