#pragma once

#include "preset/deviceconfigrepo.h"
#include "tools/toollocator.h"

#include <QList>
#include <QString>
#include <QStringList>

class DevicePreset;

// Assembles the flash image of a DSP module with the S-record tool: the loader at the addresses of its Intel hex
// file, the device image of preset i bit-reversed at 0x10000 + 0x4000·i, 0xFF from 0x30000 to the end of the flash.
// The tool runs synchronously, at most the time-out; the file at the path is replaced only by a complete image.
class FlashImageBuilder
{
public:
    static constexpr int DefaultTimeout_ms = 30000;
    static constexpr quint32 PresetOffset = 0x10000;
    static constexpr quint32 PresetSlotSize = 0x4000;
    static constexpr quint32 FillStart = 0x30000;
    static constexpr quint32 BytesPerMbit = 131072;
    // The DOLK module carries 2 MBit whatever the configured size.
    static constexpr DeviceConfigRepo::DeviceTypeId DolkDeviceTypeId = 64;
    static constexpr int DolkFlashSizeMbit = 2;
    static constexpr const char *ToolName = "srec_cat";

    // The repository is not owned and must outlive the builder.
    explicit FlashImageBuilder(const DeviceConfigRepo *repo);

    void setTimeout(int ms) { m_timeout_ms = ms; }
    void setToolLocator(const ToolLocator &locator) { m_locator = locator; }

    static QString loaderFileName(DeviceConfigRepo::DeviceTypeId deviceTypeId);
    static int flashSizeMbit(DeviceConfigRepo::DeviceTypeId deviceTypeId, int configuredMbit);
    // How many presets a flash of the size takes.
    static int presetCapacity(int flashSizeMbit);
    // The tool's arguments: the loader, then each preset file in row order, grouped so that the fill covers the
    // whole image (the tool applies a filter to the input before it only).
    static QStringList arguments(const QString &loader, const QStringList &presetFiles, quint32 flashSize,
                                 const QString &output);

    // The presets in row order; a null entry is a row that cannot be read. False, with the reason in
    // errorString(), when the presets do not fit, a file or the tool is missing, the tool fails or runs too long;
    // the file at the path is then left as it was.
    bool build(const QList<const DevicePreset *> &presets, DeviceConfigRepo::DeviceTypeId deviceTypeId,
               int configuredFlashSizeMbit, const QString &fileName);
    QString errorString() const { return m_error; }

private:
    bool fail(const QString &reason);

    const DeviceConfigRepo *m_repo;
    ToolLocator m_locator;
    int m_timeout_ms = DefaultTimeout_ms;
    QString m_error;
};
