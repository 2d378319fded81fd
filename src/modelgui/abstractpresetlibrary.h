#pragma once

#include <QObject>
#include <QStringList>

class DevicePreset;

// A numbered list of presets with their names and device type names, as the preset list models see it.
class AbstractPresetLibrary : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~AbstractPresetLibrary() override;

    virtual void renamePreset(int pos, const QString &name) = 0;
    virtual int nPresets() const;
    virtual QStringList presetNames() const = 0;
    virtual QStringList presetTypes() const = 0;
    virtual void movePreset(int from, int to) = 0;
    virtual int positionOf(const DevicePreset *preset) const = 0;
    virtual DevicePreset *preset(int pos) const = 0;

signals:
    // Later presets moved up by one.
    void presetDeleted(int pos);
    void presetAdded(int pos);
    // Name or content.
    void presetChanged(int pos);
    // toPos counts before the removal, as an item model's row move expects.
    void presetsMoved(int fromBegin, int fromEnd, int toPos);
    void libraryResetted();
};
