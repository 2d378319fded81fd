#pragma once

#include "system/deviceobject.h"
#include "system/qeltools.h"

#include <QVector3D>
#include <QVector>

#include <vector>

class ClusterSetupDescription;
class DevicesModel;
class FrameDescription;
class LoudspeakerComponentObject;
class SpeakerLibrary;
class SpeakerSystemDescription;

namespace ZubSystem {
struct SystemRigging;
}

// A loudspeaker system of a designer project (device category 1): its "device" row, its row of
// "device_loudspeaker_system" (keys "ls.<column>") and its components, loaded on first use in row id order. A line
// array's component 0 is its base frame. The system type names a system of the speaker library.
class LoudspeakerSystemObject : public DeviceObject
{
    Q_OBJECT
public:
    static constexpr int Category = 1;

    // Positions in lsColumns(1).
    enum LoudspeakerSystemField {
        DeviceId = 0,
        SystemType = 1,
        PosX = 2,
        PosY = 3,
        PosZ = 4,
        DirPhi = 5,
        Gain = 6,
        IsManualPinpoint = 7,
        Pinpoint = 8,
        ClusterSetup = 9,
        IsMute = 10
    };

    LoudspeakerSystemObject(DevicesModel *model, const QSqlRecord &record);
    ~LoudspeakerSystemObject() override;

    // The columns of "device_loudspeaker_system" in a project of that file version; "is_mute" came with version 1.
    static QStringList lsColumns(int fileVersion);
    // The input port that feeds the component of that index.
    static QString defaultComponentInputId(int index);

    DevicesModel *devicesModel() const { return m_devices; }
    // Null when the project has no speaker library.
    const SpeakerLibrary *speakerLib() const;

    QVariant getByLsColId(LoudspeakerSystemField field) const;
    const QSqlRecord &loudspeakerSystemRecord() const;
    bool isMute() const;
    // Metres.
    QVector3D pos() const;
    // Degrees.
    double dirPhi_deg() const;
    // dB.
    double gain() const;

    // The library's system of this system type; an empty one when the library has none.
    SpeakerSystemDescription description() const;
    int systemCategory() const;
    // The frame description of component 0.
    FrameDescription baseFrameDescription() const;
    ClusterSetupDescription clusterSetup() const;
    // What the component transforms read of this system.
    ZubSystem::SystemRigging rigging() const;

    void loadComponentsIfNeeded() const;
    // Drops the loaded components; the next access reads them again.
    void forgetComponents() const;
    int nComponents() const;
    // Throws std::out_of_range outside the components.
    LoudspeakerComponentObject *component(int index) const;
    QVector<LoudspeakerComponentObject *> components() const;

    // "component.<index>" of every speaker component, frames and unknown types keeping their index.
    QStringList availableInputs() const override;
    QIcon icon() const override;
    bool canBeCloned() const override;

signals:
    // A key of component index changed.
    void somethingChangedOnComponent(const QString &key, int index);

protected:
    void removeFromDb() override;
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;

private:
    LoudspeakerComponentObject *addComponentInternal(const QSqlRecord &row) const;

    DevicesModel *m_devices;
    mutable std::vector<QelTools::qup<LoudspeakerComponentObject>> m_components;
    mutable bool m_componentsLoaded = false;
};
