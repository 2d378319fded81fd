/*
 * Keeps a loudspeaker system's database row together with its ordered components and derives
 * weight, gravity centre, hanging pin and rigging warnings from them. Components load on first use
 * in row id order, so a component's position also numbers its input; in a line array, position 0
 * is the base frame. Changes of type, setup or count run their SQL through carryOutSqlNow() and
 * put the old in-memory state back when it reports failure. Geometry queries build a Rig once and
 * hand it to static helpers. Updating the mounting moves the pin in automatic mode and turns the
 * base frame in manual mode.
 */
#include "system/model/loudspeakersystemobject.h"

#include "algo/affinetransformation.h"
#include "preset/qelexception.h"
#include "sql/sqlhelper.h"
#include "system/library/speakerlibrary.h"
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/systemrigging.h"
#include "system/model/zubsystemtrafos.h"

#include <QAction>
#include <QDebug>
#include <QLocale>
#include <QLoggingCategory>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>

using QelAlgo::AffineTransformation;
using QelAlgo::Point;

namespace {

constexpr double DegToRad = 0.017453292519943295;
constexpr double HalfPi = 1.5707963267948966;
// The largest horizontal distance between the chosen pin and the vertical through the gravity
// centre that warnings() still accepts in automatic mode.
constexpr float PinpointTolerance = 0.1f;
constexpr int RiggingWarning = 1;
// Listed alike.
constexpr int PredictionWarning = 1;
// Far beyond any gain an editor offers, yet a level whose pressure can still be squared and summed.
constexpr double LoudspeakerGainLimit_dB = 1000.0;

const QString UnknownText = QStringLiteral("-- unknown --");
// Keys starting with "ls." name columns of the system's own row; those starting with "calc." name
// values that getCalculated() and setCalculated() handle under the bare name.
const QString IsMuteKey = QStringLiteral("ls.is_mute");
const QString DeltaKey = QStringLiteral("calc.delta");
const QString WarningsKey = QStringLiteral("calc.warnings");

QVector3D toVector(const Point &p)
{
    return QVector3D(float(p.x), float(p.y), float(p.z));
}

// Dividing by a total weight of zero makes a gravity centre non-finite; calculateDelta() uses this
// test to catch that.
bool isFinite(const QVector3D &v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

QIcon twoModeIcon(const QString &normal, const QString &selected)
{
    QIcon icon(normal);
    icon.addFile(selected, QSize(), QIcon::Selected, QIcon::Off);
    // The plan view draws hovered and current systems in the active mode.
    icon.addFile(selected, QSize(), QIcon::Active, QIcon::Off);
    return icon;
}

// The angle of the line from the anchor down to the gravity centre against the vertical; a level line is a right
// angle.
float anchorAngle(const QVector3D &anchor, const QVector3D &gc)
{
    // An anchor 1 in front of and 1 above the gravity centre gives atan(1), 45 degrees. The level
    // case is split off because it would divide by zero.
    const float dz = anchor.z() - gc.z();
    return dz == 0.0f ? float(HalfPi) : std::atan((anchor.x() - gc.x()) / dz);
}

} // namespace

const QString LoudspeakerSystemObject::LsTable = QStringLiteral("device_loudspeaker_system");

LoudspeakerSystemObject::LoudspeakerSystemObject(DevicesModel *model, const QSqlRecord &record)
    : DeviceObject(model, record, model->configRepo())
    , m_plainIcon(twoModeIcon(QStringLiteral(":/systemspeaker.png"), QStringLiteral(":/systemspeaker-active.png")))
    , m_mutedIcon(
          twoModeIcon(QStringLiteral(":/systemspeaker-mute.png"), QStringLiteral(":/systemspeaker-mute-active.png")))
    , m_muteAction(new QAction(tr("Mute"), this))
    , m_devices(model)
{
    m_muteAction->setCheckable(true);
    // The action and the setting drive each other. This does not loop, because setChecked() emits
    // toggled only when the checked state really changes.
    connect(m_muteAction, &QAction::toggled, this, [this](bool checked) { set(IsMuteKey, checked); });
    connect(this, &AbstractPersistentObject::somethingChanged, this, [this](const QString &key) {
        if (key == IsMuteKey)
            m_muteAction->setChecked(isMute());
    });
    m_muteAction->setChecked(isMute());
}

LoudspeakerSystemObject::~LoudspeakerSystemObject()
{
    // The components hold a plain pointer to this system, so they are destroyed while it is still
    // whole.
    releaseComponents();
}

QStringList LoudspeakerSystemObject::lsColumns(int fileVersion)
{
    // The order must match LoudspeakerSystemField, since getByLsColId() uses the field's number as
    // the column index. The optional is_mute comes last, so leaving it out shifts no other column.
    QStringList columns {"device_id", "system_type", "pos_x", "pos_y", "pos_z", "dir_phi",
                         "gain", "is_manual_pinpoint", "pinpoint", "cluster_setup"};
    if (fileVersion > 0)
        columns << QStringLiteral("is_mute");
    return columns;
}

QString LoudspeakerSystemObject::defaultComponentInputId(int index)
{
    return QStringLiteral("component.%1").arg(index);
}

bool LoudspeakerSystemObject::isMute() const
{
    return getByLsColId(IsMute).toBool();
}

QIcon LoudspeakerSystemObject::icon() const
{
    return isMute() ? m_mutedIcon : m_plainIcon;
}

QStringList LoudspeakerSystemObject::availableInputs() const
{
    loadComponentsIfNeeded();
    QStringList inputs;
    // Inputs are numbered by component position, not by counting speakers. A base frame followed
    // by two cabinets gives component.1 and component.2; there is no component.0.
    for (int i = 0; i < int(m_components.size()); ++i) {
        if (m_components[i]->category() == LoudspeakerComponentObject::Speaker)
            inputs << defaultComponentInputId(i);
    }
    return inputs;
}

bool LoudspeakerSystemObject::canBeCloned() const
{
    return true;
}

double LoudspeakerSystemObject::gain() const
{
    return getByLsColId(Gain).toDouble();
}

// Components

void LoudspeakerSystemObject::releaseComponents() const
{
    while (!m_components.empty())
        m_components.pop_back();
}

void LoudspeakerSystemObject::loadComponentsIfNeeded() const
{
    // The flag, not the size of the list, tells whether loading has happened, so a system without
    // rows is not queried again at each call. Sorting by id makes the list order equal the order
    // of insertion, which positions, inputs and the deletion in setNComponents() rely on.
    if (m_componentsLoaded)
        return;
    releaseComponents();
    QSqlQuery query(persistentModel()->database());
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE device_id=? ORDER BY id")
                      .arg(LoudspeakerComponentObject::ComponentColumns.join(QStringLiteral(", ")),
                           LoudspeakerComponentObject::TableName));
    query.addBindValue(myId());
    if (query.exec()) {
        while (query.next())
            addComponentInternal(query.record());
    }
    m_componentsLoaded = true;
}

