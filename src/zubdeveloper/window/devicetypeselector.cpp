/*
 * Keeps a combo box of device types and the project's device type in step in both directions.
 * init() has to come first, as it stores the preset manager the other methods work through. A new
 * row chosen by the user is either stored in the project directly or handed to the project
 * management, which answers through a callback; a change in the project moves the row instead. Two
 * fields tie this together: m_syncing marks changes already being handled, and m_lastAcceptedIndex
 * is the row to return to when a choice is not taken.
 */
#include "zubdeveloper/window/devicetypeselector.h"

#include "presetlogic/zubdeviceconfigrepo.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/window/projectmanagementui.h"

#include <QDebug>
#include <QPointer>
#include <QSignalBlocker>

namespace {

// 0 stands for a separator.
const QList<DeviceConfigRepo::DeviceTypeId> &deviceTypeRows()
{
    static const QList<DeviceConfigRepo::DeviceTypeId> rows {
        0x8C, 0x92, 0x8D, 0x93, 0x8E, 0x94, 0x8F, 0x95, 0x80, 0x96, 0x90, 0x97, 0x91, 0x98, 0x81, 0x82, 0x83,
        0x84, 0x85, 0,    0x8A, 0x8B, 0x99, 0x88, 0x89, 0,    0x9A, 0,    0x87, 0,    0x86, 0,    0x40,
    };
    return rows;
}

QString hex(DeviceConfigRepo::DeviceTypeId id)
{
    return QStringLiteral("0x%1").arg(id, 0, 16);
}

} // namespace

DeviceTypeSelector::DeviceTypeSelector(QWidget *parent)
    : QComboBox(parent)
    , m_deviceTypeOrder(deviceTypeRows())
{
}

void DeviceTypeSelector::init(PresetManager *presetManager, ProjectManagementUI *projectManagement)
{
    m_presetManager = presetManager;
    m_projectManagement = projectManagement;
    rebuildRows();
    // The signals were blocked while the rows were built, so the starting row has to be recorded
    // here.
    m_lastAcceptedIndex = currentIndex();
    connect(m_presetManager, &PresetManager::projectLoaded, this, &DeviceTypeSelector::syncFromPresetManager);
    connect(m_presetManager, &PresetManager::deviceTypeChanged, this, &DeviceTypeSelector::onDeviceTypeChanged);
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceTypeSelector::onCurrentIndexChanged);
    if (mayCurrentlyChooseProjectDevice())
        syncFromPresetManager();
}

void DeviceTypeSelector::rebuildRows()
{
    // Clearing and filling the box changes its current index, which would otherwise be handled as
    // a choice by the user.
    const QSignalBlocker blocker(this);
    clear();
    const ZUBDeviceConfigRepo *repo = m_presetManager->repo();
    for (DeviceConfigRepo::DeviceTypeId id : qAsConst(m_deviceTypeOrder)) {
        // Separators take up rows too: 0x85 lands in row 18, the separator in row 19 and 0x8A in
        // row 20.
        if (id < 1) {
            if (count() > 0)
                insertSeparator(count());
        } else {
            addItem(repo->deviceNameByTypeId(id), id);
        }
    }
    const DeviceConfigRepo::DeviceTypeId current = m_presetManager->currentDeviceTypeId();
    if (idxByDeviceTypeId(current) >= 0) {
        syncFromPresetManager();
    } else if (count() == 0 || current != 0) {
        qDebug() << "Device type" << hex(current) << "has no row in the device type selector.";
    } else {
        // A project without a device type yet starts over as the first listed type.
        setCurrentIndex(0);
        qDebug() << "No dti set so far... starting with" << currentDeviceType();
        syncToPresetManager();
        m_presetManager->clearProject();
        // The project starts so; the user has changed nothing yet, and it belongs to no file.
        if (m_projectManagement)
            m_projectManagement->notifyWorkingProjectStartedOver();
    }
}

// setCurrentIndex() emits at once, so the flag makes onCurrentIndexChanged() record the row
// without storing it. An unchanged row emits nothing, hence the explicit record at the end.
// Whatever its value before, m_syncing is false afterwards.
void DeviceTypeSelector::moveToRow(int row)
{
    m_syncing = true;
    setCurrentIndex(row);
    m_syncing = false;
    m_lastAcceptedIndex = currentIndex();
}

