#pragma once

// The Ryn test description (no embedded description file describes the family) and presets built from it.

#include "binary/ryn/presetbinaryfilemapper.h"
#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "support/testdata.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtEndian>

#include <memory>

namespace RynFixture {

// 4 inputs, 2 beams, 4 extra hardware inputs, 10 EQs per input and output; up to 16 outputs in a preset.
inline const PresetDescription &description()
{
    static const PresetDescription d(testDataPath("/binary/ryn/ryn.xml"));
    return d;
}

constexpr int PresetTypeId = 7100;

inline std::unique_ptr<DevicePreset> emptyPreset()
{
    auto preset = std::make_unique<DevicePreset>(&description());
    preset->setPresetTypeId(PresetTypeId);
    return preset;
}

inline FloatVector ramp(int n, float start, float step)
{
    FloatVector values(n);
    for (int i = 0; i < n; ++i)
        values[i] = start + step * float(i);
    return values;
}

inline void setFir(TreeItem *channel, const FloatVector &values)
{
    channel->setChildDataFromVariant(TuvTags::Fir, QVariant::fromValue(values));
}

inline quint16 u16At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

inline void putU16(QByteArray &bytes, int offset, quint16 value)
{
    uchar field[2];
    qToLittleEndian<quint16>(value, field);
    bytes.replace(offset, 2, reinterpret_cast<const char *>(field), 2);
}

} // namespace RynFixture