LoudspeakerComponentObject *LoudspeakerSystemObject::addComponentInternal(const QSqlRecord &row) const
{
    // Loading is lazy and so happens in const methods, while the component and the signal need a
    // non-const system.
    auto *self = const_cast<LoudspeakerSystemObject *>(this);
    auto component = QelTools::make_qup<LoudspeakerComponentObject>(self, row);
    // The position is captured for the component's lifetime. It stays right because components are
    // appended and removed at the end of the list; inserting in the middle would make the signal
    // report wrong indices.
    const int index = int(m_components.size());
    connect(component.get(), &AbstractPersistentObject::somethingChanged, self,
            [self, index](const QString &key) { emit self->somethingChangedOnComponent(key, index); });
    m_components.push_back(std::move(component));
    return m_components.back().get();
}

LoudspeakerComponentObject *LoudspeakerSystemObject::buildComponent(int rowId)
{
    // The row must already exist: it is read back from the database, so the component starts with
    // the values stored there.
    return addComponentInternal(SqlHelper::selectSingleRow(persistentModel()->database(),
                                                           LoudspeakerComponentObject::TableName,
                                                           LoudspeakerComponentObject::ComponentColumns, rowId));
}

int LoudspeakerSystemObject::nComponents() const
{
    loadComponentsIfNeeded();
    return int(m_components.size());
}

LoudspeakerComponentObject *LoudspeakerSystemObject::component(int index) const
{
    loadComponentsIfNeeded();
    // Reached with index 0 through baseFrameDescription() and calculateBaseMountAngle(), so these
    // throw for a system that has no components.
    if (index < 0 || index >= int(m_components.size()))
        throw ProjectDataInconsistency(
            QStringLiteral("Component %1 of %2 does not exist").arg(index).arg(name()));
    return m_components[index].get();
}

QVector<LoudspeakerComponentObject *> LoudspeakerSystemObject::components() const
{
    loadComponentsIfNeeded();
    QVector<LoudspeakerComponentObject *> list;
    for (const auto &c : m_components)
        list << c.get();
    return list;
}

int LoudspeakerSystemObject::positionInSystem(const LoudspeakerComponentObject *component) const
{
    // Compares pointers in the list as it stands and does not load it. A component that has been
    // released or moved out gives -1.
    for (int i = 0; i < int(m_components.size()); ++i) {
        if (m_components[i].get() == component)
            return i;
    }
    return -1;
}

void LoudspeakerSystemObject::forgetComponents()
{
    // The next access reads the rows again. Pointers handed out earlier by component() or
    // components() dangle after this call.
    m_componentsLoaded = false;
    releaseComponents();
}

QMap<QString, int> LoudspeakerSystemObject::componentCountByType() const
{
    // Counts the loaded list without loading it. warnings() has gone through components() and
    // nComponents() by the time it calls this.
    QMap<QString, int> counts;
    for (const auto &c : m_components)
        ++counts[c->componentTypeId()];
    return counts;
}

// Speaker library

const SpeakerLibrary *LoudspeakerSystemObject::speakerLib() const
{
    return m_devices->speakerLibrary();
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

int LoudspeakerSystemObject::nMaxComponents() const
{
    return description().nMaxComponents;
}

FrameDescription LoudspeakerSystemObject::baseFrameDescription() const
{
    // Component 0 is the frame of a line array. For other categories it is an ordinary component,
    // so callers check the category or the pins before relying on the result.
    return component(0)->frameDescription();
}

QString LoudspeakerSystemObject::baseSetupId() const
{
    // One notion with two sources: a line array is identified by the type of its base frame, other
    // categories by the cluster_setup column.
    if (systemCategory() != SpeakerSystemDescription::LineArray)
        return getByLsColId(ClusterSetup).toString();
    return baseFrameDescription().geometry.componentId;
}

ClusterSetupDescription LoudspeakerSystemObject::clusterSetup() const
{
    return description().clusterSetup(getByLsColId(ClusterSetup).toString());
}

// Persistence

QSqlRecord LoudspeakerSystemObject::loudspeakerSystemRecord() const
{
    return recordForTable(QStringLiteral("ls"));
}

QVariant LoudspeakerSystemObject::getByLsColId(LoudspeakerSystemField field) const
{
    const QSqlRecord &ls = recordForTable(QStringLiteral("ls"));
    // A row shorter than the enum gives an invalid QVariant, which then reads as 0, false or an
    // empty string.
    return int(field) < ls.count() ? ls.value(int(field)) : QVariant();
}

QSqlRecord LoudspeakerSystemObject::selectRecord(const QString &prefix) const
{
    if (prefix != QLatin1String("ls"))
        return DeviceObject::selectRecord(prefix);
    QSqlDatabase db = persistentModel()->database();
    if (db.record(LsTable).contains(QStringLiteral("is_mute")))
        return SqlHelper::selectSingleRow(db, LsTable, lsColumns(1), myId());
    // A project file of version 0, judged before it is read: its systems were never muted.
    QSqlRecord row = SqlHelper::selectSingleRow(db, LsTable, lsColumns(0), myId());
    // Appended last, the field lands at the same index that lsColumns(1) gives is_mute, so later
    // reads need not know the file's version.
    QSqlField mute(QStringLiteral("is_mute"), QVariant::Int);
    mute.setValue(0);
    row.append(mute);
    return row;
}

void LoudspeakerSystemObject::save()
{
    SqlHelper::updateOrThrow(persistentModel()->database(), loudspeakerSystemRecord(), LsTable);
    DeviceObject::save();
}

void LoudspeakerSystemObject::removeFromDb()
{
    // Project files may list the system among those an auto EQ applies to; those rows reference its row.
    for (const QString &sql : {QStringLiteral("DELETE FROM auto_eq_speakers WHERE device_id=?;"),
                               QStringLiteral("DELETE FROM device_loudspeaker_system WHERE device_id=?;"),
                               QStringLiteral("DELETE FROM line_array_component WHERE device_id=?;")}) {
        QSqlQuery query(persistentModel()->database());
        query.prepare(sql);
        query.addBindValue(myId());
        SqlHelper::execOrThrow(query);
    }
    DeviceObject::removeFromDb();
}

void LoudspeakerSystemObject::sqlDeleteAllComponents()
{
    QSqlQuery query(persistentModel()->database());
    query.prepare(QStringLiteral("DELETE FROM line_array_component WHERE device_id=?;"));
    query.addBindValue(myId());
    SqlHelper::execOrThrow(query);
}

bool LoudspeakerSystemObject::validate() const
{
    if (systemCategory() != SpeakerSystemDescription::Cluster)
        return true;
    const ClusterSetupDescription setup = clusterSetup();
    // nComponents() also loads the list, which the loop below then indexes directly. The match is
    // by position: the right types in a different order are not valid.
    if (setup.setupId.isEmpty() || setup.elements.size() != nComponents())
        return false;
    for (int i = 0; i < setup.elements.size(); ++i) {
        if (setup.elements.at(i).componentId != m_components[i]->componentTypeId())
            return false;
    }
    return true;
}

bool LoudspeakerSystemObject::hasUsableNumbers() const
{
    // Positions and the direction are taken in single precision; a gain becomes a pressure factor.
    const QVector3D p = pos();
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()) || !std::isfinite(dirPhi_deg()))
        return false;
    // At the limit of 1000 dB the pressure factor is 10^(1000/20) = 10^50 and its square 10^100,
    // well within a double. The finite test is needed as well, because NaN has no meaningful
    // comparison with the limit.
    const auto usableGain = [](double dB) { return std::isfinite(dB) && std::abs(dB) <= LoudspeakerGainLimit_dB; };
    if (!usableGain(gain()))
        return false;
    for (int i = 0; i < nComponents(); ++i) {
        const LoudspeakerComponentObject *c = component(i);
        if (!usableGain(c->gain()) || !std::isfinite(c->mountAngle()))
            return false;
    }
    return true;
}

