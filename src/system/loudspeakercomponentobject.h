#pragma once

#include "system/abstractpersistentobject.h"

#include <QStringList>

class FrameDescription;
class LoudspeakerSystemObject;
class SpeakerComponentDescription;
class SpeakerLibrary;
class SystemComponentGeometry;

// One element of a loudspeaker system, a row of "line_array_component": a speaker cabinet or the rigging frame a
// line array hangs from. Owned by its system, which orders its components by row id; it is not a row of any model.
// Its nature (speaker, frame, filter settings, geometry) is looked up in the speaker library by its type id.
class LoudspeakerComponentObject : public AbstractPersistentObject
{
    Q_OBJECT
public:
    enum Category { Speaker = 0, Frame = 1, Unknown = 2 };

    // The basic record's columns, in this order.
    static const QStringList ComponentColumns;

    LoudspeakerComponentObject(LoudspeakerSystemObject *system, const QSqlRecord &record);

    LoudspeakerSystemObject *system() const { return m_system; }
    // Null when the project has no speaker library.
    const SpeakerLibrary *speakerLib() const;

    // Speaker when the library has a speaker component of this type id, else Frame when it has such a frame.
    Category category() const;
    QString componentTypeId() const;
    // Empty descriptions when the library has none of this id.
    SpeakerComponentDescription speakerDescription() const;
    FrameDescription frameDescription() const;
    // The geometry of the speaker or frame description; an empty one, with a warning, for an unknown type.
    SystemComponentGeometry geometry() const;

    // Degrees; 0 when not set.
    double mountAngle() const;
    // dB.
    double gain() const;
    // Index into the speaker description's filter settings.
    int filterSetting() const;
    // The component's own cached row.
    QSqlRecord record() const;

protected:
    // Component rows are removed by their system.
    void removeFromDb() override;
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
    QStringList fieldsAffectedBy(const QString &key) const override;

private:
    LoudspeakerSystemObject *m_system;
};
