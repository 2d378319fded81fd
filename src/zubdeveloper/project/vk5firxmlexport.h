#pragma once

#include "preset/qelexception.h"

#include <QByteArray>
#include <QList>
#include <QString>

class DevicePreset;

// A channel of the FIR coefficient file that cannot be written: its output is missing, lacks a limiter, or its FIR
// has no coefficient other than zero (gain and normalisation would be undefined).
class Vk5ExportError : public QelException
{
public:
    explicit Vk5ExportError(const QString &message);
};

// The FIR coefficient file of the VK5 DSP module family ("vk5-firdata" XML): per module channel fed by a preset
// output, that output's normalised and reversed FIR coefficients with its gains, delay and limiter settings. Plain
// UTF-8 XML or sealed in the encrypted container with the common file key. Holds no state.
class Vk5FirXmlExport
{
public:
    static constexpr int nChannels = 4;

    Vk5FirXmlExport() = default;

    // Reads the channel mapping (device/output-map[0..3]) from the preset and writes the file, replacing it only
    // once the new content is complete. False, with the reason in *error when given, when a mapped channel
    // cannot be written or the file cannot; the file is then left as it was.
    bool exportPresetToVk5Xml(const DevicePreset *preset, const QString &fileName, bool encrypt,
                              QString *error = nullptr) const;

    // The serialised document for the mapping: one preset output index (or a negative value) per module channel,
    // in channel order. Throws Vk5ExportError for a mapped channel that cannot be written.
    QByteArray presetToVk5Xml(const DevicePreset *preset, const QList<int> &outputMap) const;

    // The mapping stored in the preset, four entries.
    static QList<int> channelMapping(const DevicePreset *preset);
};