void LoudspeakerSystemObject::finishSetting(const QString &key, const QVariant &)
{
    if (key != QLatin1String("ls.is_manual_pinpoint") && key != QLatin1String("ls.pinpoint"))
        return;
    // In automatic mode the base angle is left alone. In manual mode the frame is turned so that
    // the chosen pin comes to lie above the gravity centre.
    if (!isManualPinpoint())
        return;
    component(0)->setMountAngle(calculateBaseMountAngle());
    emit somethingChanged(DeltaKey);
    emit somethingChanged(WarningsKey);
}

QVariant LoudspeakerSystemObject::getCalculated(const QString &name) const
{
    if (name == QLatin1String("system_type_string")) {
        const SpeakerSystemDescription d = description();
        return QStringLiteral("%1: %2").arg(d.manufacturer.isEmpty() ? UnknownText : d.manufacturer,
                                           d.name.isEmpty() ? UnknownText : d.name);
    }
    if (name == QLatin1String("n_components_wo_baseframe"))
        return nComponents() - 1;
    if (name == QLatin1String("base_setup"))
        return baseSetupId();
    if (name == QLatin1String("weight"))
        return weightFromComponent(0);
    // Without pins there is nothing to hang from, so the deviation is reported as 0 instead of
    // being measured from the frame's origin.
    if (name == QLatin1String("delta"))
        return baseFrameDescription().pinPoints.isEmpty() ? 0.0 : calculateDelta();
    if (name == QLatin1String("system_type"))
        return getByLsColId(SystemType);
    return DeviceObject::getCalculated(name);
}

// Changes of a component

void LoudspeakerSystemObject::finishComponentTypeChange(const LoudspeakerComponentObject *changed)
{
    // While this is set, notifyAngleChanged() returns at once. The angle corrections below would
    // otherwise each update the mounting while the chain is half changed; it is updated once near
    // the end.
    m_typeChangeInProgress = true;
    const int k = positionInSystem(changed);
    // Component 0 has no connection above it, so it has no angle to fit. For the others, the new
    // type may allow different angles against the component above.
    if (k > 0)
        setComponentToClosestAngle(changed->mountAngle(), k);
    if (k >= 0 && k < nComponents() - 1) {
        const FrameDescription frame = baseFrameDescription();
        const SystemComponentGeometry own = changed->geometry();
        LoudspeakerComponentObject *next = component(k + 1);
        // If the next component still fits, its angle alone is moved to an allowed one. Otherwise
        // it takes the first type that the changed component accepts and the system's description
        // lists. That change comes back to this method for component k + 1, so the correction runs
        // down the chain until a component fits. The nested call also clears
        // m_typeChangeInProgress, so no angle should be changed through set() after it.
        if (!own.connectionTo(next->geometry(), frame).allowedAngles.isEmpty()) {
            setComponentToClosestAngle(next->mountAngle(), k + 1);
        } else {
            const QStringList allowed = description().allowedComponentIds();
            QString follower;
            for (const QString &id : own.allowedNextComponentIds(frame)) {
                if (allowed.contains(id)) {
                    follower = id;
                    break;
                }
            }
            if (follower.isEmpty())
                qWarning().noquote() << "No component of" << name() << "may follow" << changed->componentTypeId()
                                     << "- component" << k + 1 << "keeps its type";
            else
                next->set(QStringLiteral("component_type"), follower);
        }
    }
    if (k >= 0) {
        const bool isSpeaker = changed->category() == LoudspeakerComponentObject::Speaker;
        // Old connections to the input go whatever the new type is, since a frame offers no input.
        // A speaker then gets the default connection, so that a change from frame to speaker is
        // routed too.
        carryOutSqlNow([this, k, isSpeaker] {
            m_devices->sqlRemoveAllConnectionsToInput(this, defaultComponentInputId(k));
            if (isSpeaker)
                m_devices->addDefaultConnectionFromVirtualMatrix(myId(), k);
        });
        m_devices->triggerRoutingUpdate();
        updateMounting();
        for (const char *key : {"calc.weight", "calc.delta", "calc.warnings"})
            emit somethingChanged(QLatin1String(key));
    }
    m_typeChangeInProgress = false;
}

