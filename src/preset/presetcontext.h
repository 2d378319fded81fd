#pragma once

#include "preset/treeitemaddress.h"

#include <QLatin1String>
#include <QObject>
#include <QVariant>

class DevicePreset;

// Read-only values that a preset takes from its surroundings (the project or the device), addressed like tree values
// but under the first tag "context". Subclasses answer the addresses of their preset types; hasAddress is true exactly
// for the addresses readValue answers, and valueChanged follows every change of such a value.
class PresetContext : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1String Tag = QLatin1String("context", 7);

    explicit PresetContext(QObject *parent = nullptr);

    virtual QVariant readValue(const TreeItemAddress &address) const = 0;
    virtual bool hasAddress(const TreeItemAddress &address) const = 0;
    // The preset that one in this context is laid over; none unless the context gives one.
    virtual const DevicePreset *basePreset() const;

signals:
    void valueChanged(TreeItemAddress address);
};
