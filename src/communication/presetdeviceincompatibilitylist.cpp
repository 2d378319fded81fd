/*
 * Walks a project's presets row by row and records each input type they refer to that the given
 * device does not support, then renders such records as an HTML list. All the reading is done in
 * the constructor, so the finished list needs neither the preset model nor the device any more.
 */
#include "communication/presetdeviceincompatibilitylist.h"

#include "comm/device.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubdevicehelper.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zubpresetdescription.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"

#include <QCoreApplication>

PresetDeviceIncompatibilityList::PresetDeviceIncompatibilityList(const PresetListSqlModel *presets,
                                                                 const Device *device)
{
    // Without a model or a device the list stays empty, which reads the same as full
    // compatibility.
    if (!presets || !device)
        return;
    const QVector<int> supported = Zub::supportedInputTypes(device->deviceData());
    const TreeItemBatchAddress inputTypes {TuvTags::Device, TuvTags::Input, TreeItemBatchAddress::Wildcard(),
                                           TuvTags::Inputtype};
    for (int row = 0; row < presets->rowCount(); ++row) {
        const DevicePreset *preset = presets->presetRef(row);
        if (!preset)
            continue;
        const QString name = presets->presetName(row);
        // With supported types 1 and 2, a preset whose inputs read 1, 5 and 5 yields two entries
        // for type 5.
        for (int type : readIntValues(preset, inputTypes)) {
            if (!supported.contains(type))
                m_entries.append({name, type});
        }
    }
}

QString PresetDeviceIncompatibilityList::toHtml() const
{
    return toHtml(m_entries);
}

QString PresetDeviceIncompatibilityList::toHtml(const QList<PresetIncompatible> &entries)
{
    QString html = QStringLiteral("<ul>");
    for (const PresetIncompatible &entry : entries) {
        // Both names go into one arg() call, so a preset named "%2" is not taken for the second
        // placeholder.
        html += QCoreApplication::translate("PresetDeviceIncompatibilityList",
                                            "<li>In preset \"%1\": Reference to uninstalled input \"%2\"</li>")
                    .arg(entry.presetName.toHtmlEscaped(),
                         hardwareInputNames.value(Zub::HardwareInput(entry.inputType)).toHtmlEscaped());
    }
    return html + QStringLiteral("</ul>");
}
