#pragma once

#include "preset/devicedata.h"
#include "preset/devicevalue.h"
#include "preset/floatvector.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <cmath>

// Values of tree items as the image mappers write them.
namespace Shared {

// The item's value as the device stores it in a field of type Field. ValueOutOfRange, naming the item and the
// value, for a value that its description refuses or whose device integer the field cannot hold: an image never
// carries a wrapped number.
template<typename Field> Field deviceInteger(const TreeItem *item)
{
    return DeviceValue::of<Field>(item);
}

// The same for a field that holds only [fieldMin, fieldMax], such as a few bits of a word.
inline int deviceInteger(const TreeItem *item, int fieldMin, int fieldMax)
{
    return int(DeviceValue::convert(item, fieldMin, fieldMax));
}

// The device value of the item's first child with the tag; ChildNotFoundError without one.
template<typename Field> Field deviceInteger(const TreeItem *item, const QString &tag)
{
    return deviceInteger<Field>(item->child(tag, 0));
}

// The item's FIR coefficients as the device runs them. ValueOutOfRange, naming the first coefficient that is no finite
// number: a NaN or an infinity in a FIR drives the output with garbage at full scale.
inline QVector<float> deviceCoefficients(const TreeItem *item)
{
    const QVector<float> coefficients = item->data().value<FloatVector>();
    for (int i = 0; i < coefficients.size(); ++i) {
        if (!std::isfinite(coefficients.at(i))) {
            throw ValueOutOfRange(QStringLiteral("%1 coefficient %2").arg(DeviceValue::itemName(item)).arg(i + 1),
                                  double(coefficients.at(i)), QStringLiteral("is not a finite number"));
        }
    }
    return coefficients;
}

// The text for a device's name field, which holds Latin-1. ValueOutOfRange, naming the item, for a text with other
// letters: the device would show them as question marks.
inline QString deviceName(const QString &name, const QString &itemName)
{
    if (!DeviceData::isLatin1Name(name)) {
        throw ValueOutOfRange(itemName, name,
                              QStringLiteral("has characters outside Latin-1, which the device cannot store"));
    }
    return name;
}

inline QString deviceName(const TreeItem *item)
{
    return deviceName(item->data().toString(), DeviceValue::itemName(item));
}

// The value of the item's first child with the tag as bool; false without one.
inline bool flagValue(const TreeItem *item, const QString &tag)
{
    return item->getChildData(tag).toBool();
}

} // namespace Shared
