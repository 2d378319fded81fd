#pragma once

#include <QObject>
#include <QString>

// Names and creates the new presets of a preset list.
class AbstractPresetManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~AbstractPresetManager() override;

    // What the insertion row shows and offers for editing.
    virtual QString newPresetName() const = 0;
    virtual void newPreset(const QString &name) = 0;
};
