/*
 * Reads a component's values from its cached row by position and its nature from the speaker
 * library by type id. The library comes from the owning system, and category decides which
 * description geometry takes. The system loads and deletes the rows; a component only writes its
 * own changes back.
 */
#include "system/loudspeakercomponentobject.h"

#include "sql/sqlhelper.h"
#include "system/devicesmodel.h"
#include "system/framedescription.h"
#include "system/loudspeakersystemobject.h"
#include "system/speakercomponentdescription.h"
#include "system/speakerlibrary.h"
#include "system/systemcomponentgeometry.h"

#include <QDebug>

// The owning system builds its SELECT from this list, and the getters read by position: 1 type, 2
// angle, 3 gain, 4 filter setting. The id has to stay first, since myId reads column 0.
const QStringList LoudspeakerComponentObject::ComponentColumns
    = {"id", "component_type", "mount_angle", "gain", "filter_setting"};

LoudspeakerComponentObject::LoudspeakerComponentObject(LoudspeakerSystemObject *system, const QSqlRecord &record)
    : AbstractPersistentObject(system->devicesModel(), record)
    , m_system(system)
{
}

const SpeakerLibrary *LoudspeakerComponentObject::speakerLib() const
{
    return m_system->speakerLib();
}

LoudspeakerComponentObject::Category LoudspeakerComponentObject::category() const
{
    // Without a library no type id can be resolved, so the component counts as Unknown.
    const SpeakerLibrary *library = speakerLib();
    if (!library)
        return Unknown;
    const QString id = componentTypeId();
    if (library->componentIds().contains(id))
        return Speaker;
    if (library->frameIds().contains(id))
        return Frame;
    return Unknown;
}

QString LoudspeakerComponentObject::componentTypeId() const
{
    return getByColId(1).toString();
}

SpeakerComponentDescription LoudspeakerComponentObject::speakerDescription() const
{
    const SpeakerLibrary *library = speakerLib();
    return library ? library->componentDescription(componentTypeId()) : SpeakerComponentDescription();
}

FrameDescription LoudspeakerComponentObject::frameDescription() const
{
    const SpeakerLibrary *library = speakerLib();
    return library ? library->frameDescription(componentTypeId()) : FrameDescription();
}

SystemComponentGeometry LoudspeakerComponentObject::geometry() const
{
    switch (category()) {
    case Speaker:
        return speakerDescription().geometry;
    case Frame:
        return frameDescription().geometry;
    case Unknown:
        break;
    }
    qWarning() << "Geometry requested for unknown LCO category";
    return SystemComponentGeometry();
}

double LoudspeakerComponentObject::mountAngle() const
{
    return getByColId(2).toDouble();
}

double LoudspeakerComponentObject::gain() const
{
    return getByColId(3).toDouble();
}

int LoudspeakerComponentObject::filterSetting() const
{
    return getByColId(4).toInt();
}

QSqlRecord LoudspeakerComponentObject::record() const
{
    return recordForTable(QString());
}

// Empty because the system deletes all component rows of its device_id in one statement.
void LoudspeakerComponentObject::removeFromDb() { }

void LoudspeakerComponentObject::save()
{
    SqlHelper::updateOrThrow(persistentModel()->database(), record(), QStringLiteral("line_array_component"));
}

// With nothing more to load, complete() keeps the row the system read, and a column outside it
// gives an invalid QVariant.
QSqlRecord LoudspeakerComponentObject::selectRecord(const QString &) const
{
    return QSqlRecord();
}

QStringList LoudspeakerComponentObject::fieldsAffectedBy(const QString &) const
{
    return {};
}