void LoudspeakerSystemObject::notifyFilterSettingChanged()
{
    // A filter setting the type does not define leads to a warning in silencingWarnings(), so the
    // list may have changed although the rigging has not.
    emit somethingChanged(WarningsKey);
}

void LoudspeakerSystemObject::notifyAngleChanged()
{
    if (m_typeChangeInProgress)
        return;
    updateMounting();
    emit somethingChanged(DeltaKey);
    emit somethingChanged(WarningsKey);
}

// Composition

QSet<QString> LoudspeakerSystemObject::setCalculated(const QString &name, const QVariant &value)
{
    // The value counts components without the base frame, while setNComponents() counts it in: a
    // value of 8 asks for 9 rows. The returned keys name what has changed, and an empty set stands
    // for a refused change.
    if (name == QLatin1String("n_components_wo_baseframe")) {
        loadComponentsIfNeeded();
        if (!setNComponents(value.toInt() + 1))
            return {};
        updateMounting();
        return {QStringLiteral("calc.weight"), DeltaKey, WarningsKey};
    }
    if (name == QLatin1String("base_setup")) {
        loadComponentsIfNeeded();
        return setBaseSetup(value.toString());
    }
    if (name == QLatin1String("system_type"))
        return setSystemType(value.toString());
    return DeviceObject::setCalculated(name, value);
}

LoudspeakerSystemObject::CompositionSnapshot LoudspeakerSystemObject::takeComposition()
{
    CompositionSnapshot taken;
    taken.row = loudspeakerSystemRecord();
    taken.componentsLoaded = m_componentsLoaded;
    taken.components.swap(m_components);
    // With the flag cleared, a build step that needs components reads the rows it has just written
    // instead of finding an empty list that passes for loaded.
    m_componentsLoaded = false;
    return taken;
}

void LoudspeakerSystemObject::restoreComposition(CompositionSnapshot &taken)
{
    // A failed build may already have loaded components from rows that did not survive; these go
    // before the previous ones are swapped back.
    releaseComponents();
    m_components.swap(taken.components);
    m_componentsLoaded = taken.componentsLoaded;
    restoreRecord(QStringLiteral("ls"), taken.row);
}

bool LoudspeakerSystemObject::replaceAllComponents(const std::function<void()> &build)
{
    // A refused change leaves the row and the components as they were, edits not yet saved included.
    CompositionSnapshot previous = takeComposition();
    // Connections and old rows go first, so that build() starts from an empty system. The previous
    // components stay alive in the snapshot until the outcome is known; after success their
    // pending saves are dropped, as these would try to update deleted rows.
    const bool ok = carryOutSqlNow([&] {
        m_devices->sqlRemoveAllConnectionsToDevice(this);
        sqlDeleteAllComponents();
        build();
    });
    if (!ok) {
        restoreComposition(previous);
        return false;
    }
    // Their rows are gone.
    for (const auto &c : previous.components)
        c->discardPendingSave();
    m_devices->triggerRoutingUpdate();
    return true;
}

QSet<QString> LoudspeakerSystemObject::setSystemType(const QString &systemTypeId)
{
    qDebug().noquote() << "setSystemType on" << name() << ":" << systemTypeId;
    const SpeakerLibrary *library = speakerLib();
    const SpeakerSystemDescription d = library ? library->systemDescription(systemTypeId) : SpeakerSystemDescription();
    // Checked before anything is taken apart, so an unknown type leaves the system untouched.
    if (d.speakerSystemId.isEmpty()) {
        qWarning().noquote() << "Failed to setSystemType:" << systemTypeId << "is not defined";
        return {};
    }
    const bool ok = replaceAllComponents([&] {
        switch (d.systemCategory) {
        case SpeakerSystemDescription::SingleSpeaker:
            sqlTransformToSingleSpeaker(d);
            break;
        case SpeakerSystemDescription::Cluster:
            sqlTransformToCluster(d);
            break;
        case SpeakerSystemDescription::LineArray:
            // This test must precede first(), which may not be called on an empty list.
            if (d.frameIds.isEmpty())
                throw ProjectDataInconsistency(QStringLiteral("Can't switch to %1: no frames defined").arg(systemTypeId));
            sqlTransformToLineArray(d, library->frameDescription(d.frameIds.first()));
            break;
        default:
            throw ProjectDataInconsistency(QStringLiteral("SystemCategory %1 unsupported").arg(d.systemCategory));
        }
    });
    if (!ok)
        return {};
    return {QStringLiteral("ls.system_type"), QStringLiteral("ls.cluster_setup"),
            QStringLiteral("ls.is_manual_pinpoint"), QStringLiteral("ls.pinpoint"), WarningsKey,
            QStringLiteral("calc.n_components_wo_baseframe")};
}

QSet<QString> LoudspeakerSystemObject::setBaseSetup(const QString &setupId)
{
    qDebug().noquote() << "setBaseSetup on" << name() << ":" << setupId;
    if (systemCategory() != SpeakerSystemDescription::LineArray) {
        // The new setup id has to be in the row before rebuildCluster(), which reads it from
        // there. The snapshot is taken inside that call and so already contains the new id;
        // restoring it on failure is not enough, and the old value is put back separately.
        const QVariant previousSetup = getByLsColId(ClusterSetup);
        setInternal(QStringLiteral("ls.cluster_setup"), setupId);
        if (!rebuildCluster()) {
            // The components stay those of the previous setup.
            setInCache(QStringLiteral("ls.cluster_setup"), previousSetup);
            return {};
        }
        return {QStringLiteral("ls.cluster_setup"), QStringLiteral("calc.weight"), WarningsKey};
    }
    const SpeakerLibrary *library = speakerLib();
    const FrameDescription frame = library ? library->frameDescription(setupId) : FrameDescription();
    const SpeakerSystemDescription d = description();
    // Rebuilding for another frame also returns the array to automatic mode and to its default
    // components, hence the pinpoint and count keys among those returned.
    if (!replaceAllComponents([&] { sqlTransformToLineArray(d, frame); }))
        return {};
    return {QStringLiteral("ls.is_manual_pinpoint"), QStringLiteral("ls.pinpoint"), QStringLiteral("calc.base_setup"),
            QStringLiteral("calc.weight"), WarningsKey, QStringLiteral("calc.n_components_wo_baseframe")};
}

