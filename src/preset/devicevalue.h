#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <limits>

class DevicePreset;
class TreeItem;
class TreeItemAddress;
class TreeItemDescription;

// The one way from preset values to the integers that a device receives. A value is checked against its item
// description (a finite number within min and max, or a listed value) and its device integer against the field
// that carries it; a value that fails throws ValueOutOfRange naming the item and the value. Nothing is wrapped or
// saturated on the way: a file that asks for silence must never reach an amplifier as full gain.
namespace DeviceValue {

// Values computed from a preset rather than entered (designed filter sections) have no item limits of their own;
// only the field bounds them.
enum class Limits { Item, FieldOnly };

// The device integer of the item's value, within [fieldMin, fieldMax].
qint64 convert(const TreeItem *item, qint64 fieldMin, qint64 fieldMax);
// The device integer of a value for an item of the description, named itemName in a refusal.
qint64 convert(const TreeItemDescription *description, const QVariant &value, const QString &itemName, qint64 fieldMin,
               qint64 fieldMax, Limits limits = Limits::Item);

// The same for a field of type Field, whose whole range the device reads.
template<typename Field> Field of(const TreeItem *item)
{
    return Field(convert(item, qint64(std::numeric_limits<Field>::min()), qint64(std::numeric_limits<Field>::max())));
}

template<typename Field>
Field of(const TreeItemDescription *description, const QVariant &value, const QString &itemName,
         Limits limits = Limits::Item)
{
    return Field(convert(description, value, itemName, qint64(std::numeric_limits<Field>::min()),
                         qint64(std::numeric_limits<Field>::max()), limits));
}

// "device/output[2]/gain": the item's place in its tree, the index shown where it is not 0.
QString itemName(const TreeItem *item);
QString itemName(const TreeItemAddress &address);

// The first values of the preset that no device may be given (its reports of illegal values) for a message to the
// user: at most n, each as "device/input[1]/gain = -100", joined by commas and followed by "and k more" when there
// are more. Empty when the preset has none.
QString illegalValuesText(const DevicePreset *preset, int n = 3);

} // namespace DeviceValue
