/*
 * Wraps one row of the component table and answers questions about it by looking up its component
 * type id in the speaker library. Row values are read by column position, library descriptions are
 * fetched anew at each call, and a null library gives empty descriptions. Type, angle and filter
 * changes are passed up to the owning system by prepareSetting() and finishSetting(); the system
 * then re-rigs and may write an angle back through setMountAngle().
 */
#include "system/model/loudspeakercomponentobject.h"

#include "sql/sqlhelper.h"
#include "system/library/speakerlibrary.h"
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakersystemobject.h"

#include <QDebug>

namespace {
const QString ComponentTypeKey = QStringLiteral("component_type");
const QString MountAngleKey = QStringLiteral("mount_angle");
const QString FilterSettingKey = QStringLiteral("filter_setting");
} // namespace

const QString LoudspeakerComponentObject::TableName = QStringLiteral("line_array_component");
// The order must match ColId, because values are read by position: mount_angle is third here and
// MountAngle is 2.
const QStringList LoudspeakerComponentObject::ComponentColumns = {"id", "component_type", "mount_angle", "gain",
                                                                  "filter_setting"};

LoudspeakerComponentObject::LoudspeakerComponentObject(LoudspeakerSystemObject *system, const QSqlRecord &record)
    : AbstractPersistentObject(system->devicesModel(), record)
    , m_system(system)
{
}

const SpeakerLibrary *LoudspeakerComponentObject::speakerLib() const
{
    return m_system->speakerLib();
}

QString LoudspeakerComponentObject::componentTypeId() const
{
    return getByColId(ComponentType).toString();
}

LoudspeakerComponentObject::Category LoudspeakerComponentObject::category() const
{
    const SpeakerLibrary *library = speakerLib();
    if (!library)
        return Unknown;
    const QString id = componentTypeId();
    if (library->hasComponent(id))
        return Speaker;
    if (library->hasFrame(id))
        return Frame;
    return Unknown;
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
    // The library's lookup prefers a speaker component to a frame of the same id, as category() does.
    if (category() != Unknown)
        return speakerLib()->geometryForId(componentTypeId());
    qWarning() << "Geometry requested for unknown LCO category";
    return SystemComponentGeometry();
}

double LoudspeakerComponentObject::weight() const
{
    return geometry().weight;
}

double LoudspeakerComponentObject::mountAngle() const
{
    return getByColId(MountAngle).toDouble();
}

double LoudspeakerComponentObject::gain() const
{
    return getByColId(Gain).toDouble();
}

int LoudspeakerComponentObject::filterSetting() const
{
    return getByColId(FilterSetting).toInt();
}

QString LoudspeakerComponentObject::filterSettingName() const
{
    const QStringList names = speakerDescription().filterSettings;
    const int index = filterSetting();
    // The stored index is not checked when it is written here, so it may not fit the list: with
    // two names, index 2 gives an empty string.
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

bool LoudspeakerComponentObject::isFullrangeSpeaker() const
{
    const SpeakerComponentDescription description = speakerDescription();
    // The id is tested first because an empty description, as returned without a library, would
    // otherwise pass as fullrange whenever isSub is false.
    return !description.geometry.componentId.isEmpty() && !description.isSub;
}

QSqlRecord LoudspeakerComponentObject::record() const
{
    return recordForTable(QString());
}

void LoudspeakerComponentObject::setMountAngle(double degrees)
{
    // Must not end in finishSetting(): notifyAngleChanged() runs updateMounting() on the system,
    // which with a manual pinpoint calls this method again.
    setInternal(MountAngleKey, degrees);
    emit somethingChanged(MountAngleKey);
}

void LoudspeakerComponentObject::removeFromDb() {}

void LoudspeakerComponentObject::save()
{
    SqlHelper::updateOrThrow(persistentModel()->database(), record(), TableName);
}

QSqlRecord LoudspeakerComponentObject::selectRecord(const QString &prefix) const
{
    // The component's single table goes by the empty prefix; another prefix yields an empty
    // record.
    if (prefix.isEmpty())
        return SqlHelper::selectSingleRow(persistentModel()->database(), TableName, ComponentColumns, myId());
    return QSqlRecord();
}

QStringList LoudspeakerComponentObject::fieldsAffectedBy(const QString &) const
{
    return {};
}

void LoudspeakerComponentObject::prepareSetting(const QString &key, const QVariant &)
{
    // A filter setting is an index into the old type's list, so it goes back to 0 before the type
    // changes. While m_typeChanging is set, finishSetting() does not report that reset to the
    // system.
    if (key == ComponentTypeKey) {
        // The type change announces the warnings once it is done.
        m_typeChanging = true;
        set(FilterSettingKey, 0);
        m_typeChanging = false;
    }
}

void LoudspeakerComponentObject::finishSetting(const QString &key, const QVariant &)
{
    // The type, the angle and the filter setting affect rigging or warnings, so the system is
    // told; a gain change needs no work there.
    if (key == ComponentTypeKey)
        m_system->finishComponentTypeChange(this);
    else if (key == MountAngleKey)
        m_system->notifyAngleChanged();
    else if (key == FilterSettingKey && !m_typeChanging)
        m_system->notifyFilterSettingChanged();
}

QVariant LoudspeakerComponentObject::getCalculated(const QString &name) const
{
    if (name == QLatin1String("component_type_string"))
        return geometry().name;
    return AbstractPersistentObject::getCalculated(name);
}