bool LoudspeakerSystemObject::rebuildCluster()
{
    return replaceAllComponents([this] { m_devices->sqlBuildClusterComponents(clusterSetup(), myId()); });
}

void LoudspeakerSystemObject::sqlWriteSystemRow()
{
    SqlHelper::updateOrThrow(persistentModel()->database(), loudspeakerSystemRecord(), LsTable);
}

void LoudspeakerSystemObject::sqlTransformToLineArray(const SpeakerSystemDescription &description,
                                                      const FrameDescription &frame)
{
    // The order matters. The new type is cached first because calculatePinpoint() reaches it
    // through description(); the component rows are built next because the rig loads them; the
    // system row is written last so that it includes the new pin.
    setInCache(QStringLiteral("ls.system_type"), description.speakerSystemId);
    setInCache(QStringLiteral("ls.cluster_setup"), QVariant(QVariant::String));
    setInCache(QStringLiteral("ls.is_manual_pinpoint"), false);
    m_devices->sqlBuildDefaultLineArrayComponents(description, frame, myId());
    if (!frame.pinPoints.isEmpty())
        setInCache(QStringLiteral("ls.pinpoint"), calculatePinpoint().first);
    sqlWriteSystemRow();
}

void LoudspeakerSystemObject::sqlTransformToCluster(const SpeakerSystemDescription &description)
{
    if (description.clusterSetups.isEmpty())
        throw ProjectDataInconsistency(
            QStringLiteral("Cluster %1 has no setups defined").arg(description.speakerSystemId));
    // A cluster starts with its first listed setup. The manual pinpoint is stored as null, since
    // it has no use outside line arrays, and isManualPinpoint() reads null as false.
    const ClusterSetupDescription &setup = description.clusterSetups.first();
    setInCache(QStringLiteral("ls.system_type"), description.speakerSystemId);
    setInCache(QStringLiteral("ls.cluster_setup"), setup.setupId);
    setInCache(QStringLiteral("ls.is_manual_pinpoint"), QVariant(QVariant::Int));
    sqlWriteSystemRow();
    m_devices->sqlBuildClusterComponents(setup, myId());
}

void LoudspeakerSystemObject::sqlTransformToSingleSpeaker(const SpeakerSystemDescription &description)
{
    setInCache(QStringLiteral("ls.system_type"), description.speakerSystemId);
    setInCache(QStringLiteral("ls.cluster_setup"), QVariant(QVariant::String));
    setInCache(QStringLiteral("ls.is_manual_pinpoint"), QVariant(QVariant::Int));
    sqlWriteSystemRow();
    m_devices->sqlBuildDefaultSingleComponent(description, myId());
}

bool LoudspeakerSystemObject::setNComponents(int n)
{
    const SpeakerSystemDescription d = description();
    if (d.allowedComponentIds().isEmpty()) {
        qCritical().noquote() << "Cannot save components: not defined for" << d.displayName();
        return false;
    }
    if (n < 1) {
        qWarning().noquote() << "Cannot resize" << name() << "to" << n << "components: the base frame stays";
        return false;
    }
    loadComponentsIfNeeded();
    const int count = int(m_components.size());
    QVector<int> rowIds;
    // Noted before components are moved out of the list, because the deletion below needs the id
    // of the first row to go.
    for (const auto &c : m_components)
        rowIds << c->myId();
    // Kept until the change is committed: a refused one puts them back with their edits not yet saved.
    std::vector<QelTools::qup<LoudspeakerComponentObject>> removed;
    const bool ok = carryOutSqlNow([&] {
        if (n < count) {
            // Goes from the end, so the list stays an unbroken run from the base frame and the
            // captured positions stay right. With row ids 11, 12, 13 and 14 and n = 2, components
            // 3 and 2 are moved out and the rows from id 13 on are deleted.
            for (int i = count - 1; i >= n; --i) {
                m_devices->sqlRemoveAllConnectionsToInput(this, defaultComponentInputId(i));
                removed.push_back(std::move(m_components.back()));
                m_components.pop_back();
            }
            QSqlQuery remove(persistentModel()->database());
            remove.prepare(QStringLiteral("DELETE FROM line_array_component WHERE device_id=? AND id>=?;"));
            remove.addBindValue(myId());
            remove.addBindValue(rowIds.at(n));
            SqlHelper::execOrThrow(remove);
            return;
        }
        if (n == count)
            return;
        if (count == 0) {
            qWarning().noquote() << "Cannot grow" << name() << ": it has no base frame";
            return;
        }
        const FrameDescription frame = m_components.front()->frameDescription();
        // What the rows offer: a type of another system would be shown as no type at all.
        const QStringList offered = d.allowedComponentIds() + d.frameIds;
        // New components are added one by one, as what may follow depends on the last one. The
        // first offered type is taken. When nothing may follow, the loop ends early without
        // failing: the components added so far stay, and the system ends up smaller than
        // requested.
        for (int k = count; k < n; ++k) {
            const LoudspeakerComponentObject *last = m_components.back().get();
            QStringList next = last->geometry().allowedNextComponentIds(frame);
            next.erase(std::remove_if(next.begin(), next.end(),
                                      [&offered](const QString &id) { return !offered.contains(id); }),
                       next.end());
            if (next.isEmpty()) {
                qWarning().noquote() << "Stopped growing" << name() << "at" << k << "components: nothing may follow"
                                     << last->componentTypeId();
                return;
            }
            const SystemComponentGeometry added
                = speakerLib() ? speakerLib()->geometryForId(next.first()) : SystemComponentGeometry();
            QSqlQuery insert(persistentModel()->database());
            insert.prepare(QStringLiteral("INSERT INTO line_array_component(device_id, component_type, mount_angle, "
                                          "gain, filter_setting)\n    VALUES (?, ?, ?, 0, 0);"));
            insert.addBindValue(myId());
            insert.addBindValue(next.first());
            // Level where the connection allows it, else the allowed angle nearest to level.
            insert.addBindValue(last->geometry().connectionTo(added, frame).closestAllowedAngle(0.0));
            SqlHelper::execOrThrow(insert);
            // buildComponent() appends to the list, so the new component is the last one in the
            // next round, and k is both its position and its input number.
            if (buildComponent(insert.lastInsertId().toInt())->category() == LoudspeakerComponentObject::Speaker)
                m_devices->addDefaultConnectionFromVirtualMatrix(myId(), k);
        }
    });
    if (!ok) {
        // On failure the components added beyond the old count are dropped. The removed ones were
        // stored last first, so taking them from the back restores their order: 3 and 2 were moved
        // out, 2 and then 3 return.
        while (int(m_components.size()) > count)
            m_components.pop_back();
        while (!removed.empty()) {
            m_components.push_back(std::move(removed.back()));
            removed.pop_back();
        }
        return false;
    }
    for (const auto &c : removed)
        c->discardPendingSave();
    m_devices->triggerRoutingUpdate();
    return true;
}