void DeviceTypeSelector::syncFromPresetManager()
{
    // A project signal that arrives while a choice is being stored must not move the box under it.
    if (m_syncing)
        return;
    const DeviceConfigRepo::DeviceTypeId project = m_presetManager->currentDeviceTypeId();
    qDebug() << "syncing from pm:" << currentDeviceType() << "->" << project;
    const int row = idxByDeviceTypeId(project);
    if (row < 0) {
        qCritical() << "Device type" << project << "not supported";
        return;
    }
    moveToRow(row);
}

bool DeviceTypeSelector::syncToPresetManager(QString *error)
{
    qDebug() << "syncing to pm:" << m_presetManager->currentDeviceTypeId() << "->" << currentDeviceType();
    return m_presetManager->setCurrentDeviceTypeId(currentDeviceType(), error);
}

void DeviceTypeSelector::onDeviceTypeChanged(DeviceConfigRepo::DeviceTypeId id)
{
    const int row = idxByDeviceTypeId(id);
    if (row < 0) {
        // Emptying the box would read as the user choosing type 0 and offer a conversion to nothing.
        qWarning() << "Device type" << hex(id) << "has no row in the device type selector; keeping the row.";
        return;
    }
    // The flag is not set here, so onCurrentIndexChanged() runs in full; when the project already
    // holds this type, it takes the direct path and no conversion is offered.
    setCurrentIndex(row);
}

void DeviceTypeSelector::onCurrentIndexChanged()
{
    if (m_syncing) {
        m_lastAcceptedIndex = currentIndex();
        return;
    }
    const DeviceConfigRepo::DeviceTypeId id = currentDeviceType();
    if (id == 0) {
        // No row (or a separator): nothing the user can have chosen.
        moveToRow(m_lastAcceptedIndex);
        return;
    }
    // Set before the project is touched, so that signals coming back from it are not handled as a
    // further choice.
    m_syncing = true;
    // The same type, or a project without presets, leaves nothing to convert.
    if (id == m_presetManager->currentDeviceTypeId() || m_presetManager->nPresets() < 1) {
        QString error;
        const bool stored = syncToPresetManager(&error);
        m_syncing = false;
        if (stored) {
            m_lastAcceptedIndex = currentIndex();
            return;
        }
        // The project kept its type (its settings could not be written): so does the box.
        moveToRow(m_lastAcceptedIndex);
        if (m_projectManagement)
            m_projectManagement->reportDeviceTypeFailure(error);
        return;
    }
    const int chosen = currentIndex();
    QPointer<DeviceTypeSelector> self(this);
    // The answer may come later, after a save of the current project has finished.
    m_projectManagement->trySwitchDeviceId(id, [self, chosen](bool switched) {
        if (!self)
            return;
        const int projectRow = self->idxByDeviceTypeId(self->m_presetManager->currentDeviceTypeId());
        // After a switch the project's own row wins, with the chosen row as fallback if that type
        // has none; after a refusal the box goes back to the last accepted row.
        self->moveToRow(switched ? (projectRow >= 0 ? projectRow : chosen) : self->m_lastAcceptedIndex);
    });
    // Cleared even if the answer is still to come, since moveToRow() sets the flag again for its
    // own change.
    if (self)
        m_syncing = false;
}

DeviceConfigRepo::DeviceTypeId DeviceTypeSelector::currentDeviceType() const
{
    // Without a current row, or on a separator, the data is empty and toInt() gives 0.
    return currentData(Qt::UserRole).toInt();
}

int DeviceTypeSelector::idxByDeviceTypeId(DeviceConfigRepo::DeviceTypeId id) const
{
    // Gives -1 when no row carries the type.
    return findData(id, Qt::UserRole, Qt::MatchExactly);
}

const PresetDescription *DeviceTypeSelector::presetDescriptionForRow(int row) const
{
    return m_presetManager->repo()->defaultDescriptionByDeviceId(itemData(row, Qt::UserRole).toInt());
}

bool DeviceTypeSelector::mayCurrentlyChooseProjectDevice() const
{
    return idxByDeviceTypeId(m_presetManager->currentDeviceTypeId()) >= 0;
}
