/*
 * Joins three sources into one loudspeaker system: its device row, its row under the "ls" prefix
 * and a list of component objects read on first use. The component accessors go through
 * loadComponentsIfNeeded, so callers need not load first, and forgetComponents makes the next
 * access read again. rigging gathers the library's description and the components' geometry for
 * the transforms. Saving and removing handle this class's own tables and then hand over to
 * DeviceObject.
 */
#include "system/loudspeakersystemobject.h"

#include "sql/sqlhelper.h"
#include "system/clustersetupdescription.h"
#include "system/devicesmodel.h"
#include "system/framedescription.h"
#include "system/loudspeakercomponentobject.h"
#include "system/speakerlibrary.h"
#include "system/speakersystemdescription.h"
#include "system/systemrigging.h"

#include <QSqlQuery>

#include <stdexcept>

namespace {
const QString Ls = QStringLiteral("ls");
const QString LsTable = QStringLiteral("device_loudspeaker_system");
const QString ComponentTable = QStringLiteral("line_array_component");
} // namespace

LoudspeakerSystemObject::LoudspeakerSystemObject(DevicesModel *model, const QSqlRecord &record)
    : DeviceObject(model, record, model->configRepo())
    , m_devices(model)
{
}

LoudspeakerSystemObject::~LoudspeakerSystemObject()
{
    forgetComponents();
}

QStringList LoudspeakerSystemObject::lsColumns(int fileVersion)
{
    QStringList columns = {"device_id", "system_type",        "pos_x",    "pos_y",        "pos_z", "dir_phi",
                           "gain",      "is_manual_pinpoint", "pinpoint", "cluster_setup"};
    // Added at the end, so that the enum positions of the first ten columns hold whatever the
    // version.
    if (fileVersion > 0)
        columns << QStringLiteral("is_mute");
    return columns;
}

QString LoudspeakerSystemObject::defaultComponentInputId(int index)
{
    return QStringLiteral("component.%1").arg(index);
}

const SpeakerLibrary *LoudspeakerSystemObject::speakerLib() const
{
    return m_devices->speakerLibrary();
}

QVariant LoudspeakerSystemObject::getByLsColId(LoudspeakerSystemField field) const
{
    // A record too short for the field, such as one without is_mute, gives an invalid QVariant,
    // which isMute turns into false.
    const QSqlRecord &ls = loudspeakerSystemRecord();
    return int(field) < ls.count() ? ls.value(int(field)) : QVariant();
}

const QSqlRecord &LoudspeakerSystemObject::loudspeakerSystemRecord() const
{
    return recordForTable(Ls);
}

bool LoudspeakerSystemObject::isMute() const
{
    return getByLsColId(IsMute).toBool();
}

QVector3D LoudspeakerSystemObject::pos() const
{
    return QVector3D(getByLsColId(PosX).toFloat(), getByLsColId(PosY).toFloat(), getByLsColId(PosZ).toFloat());
}

double LoudspeakerSystemObject::dirPhi_deg() const
{
    return getByLsColId(DirPhi).toDouble();
}

double LoudspeakerSystemObject::gain() const
{
    return getByLsColId(Gain).toDouble();
}

SpeakerSystemDescription LoudspeakerSystemObject::description() const
{
    const SpeakerLibrary *library = speakerLib();
    return library ? library->systemDescription(getByLsColId(SystemType).toString()) : SpeakerSystemDescription();
}

int LoudspeakerSystemObject::systemCategory() const
{
    return description().systemCategory;
}

// component(0) throws std::out_of_range when there are no components, which is why rigging tests
// for an empty list before calling this.
FrameDescription LoudspeakerSystemObject::baseFrameDescription() const
{
    return component(0)->frameDescription();
}

ClusterSetupDescription LoudspeakerSystemObject::clusterSetup() const
{
    return description().clusterSetup(getByLsColId(ClusterSetup).toString());
}

ZubSystem::SystemRigging LoudspeakerSystemObject::rigging() const
{
    ZubSystem::SystemRigging rigging;
    const SpeakerSystemDescription system = description();
    rigging.category = system.systemCategory;
    rigging.name = name();
    loadComponentsIfNeeded();
    // Same order as component(index), so entry 0 of a line array is its base frame.
    for (const auto &component : m_components)
        rigging.components.append({component->geometry(), component->mountAngle()});
    if (rigging.category == ZubSystem::SystemRigging::LineArray && !m_components.empty()) {
        rigging.baseFrame = baseFrameDescription();
        rigging.lineArrayDirection = rigging.baseFrame.frameCategory == 0 ? 0 : 1;
    }
    if (rigging.category == ZubSystem::SystemRigging::Cluster)
        rigging.clusterSetup = system.clusterSetup(getByLsColId(ClusterSetup).toString());
    // The function holds the bare library pointer, so the rigging's geometryForId must not be
    // called after the library is gone.
    if (const SpeakerLibrary *library = speakerLib())
        rigging.geometryForId = [library](const QString &id) { return library->geometryForId(id); };
    return rigging;
}