// Geometry

LoudspeakerSystemObject::Rig LoudspeakerSystemObject::rig() const
{
    // A rig is a snapshot taken once per calculation, so that weights, transforms and pins used
    // together belong to the same state and the transforms are not computed again for each helper.
    loadComponentsIfNeeded();
    Rig r;
    const SpeakerSystemDescription d = description();
    ZubSystem::SystemRigging rigging;
    rigging.category = d.systemCategory;
    rigging.name = name();
    if (!m_components.empty())
        r.frame = m_components.front()->frameDescription();
    rigging.baseFrame = r.frame;
    // Must agree with lineArrayDirection(): 0 for a line array whose frame category is 0,
    // otherwise 1.
    rigging.lineArrayDirection =
        d.systemCategory != SpeakerSystemDescription::LineArray || r.frame.frameCategory != 0 ? 1 : 0;
    r.geometries.reserve(int(m_components.size()));
    for (const auto &c : m_components) {
        r.geometries.append(c->geometry());
        rigging.components.append({r.geometries.last(), c->mountAngle()});
    }
    rigging.clusterSetup = d.clusterSetup(getByLsColId(ClusterSetup).toString());
    const SpeakerLibrary *library = speakerLib();
    rigging.geometryForId = [library](const QString &id) {
        return library ? library->geometryForId(id) : SystemComponentGeometry();
    };
    r.trafos = ZubSystem::componentTrafos(rigging);
    return r;
}

QVector<AffineTransformation> LoudspeakerSystemObject::componentTransformations() const
{
    return rig().trafos;
}

double LoudspeakerSystemObject::weightOf(const Rig &rig, int index)
{
    double sum = 0.0;
    // Sums from the given component to the end, which is what hangs at that point. With weights
    // 20, 30 and 30, index 1 gives 60; a negative index counts as 0 and one past the end gives 0.
    for (int k = std::max(index, 0); k < rig.geometries.size(); ++k)
        sum += rig.geometries.at(k).weight;
    return sum;
}

QVector3D LoudspeakerSystemObject::gravityCentreOf(const Rig &rig, int index)
{
    const int n = rig.geometries.size();
    if (index >= n)
        return QVector3D();
    // The mean of the component centres weighted by their weights, after moving each centre into
    // system coordinates. Weights 10 and 30 at x = 0 and x = 1 give 30 / 40 = 0.75. A total weight
    // of zero makes the result non-finite, so callers test the weight or the result where it
    // matters.
    QVector3D sum;
    for (int k = std::max(index, 0); k < n; ++k) {
        const SystemComponentGeometry &g = rig.geometries.at(k);
        const QVector3D centre =
            k < rig.trafos.size() ? toVector(rig.trafos.at(k).toParent(g.gravityCentre)) : toVector(g.gravityCentre);
        sum += float(g.weight) * centre;
    }
    return sum / float(weightOf(rig, index));
}

QVector3D LoudspeakerSystemObject::pinOf(const Rig &rig, int index)
{
    const AffineTransformation t0 = rig.trafos.isEmpty() ? AffineTransformation() : rig.trafos.first();
    // Pins are given in the frame's own coordinates and moved with component 0. An index outside
    // the list stands for the frame's origin.
    const Point pin = index >= 0 && index < rig.frame.pinPoints.size() ? rig.frame.pinPoints.at(index) : Point();
    return toVector(t0.toParent(pin));
}

QVector3D LoudspeakerSystemObject::pos() const
{
    return QVector3D(getByLsColId(PosX).toFloat(), getByLsColId(PosY).toFloat(), getByLsColId(PosZ).toFloat());
}

double LoudspeakerSystemObject::dirPhi_deg() const
{
    return double(getByLsColId(DirPhi).toFloat());
}

QLineF LoudspeakerSystemObject::aimLine(double length) const
{
    const double x = double(getByLsColId(PosX).toFloat());
    const double y = double(getByLsColId(PosY).toFloat());
    const double phi = dirPhi_deg() * DegToRad;
    // The sine is subtracted, so a positive angle turns towards smaller y. From (2, 3) with 90
    // degrees and length 4 the line ends at (2, -1).
    return QLineF(x, y, x + length * std::cos(phi), y - length * std::sin(phi));
}

double LoudspeakerSystemObject::weightFromComponent(int index) const
{
    loadComponentsIfNeeded();
    // Needs no transforms, so it avoids the cost of building a rig; weightOf() gives the same sum
    // when a rig is at hand.
    double sum = 0.0;
    for (int k = std::max(index, 0); k < int(m_components.size()); ++k)
        sum += m_components[k]->weight();
    return sum;
}

QVector3D LoudspeakerSystemObject::gravityCentreFromComponent(int index) const
{
    return gravityCentreOf(rig(), index);
}

QVector3D LoudspeakerSystemObject::gravityCentre() const
{
    return gravityCentreFromComponent(0);
}

int LoudspeakerSystemObject::storedPinpoint() const
{
    const QVariant v = getByLsColId(Pinpoint);
    // A null pin must not go through toInt(), which would turn it into 0, the index of a real pin.
    return v.isNull() ? -1 : v.toInt();
}

