#pragma once

#include "system/library/framedescription.h"
#include "system/library/speakercomponentdescription.h"
#include "system/library/systemcomponentgeometry.h"
#include "system/model/abstractpersistentobject.h"

class LoudspeakerSystemObject;
class SpeakerLibrary;

// One cabinet or rigging frame of a loudspeaker system, a row of "line_array_component". Its nature (speaker or
// frame, weight, geometry, filter settings) comes from the speaker library by its component type id. Owned by its
// system, which orders its components by row id; it is never a row of a list model.
class LoudspeakerComponentObject : public AbstractPersistentObject
{
    Q_OBJECT
public:
    enum Category { Speaker = 0, Frame = 1, Unknown = 2 };
    enum ColId { Id = 0, ComponentType = 1, MountAngle = 2, Gain = 3, FilterSetting = 4 };

    static const QString TableName;
    static const QStringList ComponentColumns;

    LoudspeakerComponentObject(LoudspeakerSystemObject *system, const QSqlRecord &record);

    LoudspeakerSystemObject *system() const { return m_system; }
    Category category() const;
    const SpeakerLibrary *speakerLib() const;
    QString componentTypeId() const;
    SpeakerComponentDescription speakerDescription() const;
    FrameDescription frameDescription() const;
    // Empty (and logged) for a type the library holds neither as a component nor as a frame.
    SystemComponentGeometry geometry() const;
    double weight() const;
    double mountAngle() const; // degrees, 0 when unset
    double gain() const;
    int filterSetting() const;
    // Empty when the index is outside the component's filter settings.
    QString filterSettingName() const;
    bool isFullrangeSpeaker() const;
    QSqlRecord record() const;
    // Stores the angle and signals it without letting the system re-rig.
    void setMountAngle(double degrees);

protected:
    // Rows are deleted per system, never one by one.
    void removeFromDb() override;
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
    QStringList fieldsAffectedBy(const QString &key) const override;
    void prepareSetting(const QString &key, const QVariant &value) override;
    void finishSetting(const QString &key, const QVariant &value) override;
    QVariant getCalculated(const QString &name) const override;

private:
    LoudspeakerSystemObject *m_system;
    bool m_typeChanging = false;
};