void LoudspeakerSystemObject::loadComponentsIfNeeded() const
{
    if (m_componentsLoaded)
        return;
    forgetComponents();
    QSqlQuery query(persistentModel()->database());
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE device_id=? ORDER BY id")
                      .arg(LoudspeakerComponentObject::ComponentColumns.join(QStringLiteral(", ")), ComponentTable));
    query.addBindValue(myId());
    if (query.exec()) {
        while (query.next())
            addComponentInternal(query.record());
    }
    // Set even when no row came back, so that a system without components is not queried again on
    // every access.
    m_componentsLoaded = true;
}

// Destroys the objects from the last to the first; pointers handed out earlier by component() or
// components() dangle afterwards.
void LoudspeakerSystemObject::forgetComponents() const
{
    m_componentsLoaded = false;
    while (!m_components.empty())
        m_components.pop_back();
}

int LoudspeakerSystemObject::nComponents() const
{
    loadComponentsIfNeeded();
    return int(m_components.size());
}

LoudspeakerComponentObject *LoudspeakerSystemObject::component(int index) const
{
    loadComponentsIfNeeded();
    if (index < 0 || std::size_t(index) >= m_components.size())
        throw std::out_of_range("LoudspeakerSystemObject: no component of that index");
    return m_components[std::size_t(index)].get();
}

QVector<LoudspeakerComponentObject *> LoudspeakerSystemObject::components() const
{
    loadComponentsIfNeeded();
    QVector<LoudspeakerComponentObject *> list;
    list.reserve(int(m_components.size()));
    for (const auto &component : m_components)
        list.append(component.get());
    return list;
}

LoudspeakerComponentObject *LoudspeakerSystemObject::addComponentInternal(const QSqlRecord &row) const
{
    // Loading happens in const accessors, but the component's constructor and the signal need a
    // non-const system.
    auto *self = const_cast<LoudspeakerSystemObject *>(this);
    auto component = QelTools::make_qup<LoudspeakerComponentObject>(self, row);
    // The index is fixed when the signal is connected; that holds because components are only
    // appended here and dropped all together by forgetComponents.
    const int index = int(m_components.size());
    connect(component.get(), &AbstractPersistentObject::somethingChanged, self,
            [self, index](const QString &key) { emit self->somethingChangedOnComponent(key, index); });
    m_components.push_back(std::move(component));
    return m_components.back().get();
}

// With a frame at 0 and speakers at 1 and 2 the result is component.1 and component.2.
QStringList LoudspeakerSystemObject::availableInputs() const
{
    QStringList inputs;
    const QVector<LoudspeakerComponentObject *> list = components();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i)->category() == LoudspeakerComponentObject::Speaker)
            inputs << defaultComponentInputId(i);
    }
    return inputs;
}

QIcon LoudspeakerSystemObject::icon() const
{
    return QIcon(isMute() ? QStringLiteral(":/systemspeaker-mute.png") : QStringLiteral(":/systemspeaker.png"));
}

bool LoudspeakerSystemObject::canBeCloned() const
{
    return true;
}

// Runs inside the transaction opened by remove(), so a QelException from one statement undoes the
// others. Component rows are deleted here because LoudspeakerComponentObject::removeFromDb does
// nothing.
void LoudspeakerSystemObject::removeFromDb()
{
    QSqlDatabase db = persistentModel()->database();
    for (const QString &table : {LsTable, ComponentTable}) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE device_id=?;").arg(table));
        query.addBindValue(myId());
        SqlHelper::execOrThrow(query);
    }
    DeviceObject::removeFromDb();
}

// Writes the whole "ls" row whichever key changed, reading it first if it was not cached yet;
// component changes are saved by the components themselves.
void LoudspeakerSystemObject::save()
{
    SqlHelper::updateOrThrow(persistentModel()->database(), loudspeakerSystemRecord(), LsTable);
    DeviceObject::save();
}

QSqlRecord LoudspeakerSystemObject::selectRecord(const QString &prefix) const
{
    // The list for version 1 has to be used here: getByLsColId reads by the enum, whose positions
    // are those of that list.
    if (prefix == Ls)
        return SqlHelper::selectSingleRow(persistentModel()->database(), LsTable, lsColumns(1), myId());
    return DeviceObject::selectRecord(prefix);
}