int LoudspeakerSystemObject::chosenPinOf(const Rig &rig, int stored)
{
    // A stored pin is used as long as the present frame has it. Otherwise the pin nearest to the
    // gravity centre stands in, without being written to the row.
    if (stored >= 0 && stored < rig.frame.pinPoints.size())
        return stored;
    // Hanging the array from the frame's origin, which is no pin, would misplace it, its hang angle and its report.
    return rig.frame.pinPoints.isEmpty() ? -1 : pinpointOf(rig).first;
}

int LoudspeakerSystemObject::pinpoint() const
{
    const int stored = storedPinpoint();
    // Outside line arrays the stored value is returned as it is, and no rig is built.
    if (systemCategory() != SpeakerSystemDescription::LineArray)
        return stored;
    return chosenPinOf(rig(), stored);
}

bool LoudspeakerSystemObject::isManualPinpoint() const
{
    return getByLsColId(IsManualPinpoint).toBool();
}

QVector3D LoudspeakerSystemObject::pinpointCoordinate() const
{
    const Rig r = rig();
    return pinOf(r, chosenPinOf(r, storedPinpoint()));
}

std::pair<int, float> LoudspeakerSystemObject::calculatePinpoint() const
{
    return pinpointOf(rig());
}

std::pair<int, float> LoudspeakerSystemObject::pinpointOf(const Rig &r)
{
    if (r.frame.geometry.componentId.isEmpty() || r.frame.pinPoints.isEmpty())
        return {-1, 0.0f};
    const QVector3D gc = gravityCentreOf(r, 0);
    int best = -1;
    float bestDistance = 0.0f;
    for (int j = 0; j < r.frame.pinPoints.size(); ++j) {
        // Measures how far the pin is from the vertical through the gravity centre; height plays
        // no part. With pins at x = 0, 0.2 and 0.4 and the centre at x = 0.25, all at the same y,
        // the distances are 0.25, 0.05 and 0.15, so pin 1 wins with 0.05. The strict comparison
        // keeps the lower index on a tie.
        const float d = pinOf(r, j).distanceToLine(gc, QVector3D(0, 0, 1));
        if (best < 0 || d < bestDistance) {
            best = j;
            bestDistance = d;
        }
    }
    return {best, bestDistance};
}

bool LoudspeakerSystemObject::hasWeight(const Rig &r, const char *what) const
{
    if (weightOf(r, 0) > 0.0)
        return true;
    qWarning().noquote() << what << "skipped for" << name() << ": its components weigh nothing";
    return false;
}

QSet<QString> LoudspeakerSystemObject::updatePinpointInternal()
{
    // A pin picked by hand is left alone. Without weight there is no gravity centre to choose by,
    // so the stored pin stays as well.
    if (isManualPinpoint())
        return {};
    const Rig r = rig();
    if (!hasWeight(r, "Pinpoint update"))
        return {};
    return setInternal(QStringLiteral("ls.pinpoint"), pinpointOf(r).first);
}

void LoudspeakerSystemObject::updatePinpoint()
{
    for (const QString &key : updatePinpointInternal())
        emit somethingChanged(key);
}

void LoudspeakerSystemObject::updateMounting()
{
    loadComponentsIfNeeded();
    // The empty list is tested first, because baseFrameDescription() throws without a component 0.
    // After that one quantity adapts to the other: automatic mode picks a pin for the given angle,
    // manual mode turns the frame for the given pin.
    if (m_components.empty() || baseFrameDescription().pinPoints.isEmpty())
        return;
    if (!isManualPinpoint())
        updatePinpoint();
    else
        updateBaseMountAngle();
}

double LoudspeakerSystemObject::calculateDelta() const
{
    const Rig r = rig();
    const QVector3D gc = gravityCentreOf(r, 0);
    if (!isFinite(gc))
        return 0.0;
    const QVector3D pp = pinOf(r, chosenPinOf(r, storedPinpoint()));
    // Passing z as the line's x and x as its y measures the angle from the vertical. QLineF counts
    // from 0 up to 360 degrees, so values above 180 are brought to negative ones: a pin 1 above
    // and 1 in front of the gravity centre gives 315, hence -45, and one exactly above gives 0.
    const double a = QLineF(double(gc.z()), double(gc.x()), double(pp.z()), double(pp.x())).angle();
    return a > 180.0 ? a - 360.0 : a;
}

double LoudspeakerSystemObject::calculateBaseMountAngle() const
{
    // The deviation is measured with the present angle already applied, so it is added to that
    // angle: 2 degrees with a deviation of -5 gives -3.
    return component(0)->mountAngle() + calculateDelta();
}

void LoudspeakerSystemObject::updateBaseMountAngle()
{
    component(0)->setMountAngle(calculateBaseMountAngle());
}

int LoudspeakerSystemObject::lineArrayDirection() const
{
    if (systemCategory() != SpeakerSystemDescription::LineArray)
        return 1;
    return baseFrameDescription().frameCategory == 0 ? 0 : 1;
}

QVector3D LoudspeakerSystemObject::defaultRelPosOfComponent(int index) const
{
    if (index < 0)
        return QVector3D();
    // The middle of the component in the straight array, as its transform places it: each component hangs from the
    // pivot of the one before (the frame's for the first cabinet). A standing array is mirrored by the caller.
    const FrameDescription frame = baseFrameDescription();
    QVector3D sum;
    // With pivots of -0.2 in z from frame to cabinet and -0.3 between cabinets, component 2 starts
    // at -0.5. Half of its own pivot, -0.15, is added, so its middle lies at -0.65.
    for (int k = 0; k < index; ++k)
        sum += toVector(component(k)->geometry().pivotForConnectionTo(component(k + 1)->geometry(), frame));
    const SystemComponentGeometry g = component(index)->geometry();
    return sum + toVector(g.pivotForConnectionTo(g, frame)) / 2.0f;
}

double LoudspeakerSystemObject::setComponentToClosestAngle(double angle, int index)
{
    LoudspeakerComponentObject *target = component(index);
    if (index > 0) {
        const ComponentConnection connection
            = component(index - 1)->geometry().connectionTo(target->geometry(), baseFrameDescription());
        // When the two components do not connect, the present angle is kept and returned.
        // Component 0 skips this block and takes the angle as given.
        if (connection.allowedAngles.isEmpty())
            return target->mountAngle();
        angle = connection.closestAllowedAngle(angle);
    }
    target->set(QStringLiteral("mount_angle"), angle);
    return angle;
}

// What the prediction cannot build leaves the whole system silent there: one warning per component type.
DeviceObject::WarningList LoudspeakerSystemObject::silencingWarnings() const
{
    WarningList list;
    QStringList named;
    for (const LoudspeakerComponentObject *c : components()) {
        const QString type = c->componentTypeId();
        // A type is listed once it has been warned about, not once it has been seen. A second
        // cabinet of the same type with an undefined filter setting is therefore still found after
        // a first one with a valid setting.
        if (named.contains(type))
            continue;
        if (c->category() == LoudspeakerComponentObject::Unknown) {
            named << type;
            list.append({PredictionWarning,
                         tr("Component type <b>%1</b> not installed<br/>The system is silent in the prediction")
                             .arg(type.toHtmlEscaped())});
            continue;
        }
        if (c->category() != LoudspeakerComponentObject::Speaker)
            continue;
        const SpeakerComponentDescription description = c->speakerDescription();
        if (!description.hasFilterSetting(c->filterSetting())) {
            named << type;
            list.append({PredictionWarning,
                         tr("Filter setting of <b>%1</b> not defined<br/>The system is silent in the prediction")
                             .arg(description.geometry.name.toHtmlEscaped())});
        }
    }
    return list;
}

DeviceObject::WarningList LoudspeakerSystemObject::warnings() const
{
    WarningList list = silencingWarnings();
    if (systemCategory() != SpeakerSystemDescription::LineArray)
        return list;
    const FrameDescription frame = baseFrameDescription();
    // The list shows rich text; the library's names are shown as written.
    const QString frameName = frame.geometry.name.toHtmlEscaped();
    const int n = nComponents();
    // The total limit does not count the base frame: with a limit of 8, ten components are nine
    // below the frame and exceed it. A missing limit means no check.
    if (const auto total = frame.numberLimit(QStringLiteral("total")); total && *total < n - 1)
        list.append({RiggingWarning, tr("Total number of components allowed for <b>%1</b> exceeded").arg(frameName)});
    const QMap<QString, int> counts = componentCountByType();
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        const auto limit = frame.numberLimit(it.key());
        if (limit && *limit < it.value()) {
            const QString typeName
                = speakerLib() ? speakerLib()->geometryForId(it.key()).name.toHtmlEscaped() : QString();
            list.append({RiggingWarning,
                         tr("Number of <b>%1</b>s allowed for <b>%2</b> exceeded").arg(typeName, frameName)});
        }
    }

    const Rig r = rig();
    if (n > 1 && hasWeight(r, "Working load check")) {
        QStringList overloaded;
        const QLocale locale;
        // Looks at each joint between component k and the one below it, which carries the weight
        // of everything from k + 1 on.
        for (int k = 0; k + 1 < n; ++k) {
            const SystemComponentGeometry &upper = r.geometries.at(k);
            const SystemComponentGeometry &lower = r.geometries.at(k + 1);
            const ComponentConnection conn = upper.connectionTo(lower, frame);
            if (!conn.loadLimit)
                continue;
            const double carried = weightOf(r, k + 1);
            if (carried <= 0.0) {
                qDebug().noquote() << "No weight hangs below component" << k << "of" << name();
                continue;
            }
            // The front anchor is the lower component's origin. A rear anchor there too would give
            // two equal angles and a divisor of zero, so no load could be worked out.
            if (conn.rearAnchor.x == 0.0 && conn.rearAnchor.z == 0.0) {
                qWarning() << "WLL calculation fail: rear_anchor undefined (or 0) for" << upper.name << "->"
                           << lower.name;
                continue;
            }
            const QVector3D gc = gravityCentreOf(r, k + 1);
            const AffineTransformation t = k + 1 < r.trafos.size() ? r.trafos.at(k + 1) : AffineTransformation();
            const QVector3D front = toVector(t.toParent(Point()));
            const QVector3D rear = toVector(t.toParent(conn.rearAnchor));
            const float alpha = anchorAngle(front, gc);
            const float beta = anchorAngle(rear, gc);
            // This equals sin(beta - alpha). The loads l1 and l2 pull along the lines from the
            // anchors to the gravity centre; their vertical parts add up to the carried weight and
            // their horizontal parts cancel. For 100 carried at angles of 30 and -30 degrees, both
            // loads are 0.5 / 0.866 * 100, about 57.7. Nearly equal angles make the loads very
            // large.
            const double divisor = std::cos(alpha) * std::sin(beta) - std::cos(beta) * std::sin(alpha);
            const double l1 = carried * std::sin(beta) / divisor;
            const double l2 = -carried * std::sin(alpha) / divisor;
            if (QLoggingCategory::defaultCategory()->isDebugEnabled())
                qDebug() << "Loads for #" << k << ":" << l1 << l2 << "(angles:" << alpha / DegToRad << beta / DegToRad
                     << ")" << "(anchors:" << front << rear << ")" << "(gc:" << gc << ")" << ", weightToCarry:"
                     << carried;
            // A load that cannot be computed is no proof of safety.
            const bool exceeded = !std::isfinite(l1) || !std::isfinite(l2) || std::abs(l1) > *conn.loadLimit
                                  || std::abs(l2) > *conn.loadLimit;
            // The number shown is the lower component's position, so the first cabinet under the
            // frame is component 1.
            if (exceeded)
                overloaded << locale.toString(k + 1);
        }
        // Overloaded joints share one warning that lists their numbers, so a long array does not
        // flood the list.
        if (!overloaded.isEmpty())
            list.append({RiggingWarning, tr("Working load per pin exceeded at component %1.<br/>Additional rigging "
                                            "hardware required")
                                             .arg(overloaded.join(QStringLiteral(", ")))});
    }

    // Taken from the rig each time, so that a project read from its rows warns as it did when it was saved.
    if (!frame.pinPoints.isEmpty() && !isManualPinpoint() && pinpointOf(r).second > PinpointTolerance)
        list.append({RiggingWarning,
                     tr("Gravity centre out of pinpoint range<br/>Additional flying hardware required")});
    return list;
}
