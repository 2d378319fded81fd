#include "zubdeveloper/project/presetmanager.h"

#include "algo/preset/presetfilterbridge.h"
#include "binary/shared/binaryconverter.h"
#include "binary/shared/binaryfileimportexport.h"
#include "computation/routingsimulation.h"
#include "preset/devicedata.h"
#include "preset/devicepreset.h"
#include "preset/devicevalue.h"
#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/presetxmlreader.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/amplifiercharacteristic.h"
#include "presetlogic/resourcechecker.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubpresethelper.h"
#include "presetlogic/zubpresetrepair.h"
#include "sql/sqlsingeltontable.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/demodevicesingletontable.h"
#include "zubdeveloper/project/flashimagebuilder.h"
#include "zubdeveloper/project/flashprogrammer.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/projectsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

using namespace TuvTags;

// In the order of m_defaultPresets.
const char *const DefaultPresetResources[] = {
    "://resources/presets/default-zub-1way.xml", "://resources/presets/default-zub-2way.xml",
    "://resources/presets/default-zub-3way.xml", "://resources/presets/default-zub-4way.xml",
    "://resources/presets/default-vk5.xml",      "://resources/presets/default-dolk.xml",
};
constexpr size_t TwoWayDefault = 1;
constexpr size_t FourWayDefault = 3;
constexpr size_t DspModuleDefault = 4;
constexpr size_t DolkDefault = 5;

constexpr DeviceConfigRepo::DeviceTypeId DspModuleDeviceType = 134;
constexpr DeviceConfigRepo::DeviceTypeId DolkDeviceType = 64;
constexpr int AmplifierPresetType = 6500;

// The device integer of the output input type "Off".
constexpr int InputTypeOff = 16;
// The vendor id of a project whose model identity an upload does not write.
constexpr int DddVendorNotSet = 255;
// The FIR algorithm version of this application; 0 marks a FIR to be taken from the current design.
constexpr int CurrentFirAlgorithm = 2;

TreeItemAddress measurementIdAddress(int output)
{
    return outputAddress(output).child(MeasurementId);
}

TreeItemAddress firAlgorithmAddress(int output)
{
    return outputAddress(output).child(CrossoverFir).child(AlgorithmId);
}

// Whether the output's FIR is marked to be taken from a new design: an output switched off gets none.
bool markedForDesign(const DevicePreset *preset, int output)
{
    const TreeItemAddress algorithm = firAlgorithmAddress(output);
    if (!preset->hasAddress(algorithm) || preset->readValue(algorithm).toInt() != 0)
        return false;
    const TreeItemAddress inputType = outputAddress(output).child(Inputtype);
    if (preset->hasAddress(inputType) && preset->itemForAddress(inputType)->binaryExportValue() == InputTypeOff)
        return false;
    return preset->hasAddress(outputAddress(output).child(Fir));
}

} // namespace

PresetManager::PresetManager(ZUBDeviceConfigRepo *repo, DbManager *project, int flashSizeMbit, QObject *parent)
    : QObject(parent)
    , m_repo(repo)
    , m_project(project)
    , m_presets(project->presetListModel())
    , m_flashSizeMbit(flashSizeMbit)
    , m_flashImageTimeout_ms(FlashImageBuilder::DefaultTimeout_ms)
{
    qRegisterMetaType<Zub::PresetAddr>("Zub::PresetAddr");
    qRegisterMetaType<DeviceConfigRepo::DeviceTypeId>("DeviceConfigRepo::DeviceTypeId");
    for (const char *resource : DefaultPresetResources) {
        QFile file(QString::fromLatin1(resource));
        DevicePreset *preset = PresetXmlReader::buildPreset(&file, repo, this);
        if (!preset) {
            // A build without its resources: an empty amplifier preset keeps the manager usable.
            qCritical() << "Failed to read the default preset" << resource;
            preset = new DevicePreset(repo->configByPresetTypeId(AmplifierPresetType), this);
            preset->setPresetTypeId(AmplifierPresetType);
        }
        preset->setContext(project->presetContext());
        m_defaultPresets.push_back(preset);
    }
    m_workingPreset.reset(m_defaultPresets[TwoWayDefault]->clone());
    qDebug() << "Flash size" << flashSizeMbit << "MBit";

    connect(m_workingPreset.get(), &DevicePreset::itemChanged, this, &PresetManager::onWorkingPresetEdited);
    connect(m_workingPreset.get(), &DevicePreset::structureChanged, this, &PresetManager::onWorkingPresetEdited);
    m_routingSimulation = new RoutingSimulation(m_workingPreset.get(), measurementListModel(), this);
    connectProjectSignals();
    connect(m_routingSimulation, &RoutingSimulation::allFirsCompleted, this, &PresetManager::onFirsCompleted);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &PresetManager::onAboutToQuit);

    if (nPresets() > 0 || !m_presets)
        return;
    // A new, empty project starts with the default as its one preset.
    Zub::repairPreset(m_workingPreset.get(), m_workingPreset->errorReports());
    generateUnnamedPreset();
    m_project->reloadModels();
    m_workingPresetDirty = false;
    emit projectLoaded();
    emit projectStateChanged();
}

PresetManager::~PresetManager()
{
    // Pending continuations are dropped unrun; the simulation goes before the preset it computes.
    m_pendingWrites.clear();
    delete m_routingSimulation;
    m_routingSimulation = nullptr;
    m_workingPreset.reset();
}

void PresetManager::connectProjectSignals()
{
    if (DefaultFlatMeasurementListModel *measurements = measurementListModel()) {
        connect(measurements, &QAbstractItemModel::dataChanged, this, &PresetManager::projectSmudged);
        connect(measurements, &MeasurementListModel::measurementsWritten, this, &PresetManager::projectSmudged);
        connect(measurements, &MeasurementListModel::measurementVoltageChanged, this,
                [this](int id) { markDesignsOfMeasurement(id); });
    }
    // The reference curves are saved with the project like the measurements.
    if (MeasurementListModel *extra = m_project->extraMeasurementModel())
        connect(extra, &MeasurementListModel::measurementsWritten, this, &PresetManager::projectSmudged);
    if (m_presets)
        connect(m_presets, &PresetListSqlModel::presetsWritten, this, &PresetManager::projectSmudged);
    if (m_project->projectSettings())
        connect(m_project->projectSettings(), &SqlSingeltonTable::somethingChanged, this,
                &PresetManager::projectSmudged);
    if (m_project->demoDevices())
        connect(m_project->demoDevices(), &SqlSingeltonTable::somethingChanged, this, &PresetManager::projectSmudged);
}

DefaultFlatMeasurementListModel *PresetManager::measurementListModel() const
{
    return m_project->measurementModel();
}

AmplifierCharacteristic *PresetManager::amplifierCharacteristic() const
{
    return m_project->ampCharacteristic();
}

QString PresetManager::workingPresetName() const
{
    return m_presets && m_workingAddr.row >= 0 ? m_presets->presetName(m_workingAddr.row) : QString();
}

std::unique_ptr<DevicePreset> PresetManager::presetFromRow(int row, bool withName) const
{
    return m_presets ? m_presets->preset(row, withName) : nullptr;
}

QString PresetManager::failedDesignsText(const QStringList &failed)
{
    return failed.isEmpty() ? QString() : tr("The FIR design failed for\n%1").arg(failed.join(QLatin1Char('\n')));
}

QString PresetManager::failedFirDesignsText(const QList<int> &outputs) const
{
    QStringList failed;
    for (const int output : outputs) {
        const QString error = output >= 0 ? m_routingSimulation->firDesignError(output) : QString();
        if (!error.isEmpty())
            failed << tr("%1: %2").arg(m_routingSimulation->nameForOutput(output), error);
    }
    return failedDesignsText(failed);
}

QString PresetManager::runningDesignsText(const QStringList &running)
{
    return running.isEmpty() ? QString()
                             : tr("The FIR design is still running for\n%1\nExport again once it is complete.")
                                   .arg(running.join(QLatin1Char('\n')));
}

QString PresetManager::runningFirDesignsText(const DevicePreset *preset, const QList<int> &outputs) const
{
    QStringList running;
    for (const int output : outputsAwaitingFirDesign(preset)) {
        if (outputs.contains(output))
            running << Zub::nameForOutput(preset, output);
    }
    return runningDesignsText(running);
}

int PresetManager::nPresets() const
{
    return m_presets ? m_presets->rowCount() : 0;
}

bool PresetManager::allPresetsOkay() const
{
    return !m_presets || m_presets->allPresetsOkay();
}

DeviceConfigRepo::DeviceTypeId PresetManager::currentDeviceTypeId() const
{
    return m_project->projectSettings() ? m_project->projectSettings()->deviceTypeId() : 0;
}

DevicePreset *PresetManager::rawDefaultPresetForCurrentDevice() const
{
    switch (currentDeviceTypeId()) {
    case DolkDeviceType:
        return m_defaultPresets[DolkDefault];
    case DspModuleDeviceType:
        return m_defaultPresets[DspModuleDefault];
    default:
        break;
    }
    const int nOutputs = amplifierCharacteristic()->nOutputs();
    if (nOutputs < 0 || nOutputs > 4)
        return m_defaultPresets[FourWayDefault];
    // 0 and 1 output both take the 1-way preset.
    return m_defaultPresets[size_t(std::max(nOutputs, 1) - 1)];
}

bool PresetManager::fitPresetToCurrentType(DevicePreset *preset, bool mayResetValues) const
{
    const DeviceConfigRepo::DeviceTypeId deviceType = currentDeviceTypeId();
    const PresetDescription *description = m_repo->defaultDescriptionByDeviceId(deviceType);
    const int presetTypeId = m_repo->defaultPresetIdByDeviceId(deviceType);
    // A device type the repository does not know has no presets to fit to.
    if (!description)
        return false;
    if (preset->presetDescription() != description) {
        if (!mayResetValues)
            return false;
        const PresetDescription *old = preset->presetDescription();
        qWarning() << "Switching PresetDescription for" << preset->getName() << ":"
                   << (old ? old->name() : QString()) << preset->presetTypeId() << "->" << description->name()
                   << presetTypeId;
        preset->switchPresetDescription(description, presetTypeId);
        // Taken over from another family, a DSP module preset starts with every output of the module, each feeding
        // a channel, as the module's own default does; the developer removes outputs from there.
        if (presetTypeId == ResourceChecker::DspModulePresetType) {
            const int outputs = amplifierCharacteristic()->nOutputs();
            if (Zub::nRealOutputs(preset) < outputs)
                Zub::setNRealOutputs(preset, outputs);
            Zub::generateDefaultVk5ChannelMapping(preset);
        }
        return true;
    }
    // Descriptions shared by several preset types: the preset takes the type of the project's device.
    if (preset->presetTypeId() == presetTypeId)
        return false;
    preset->setPresetTypeId(presetTypeId);
    return true;
}

void PresetManager::setWorkingPresetAddr(const Zub::PresetAddr &address, bool omitLoading)
{
    qDebug() << "setWorkingPresetAddr(" << address << "): dirty" << m_workingPresetDirty << ", omit loading"
             << omitLoading << ", old addr:" << m_workingAddr;
    // While switches wait for the write-back, the working address is not yet the one asked for before: a request for
    // it still counts, as the last of them.
    if (address == m_workingAddr && m_pendingWrites.isEmpty())
        return;
    writeWorkingPresetChangesToDbIfNeeded(
        [this, address, omitLoading] {
            if (address == m_workingAddr)
                return;
            m_workingAddr = address;
            emit workingPresetAddrChanged(address);
            if (!omitLoading) {
                reloadWorkingPreset();
                m_workingPresetDirty = false;
            }
        },
        // The preset being edited stays where it was; views that moved ahead of the switch go back to it.
        [this](const QString &) { emit workingPresetAddrChanged(m_workingAddr); });
}

void PresetManager::reloadWorkingPreset()
{
    qDebug() << "Loading working preset from" << m_workingAddr;
    const DevicePreset *stored = m_presets ? m_presets->presetRef(m_workingAddr.row) : nullptr;
    if (stored) {
        m_workingPreset->copyStateFrom(*stored);
        return;
    }
    // Never another preset's content under this row's name: an unreadable row is edited from the default.
    qWarning() << "No readable preset in row" << m_workingAddr.row << "; editing the default preset instead.";
    loadDefaultPreset();
}

void PresetManager::loadDefaultPreset()
{
    // Fitted before it is taken over: the views read the preset type when the preset changes.
    const std::unique_ptr<DevicePreset> fitted(rawDefaultPresetForCurrentDevice()->clone());
    fitPresetToCurrentType(fitted.get(), true);
    m_workingPreset->copyStateFrom(*fitted);
    switchWorkingPresetToCurrentType();
}

void PresetManager::switchWorkingPresetToCurrentType()
{
    const PresetDescription *description = m_workingPreset->presetDescription();
    if (fitPresetToCurrentType(m_workingPreset.get(), true) && m_workingPreset->presetDescription() == description) {
        // A new preset type on the same description goes unannounced, yet the views read it when the preset changes
        // (the latency texts, the resource bars, the output actions): the preset is taken over again.
        const std::unique_ptr<DevicePreset> fitted(m_workingPreset->clone());
        m_workingPreset->copyStateFrom(*fitted);
    }
    Zub::repairPreset(m_workingPreset.get(), m_workingPreset->errorReports());
}

void PresetManager::generateUnnamedPreset()
{
    m_presets->addNewRow();
    if (!m_presets->savePresetToNewRow(tr("<Unnamed Preset>"), m_workingPreset.get()))
        qCritical() << "Failed to add a preset to the project:" << m_presets->lastError().text();
}

void PresetManager::onWorkingPresetEdited()
{
    if (!m_workingPresetDirty) {
        m_workingPresetDirty = true;
        emit projectSmudged();
    }
    const int row = m_workingAddr.row;
    if (m_presets && row >= 0 && row < m_presets->rowCount()
        && m_presets->checkPresetForRow(m_workingPreset.get(), row))
        emit projectStateChanged();
}

bool PresetManager::beginOpenProject(const QString &fileName)
{
    const DeviceConfigRepo::DeviceTypeId before = currentDeviceTypeId();
    const bool read = m_project->readProject(fileName);
    // The rows are the opened project's now: until endOpenProject loads the first of them, the working preset is still
    // the one left, and nothing of it may be written back into the row of its number.
    if (read) {
        m_leftPresetInOpenedProject = true;
        ++m_projectGeneration;
    }
    m_project->reloadModels();
    const DeviceConfigRepo::DeviceTypeId after = currentDeviceTypeId();
    if (after != before)
        emit deviceTypeChanged(after);
    return read;
}

bool PresetManager::endOpenProject(QString *repairError)
{
    abandonPendingWrite(tr("Another project was opened."));
    if (nPresets() == 0) {
        // A project without presets gets the one a new project starts with.
        loadDefaultPreset();
        generateUnnamedPreset();
        m_project->reloadModels();
    }
    const bool repaired = tryRepairPresets(repairError);
    m_workingPresetDirty = false;
    emit projectLoaded();
    emit projectStateChanged();
    const Zub::PresetAddr first {nullptr, 0};
    if (m_workingAddr != first) {
        m_workingAddr = first;
        emit workingPresetAddrChanged(first);
    }
    reloadWorkingPreset();
    m_leftPresetInOpenedProject = false;
    m_workingPresetDirty = false;
    return repaired;
}

bool PresetManager::clearProject()
{
    return clearProject(QString(), nullptr);
}

bool PresetManager::clearProjectForDeviceType(DeviceConfigRepo::DeviceTypeId id)
{
    if (id != currentDeviceTypeId())
        qDebug() << "Starting a new project of device type id" << id;
    return clearProject(QStringLiteral("device_type_id"),
                        [this, id] { return id == currentDeviceTypeId() || m_project->setDeviceTypeId(id); });
}

bool PresetManager::clearProjectForDeviceConfiguration(const QJsonObject &configuration)
{
    return clearProject(QStringLiteral("device_configuration"),
                        [this, configuration] { return m_project->setDeviceConfiguration(configuration); });
}

bool PresetManager::clearProject(const QString &column, const std::function<bool()> &store)
{
    qDebug() << "Clearing project...";
    const DeviceConfigRepo::DeviceTypeId before = currentDeviceTypeId();
    if (!m_project->clearDb(store)) {
        // Nothing was removed: a default row added now would join the old presets.
        qCritical() << "Failed to clear the project.";
        if (store) {
            // The setting stored with it was rolled back too: its readers and the characteristic go back to it.
            if (ProjectSettings *settings = m_project->projectSettings())
                settings->reread({column});
            m_project->updateAmpCharacteristic();
        }
        return false;
    }
    ++m_projectGeneration;
    abandonPendingWrite(tr("The project was cleared."));
    loadDefaultPreset();
    generateUnnamedPreset();
    m_project->reloadModels();
    m_workingPresetDirty = false;
    const DeviceConfigRepo::DeviceTypeId after = currentDeviceTypeId();
    if (after != before)
        emit deviceTypeChanged(after);
    emit projectLoaded();
    emit projectStateChanged();
    return true;
}

void PresetManager::triggerUpdateApplicationState()
{
    m_project->reloadModels();
    m_workingPresetDirty = false;
    emit projectLoaded();
    emit projectStateChanged();
}

bool PresetManager::deletePreset(int row)
{
    if (row < 0 || row >= nPresets()) {
        qWarning() << "Cannot delete preset of row" << row;
        return false;
    }
    const bool removed = m_presets->removeRows(row, 1);
    if (!removed)
        qWarning() << "Failed to delete preset of row" << row << ":" << m_presets->lastError().text();
    m_presets->select();
    // The row is still stored after a refusal: the working preset's edits belong to the row they were made on.
    if (!removed)
        return false;
    if (row == m_workingAddr.row)
        m_workingAddr.row = -1;
    else if (row < m_workingAddr.row)
        --m_workingAddr.row;
    return true;
}

bool PresetManager::swapPresets(int rowA, int rowB)
{
    if (!m_presets->swapPresets(rowA, rowB))
        return false;
    m_presets->select();
    if (m_workingAddr.row == rowA)
        m_workingAddr.row = rowB;
    else if (m_workingAddr.row == rowB)
        m_workingAddr.row = rowA;
    return true;
}

bool PresetManager::setCurrentDeviceTypeId(DeviceConfigRepo::DeviceTypeId id, QString *error)
{
    if (id == currentDeviceTypeId())
        return true;
    qDebug() << "Switching device type id to" << id;
    if (!changeDeviceSetting(
            QStringLiteral("device_type_id"), [this, id] { return m_project->setDeviceTypeId(id); }, error))
        return false;
    emit deviceTypeChanged(id);
    return true;
}

bool PresetManager::setDeviceConfiguration(const QJsonObject &configuration, QString *error)
{
    return changeDeviceSetting(
        QStringLiteral("device_configuration"),
        [this, configuration] { return m_project->setDeviceConfiguration(configuration); }, error);
}

bool PresetManager::adaptPresetsToAmpCharacteristic(QString *error)
{
    return changeDeviceSetting(QString(), nullptr, error);
}

bool PresetManager::changeDeviceSetting(const QString &column, const std::function<bool()> &store, QString *error)
{
    // The setting and the presets rewritten for it go together or not at all: a project half of whose presets were
    // converted would mix two device types, and one whose type changed without them would hold presets of another.
    QSqlDatabase db = m_project->database();
    const bool transaction = db.transaction();
    QString failure;
    if (!transaction)
        failure = db.lastError().text();
    else if (store && !store())
        failure = tr("The project's settings could not be written.");
    else
        failure = rewritePresetsForCurrentType();
    if (failure.isEmpty() && !db.commit())
        failure = db.lastError().text();
    if (failure.isEmpty()) {
        // The working preset follows the stored ones; it is written back with its own changes.
        switchWorkingPresetToCurrentType();
        return true;
    }
    qCritical() << "Failed to adapt the presets to the device type:" << failure;
    if (transaction)
        db.rollback();
    if (ProjectSettings *settings = m_project->projectSettings())
        settings->reread(column.isEmpty() ? QStringList() : QStringList {column});
    m_project->updateAmpCharacteristic();
    if (m_presets) {
        m_presets->select();
        // Reading the rows anew cleared the views' current row: they go back to the preset being edited.
        emit workingPresetAddrChanged(m_workingAddr);
    }
    if (error)
        *error = failure;
    return false;
}

QString PresetManager::rewritePresetsForCurrentType()
{
    for (int row = 0; m_presets && row < nPresets(); ++row) {
        const std::unique_ptr<DevicePreset> preset = m_presets->preset(row, false);
        if (!preset)
            continue;
        fitPresetToCurrentType(preset.get(), true);
        // Repaired before it is stored: a repair written afterwards would stand outside this rewrite's outcome.
        Zub::repairPreset(preset.get(), preset->errorReports());
        if (!m_presets->savePresetToRow(row, preset.get())) {
            const QString error = m_presets->lastError().text().trimmed();
            return error.isEmpty() ? tr("The preset \"%1\" could not be rewritten.").arg(m_presets->presetName(row))
                                   : error;
        }
    }
    QString repairError;
    tryRepairPresets(&repairError);
    return repairError;
}

bool PresetManager::tryRepairPresets(QString *error, QStringList *adapted)
{
    QString failure;
    const QMultiMap<int, PresetErrorReport> repaired = m_presets->tryRepairListedPresetErrors(&failure);
    if (!failure.isEmpty())
        qCritical() << "Failed to store the repaired presets:" << failure;
    if (error)
        *error = failure;
    // Names by id read in one pass: a row lookup per report walks the rows again for each of them.
    QHash<int, QString> names;
    for (int row = 0; !repaired.isEmpty() && row < m_presets->rowCount(); ++row)
        names.insert(m_presets->presetId(row), m_presets->presetName(row));
    for (auto it = repaired.cbegin(); it != repaired.cend(); ++it) {
        QString addresses;
        for (const TreeItemAddress &address : it.value().addresses)
            addresses += QStringLiteral(": ") + address.toString();
        qDebug().noquote() << "Fixing:" << names.value(it.key()) << addresses
                           << QStringLiteral("(%1)").arg(it.value().kind);
        if (adapted && it.value().kind != PresetErrorReport::IllegalValue && !it.value().addresses.isEmpty())
            adapted->append(QStringLiteral("\"%1\": %2")
                                .arg(names.value(it.key()), DeviceValue::itemName(it.value().addresses.last())));
    }
    return !repaired.isEmpty();
}

void PresetManager::writeWorkingPresetChangesToDbIfNeeded(Callback callback, FailureCallback onFailure)
{
    // A preset made the working preset with FIRs marked for a design (after a copy into it) stores them even
    // unedited: until then its row holds the coefficients designed for its settings before.
    const bool nothingToWrite = !m_presets || m_workingAddr.row < 0 || !(m_workingPresetDirty || hasDesignsToStore())
        || isWorkingPresetPendingRow() || m_leftPresetInOpenedProject;
    if (nothingToWrite) {
        if (callback)
            callback();
        return;
    }
    if (m_quitting && !m_routingSimulation->allFirsComplete()) {
        // Nothing waits for the design once the application quits: the preset is stored as it is, and the deed that
        // asked goes with the session.
        qWarning() << "Quitting: a deed waiting for the write-back of" << workingPresetName() << "is dropped.";
        storeWorkingPresetAtQuit();
        return;
    }
    m_pendingWrites.append({std::move(callback), std::move(onFailure)});
    writeWorkingPresetChangesToDb();
}

bool PresetManager::isWorkingPresetPendingRow() const
{
    return m_presets && m_presets->isNewRowPending() && m_workingAddr.row >= 0
        && m_workingAddr.row == m_presets->rowCount() - 1;
}

void PresetManager::writeWorkingPresetChangesToDb()
{
    if (m_routingSimulation->allFirsComplete()) {
        actuallyWriteWorkingPresetChangesToDb();
        return;
    }
    const QString name = workingPresetName();
    qDebug() << "Scheduling preset" << name << "write to db.";
    m_writePending = true;
    m_pendingPresetName = name;
    emit savingPreset(name);
}

void PresetManager::onFirsCompleted()
{
    if (!m_writePending)
        return;
    actuallyWriteWorkingPresetChangesToDb();
}

void PresetManager::actuallyWriteWorkingPresetChangesToDb()
{
    m_writePending = false;
    const QStringList failedDesigns = updatePresetFirsFromSimulation();
    const QString name = workingPresetName();
    qDebug() << "Writing working preset changes to db...";
    if (!m_presets->savePresetToRow(m_workingAddr.row, m_workingPreset.get())) {
        QString error = m_presets->lastError().text();
        if (error.trimmed().isEmpty())
            error = tr("The preset's row %1 could not be written.").arg(m_workingAddr.row);
        qCritical() << "Writing to database failed:" << error;
        // The edits stay in the working preset, still marked as changed, for a later attempt.
        failPendingWrites(error);
        return;
    }
    m_workingPresetDirty = false;
    // Taken out first: a continuation may ask for the next write-back, which then has a list of its own.
    QList<PendingWrite> done;
    done.swap(m_pendingWrites);
    for (const PendingWrite &write : qAsConst(done)) {
        if (write.onSuccess)
            write.onSuccess();
    }
    emit finishedSavingPreset();
    if (!failedDesigns.isEmpty())
        emit firDesignsFailed(name, failedDesigns.join(QLatin1Char('\n')));
}

void PresetManager::failPendingWrites(const QString &error)
{
    QList<PendingWrite> failed;
    failed.swap(m_pendingWrites);
    for (const PendingWrite &write : qAsConst(failed)) {
        if (write.onFailure)
            write.onFailure(error);
    }
    emit savingPresetFailed(workingPresetName(), error);
    emit finishedSavingPreset();
}

void PresetManager::abandonPendingWrite(const QString &reason)
{
    if (!m_writePending && m_pendingWrites.isEmpty())
        return;
    // Named as it was when the write began to wait: by now the presets table may hold another project.
    const QString name = m_pendingPresetName;
    qWarning() << "Dropping the pending write of the working preset" << name << ":" << reason;
    m_writePending = false;
    QList<PendingWrite> dropped;
    dropped.swap(m_pendingWrites);
    for (const PendingWrite &write : qAsConst(dropped)) {
        if (write.onFailure)
            write.onFailure(reason);
    }
    emit pendingWriteDropped(name, reason);
    emit finishedSavingPreset();
}

QStringList PresetManager::updatePresetFirsFromSimulation()
{
    return storeDesignedFirs(m_workingPreset.get(), false);
}

QStringList PresetManager::storeDesignedFirs(DevicePreset *preset, bool onlyComplete, QStringList *running) const
{
    QStringList failed;
    for (int i = 0; i < preset->nOutputs(); ++i) {
        if (!markedForDesign(preset, i))
            continue;
        const TreeItemAddress firAddress = outputAddress(i).child(Fir);
        const FullCurveId design(Zub::Fir, FullCurveId::Output, i);
        // No input feeds the output, so nothing was designed for it: it stays marked, to be designed once one does.
        if (!m_routingSimulation->hasCurve(design))
            continue;
        if (onlyComplete && !m_routingSimulation->isComplete(design)) {
            if (running)
                *running << m_routingSimulation->nameForOutput(i);
            continue;
        }
        // The filter kept after a failure is not the design of this preset: stamped, it would never be designed
        // again and would reach the device as if it were.
        const QString error = m_routingSimulation->firDesignError(i);
        if (!error.isEmpty()) {
            failed << tr("%1: %2").arg(m_routingSimulation->nameForOutput(i), error);
            continue;
        }
        TreeItem *fir = preset->itemForAddress(firAddress);
        QelAlgo::setItemCoeffsFromFirFilter(m_routingSimulation->getFirFilter(design), fir);
        // Stored as it is: the rules would take a changed FIR value for a reason to design it anew.
        preset->itemForAddress(firAlgorithmAddress(i))->setDataFromVariant(CurrentFirAlgorithm);
    }
    return failed;
}

QList<int> PresetManager::outputsAwaitingFirDesign(const DevicePreset *preset)
{
    QList<int> marked;
    for (int i = 0; i < preset->nOutputs(); ++i) {
        if (markedForDesign(preset, i))
            marked << i;
    }
    // Mostly none is marked: the routing is read only for those that are.
    if (marked.isEmpty())
        return {};
    QList<int> awaiting;
    QSet<int> fed;
    const QHash<int, QList<int>> routing = RoutingSimulation::routingOf(preset);
    for (const QList<int> &outputs : routing)
        fed.unite(QSet<int>(outputs.cbegin(), outputs.cend()));
    for (const int i : qAsConst(marked)) {
        // An output no input feeds gets no design; one whose FIR is off and holds no coefficients has none to lose.
        if (!fed.contains(i))
            continue;
        const bool active = preset->readValue(outputAddress(i).child(CrossoverFir).child(Active)).toBool();
        if (active || !preset->itemForAddress(outputAddress(i).child(Fir))->data().value<FloatVector>().isEmpty())
            awaiting << i;
    }
    return awaiting;
}

QString PresetManager::presetProblemLines(const std::function<QString(int row)> &problemOf) const
{
    // A line per preset would make the box of a large project far taller than the screen, its button out of reach:
    // the first ones stand for the rest.
    constexpr int ShownPresets = 10;
    QStringList lines;
    int more = 0;
    for (int row = 0; m_presets && row < m_presets->rowCount(); ++row) {
        const QString problem = problemOf(row);
        if (problem.isEmpty())
            continue;
        if (lines.size() < ShownPresets)
            lines << tr("\"%1\": %2").arg(m_presets->presetName(row), problem);
        else
            ++more;
    }
    if (lines.isEmpty())
        return QString();
    if (more > 0)
        lines << tr("... and %n more preset(s)", nullptr, more);
    return lines.join(QLatin1Char('\n'));
}

QString PresetManager::firDesignsAwaitingText() const
{
    const QString lines = presetProblemLines([this](int row) {
        const DevicePreset *preset = m_presets->presetRef(row);
        QStringList outputs;
        if (preset) {
            for (const int output : outputsAwaitingFirDesign(preset))
                outputs << Zub::nameForOutput(preset, output);
        }
        return outputs.join(QLatin1String(", "));
    });
    if (lines.isEmpty())
        return QString();
    return tr("The FIR filters of these presets are still to be designed, so they would carry filters that no longer "
              "match their settings:\n%1\nSelect each of these presets once, so that its filters are designed and "
              "stored, then try again.")
        .arg(lines);
}

QString PresetManager::presetsNoAmplifierTakesText() const
{
    const BinaryConverter converter(m_repo);
    const QString lines = presetProblemLines([this, &converter](int row) {
        // Named as its row is listed, as an upload sends it.
        const std::unique_ptr<DevicePreset> preset = m_presets->preset(row, true);
        if (!preset)
            return tr("it cannot be read");
        try {
            converter.convertPresetToBinary(preset.get());
        } catch (const QelException &e) {
            return e.message();
        }
        return QString();
    });
    if (lines.isEmpty())
        return QString();
    return tr("These presets cannot be written to an amplifier, so every upload of the DDD would be refused:\n%1")
        .arg(lines);
}

QString PresetManager::presetsBeyondTheDspText() const
{
    const QString lines = presetProblemLines([this](int row) {
        const DevicePreset *preset = m_presets->presetRef(row);
        return preset ? ResourceChecker(preset).exceededResources() : QString();
    });
    if (lines.isEmpty())
        return QString();
    return tr("These presets need more of the amplifier's DSP than it has, so it could not run them:\n%1").arg(lines);
}

void PresetManager::markDesignsOfMeasurement(int id)
{
    const auto designedFrom = [id](const DevicePreset *preset) {
        QList<int> outputs;
        for (int i = 0; id != 0 && i < preset->nOutputs(); ++i) {
            const TreeItemAddress algorithm = firAlgorithmAddress(i);
            if (preset->hasAddress(algorithm) && preset->readValue(algorithm).toInt() != 0
                && preset->readValue(measurementIdAddress(i)).toInt() == id)
                outputs << i;
        }
        return outputs;
    };
    const auto mark = [](DevicePreset *preset, const QList<int> &outputs) {
        for (const int i : outputs)
            preset->itemForAddress(firAlgorithmAddress(i))->setDataFromVariant(0);
    };
    // The working preset is marked in place, as an edit that its write-back stores; the other rows directly.
    mark(m_workingPreset.get(), designedFrom(m_workingPreset.get()));
    for (int row = 0; m_presets && row < m_presets->rowCount(); ++row) {
        const DevicePreset *stored = row == m_workingAddr.row ? nullptr : m_presets->presetRef(row);
        const QList<int> outputs = stored ? designedFrom(stored) : QList<int>();
        if (outputs.isEmpty())
            continue;
        const std::unique_ptr<DevicePreset> marked(stored->clone());
        mark(marked.get(), outputs);
        if (!m_presets->savePresetToRow(row, marked.get()))
            qWarning().noquote() << "The FIRs of row" << row
                                 << "could not be marked for a new design:" << m_presets->lastError().text();
    }
}

bool PresetManager::hasDesignsToStore() const
{
    // Unedited, the preset is not held back for designs still running: it stays marked. Those that failed stay
    // marked too; writing them back again would only report the failure again.
    if (!m_routingSimulation->allFirsComplete())
        return false;
    const QList<int> awaiting = outputsAwaitingFirDesign(m_workingPreset.get());
    return std::any_of(awaiting.cbegin(), awaiting.cend(),
                       [this](int output) { return m_routingSimulation->firDesignError(output).isEmpty(); });
}

std::unique_ptr<DevicePreset> PresetManager::workingPresetForExport(QString *error) const
{
    // A copy: a design still running stays marked for the write-back, which stores it once it is complete.
    std::unique_ptr<DevicePreset> copy(m_workingPreset->clone());
    QStringList running;
    const QStringList failed = storeDesignedFirs(copy.get(), true, &running);
    if (failed.isEmpty() && running.isEmpty()) {
        // Named as its row is listed, as in an upload: the name inside the stored preset is shown nowhere.
        const QString listed = workingPresetName();
        if (!listed.isEmpty())
            copy->setName(DevicePreset::makeValidName(listed));
        return copy;
    }
    if (!failed.isEmpty()) {
        qWarning().noquote() << "The working preset is not exported: FIR designs failed:"
                             << failed.join(QLatin1String("; "));
        if (error)
            *error = failedDesignsText(failed);
        return nullptr;
    }
    // The file would carry the coefficients of the design before, which do not match the preset's settings.
    qWarning().noquote() << "The working preset is not exported: FIR designs still running:"
                         << running.join(QLatin1String("; "));
    if (error)
        *error = runningDesignsText(running);
    return nullptr;
}

void PresetManager::onAboutToQuit()
{
    qDebug() << "Prepare for quitting application... workingPresetDirty:" << m_workingPresetDirty;
    m_quitting = true;
    // The deeds waiting for the write-back go with the session, unrun: the application may still run an event loop
    // while it ends (for a controller's last writes), and a design ending there would have them save, export, flash
    // or open a project, and show their boxes, while the windows close.
    if (m_writePending || !m_pendingWrites.isEmpty()) {
        qWarning() << "Quitting: the deeds waiting for the write-back of" << m_pendingPresetName << "are dropped.";
        m_writePending = false;
        m_pendingWrites.clear();
        emit finishedSavingPreset();
    }
    storeWorkingPresetAtQuit();
}

void PresetManager::storeWorkingPresetAtQuit()
{
    const int row = m_workingAddr.row;
    if (!m_presets || row < 0 || !m_workingPresetDirty || isWorkingPresetPendingRow())
        return;
    // No waiting for running designs: the coefficients stored before stay.
    if (m_routingSimulation->allFirsComplete())
        updatePresetFirsFromSimulation();
    if (m_presets->savePresetToRow(row, m_workingPreset.get()))
        m_workingPresetDirty = false;
    else
        qCritical() << "Writing to database failed:" << m_presets->lastError().text();
}

QList<int> PresetManager::measurementIdsOf(const DevicePreset *preset)
{
    QList<int> ids;
    for (int output = 0; output < preset->nOutputs(); ++output) {
        const TreeItemAddress address = measurementIdAddress(output);
        const int id = preset->hasAddress(address) ? preset->readValue(address).toInt() : 0;
        if (id != 0)
            ids << id;
    }
    return ids;
}

QSet<int> PresetManager::measurementIdsInXml(const QByteArray &xml)
{
    QSet<int> ids;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != MeasurementId)
            continue;
        bool ok = false;
        const int id = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed().toInt(&ok);
        if (ok && id != 0)
            ids.insert(id);
    }
    return ids;
}

QList<int> PresetManager::unusedMeasurementIds(const MeasurementListModel *measurements,
                                               const QList<const DevicePreset *> &presets)
{
    QSet<int> used;
    for (const DevicePreset *preset : presets) {
        const QList<int> ids = measurementIdsOf(preset);
        used.unite(QSet<int>(ids.cbegin(), ids.cend()));
    }
    QList<int> unused;
    for (int row = 0; row < measurements->rowCount(); ++row) {
        const int id = measurements->data(measurements->index(row, 0)).toInt();
        // Id 0 is the built-in flat response, which no clean-up may remove.
        if (id != 0 && !used.contains(id))
            unused << id;
    }
    return unused;
}

void PresetManager::findUnusedMeasurements(UnusedMeasurementsCallback callback, FailureCallback onFailure)
{
    writeWorkingPresetChangesToDbIfNeeded(
        [this, callback] {
            QList<const DevicePreset *> presets;
            QSet<int> namedByUnreadable;
            for (int row = 0; row < nPresets(); ++row) {
                if (const DevicePreset *preset = m_presets->presetRef(row))
                    presets << preset;
                else
                    namedByUnreadable.unite(measurementIdsInXml(m_presets->xmlPreset(row)));
            }
            // A preset being added is stored only when its row is saved; until then its choices are the working
            // preset's.
            if (isWorkingPresetPendingRow())
                presets << m_workingPreset.get();
            QList<int> unused = unusedMeasurementIds(measurementListModel(), presets);
            unused.erase(std::remove_if(unused.begin(), unused.end(),
                                        [&namedByUnreadable](int id) { return namedByUnreadable.contains(id); }),
                         unused.end());
            if (callback)
                callback(unused);
        },
        std::move(onFailure));
}

bool PresetManager::canConvertTo(DeviceConfigRepo::DeviceTypeId id) const
{
    return isConversionSupported(currentDeviceTypeId(), id);
}

bool PresetManager::isConversionSupported(DeviceConfigRepo::DeviceTypeId a, DeviceConfigRepo::DeviceTypeId b) const
{
    return m_repo->defaultPresetIdByDeviceId(a) == m_repo->defaultPresetIdByDeviceId(b);
}

bool PresetManager::importPresetsFromDb(const DbManager *source, const QSet<int> &presetIds, QString *error,
                                        QString *repairError, QStringList *adapted)
{
    const PresetListSqlModel *sourcePresets = source ? source->presetListModel() : nullptr;
    if (!sourcePresets) {
        qWarning() << "Nothing to import: the source project has no readable presets table.";
        emit finishedImportingPresets();
        return true;
    }
    QSet<int> measurementIds;
    for (int id : presetIds) {
        if (const DevicePreset *preset = sourcePresets->presetRef(sourcePresets->rowById(id))) {
            const QList<int> ids = measurementIdsOf(preset);
            measurementIds.unite(QSet<int>(ids.cbegin(), ids.cend()));
        }
    }
    qDebug() << "Pulling in measurements" << measurementIds;
    // The measurements and presets of one import arrive together or not at all.
    QSqlDatabase db = m_project->database();
    const bool transaction = db.transaction();
    QMap<int, int> translation;
    QString failure;
    if (!transaction)
        failure = db.lastError().text();
    else if (copyMeasurements(source, measurementIds, translation, &failure)
             && copyAndConvertPresets(sourcePresets, presetIds, translation, &failure) && !db.commit())
        failure = db.lastError().text();
    if (!failure.isEmpty()) {
        qCritical() << "Failed to import presets:" << failure;
        if (transaction)
            db.rollback();
    }
    m_project->reloadModels();
    // The repair may store the row being edited too (left unrepaired when its repair could not be stored before).
    const int workingRow = m_workingAddr.row;
    const bool followsRow
        = workingRow >= 0 && workingRow < nPresets() && !isWorkingPresetPendingRow() && !m_leftPresetInOpenedProject;
    const QByteArray workingRowBefore = followsRow ? m_presets->xmlPreset(workingRow) : QByteArray();
    // The import stands on its own: a repair that cannot be stored leaves the imported presets as the source holds
    // them, which the caller tells apart from a failed import.
    QString unrepaired;
    if (tryRepairPresets(&unrepaired, adapted) && followsRow && m_presets->xmlPreset(workingRow) != workingRowBefore) {
        // The preset being edited is the stored one: its write-back would otherwise store it unrepaired again. Its
        // own edits stay, repaired alike.
        if (m_workingPresetDirty) {
            Zub::repairPreset(m_workingPreset.get(), m_workingPreset->errorReports());
        } else {
            reloadWorkingPreset();
            m_workingPresetDirty = false;
        }
    }
    emit finishedImportingPresets();
    if (error)
        *error = failure;
    if (repairError)
        *repairError = unrepaired;
    return failure.isEmpty();
}

bool PresetManager::copyMeasurements(const DbManager *source, const QSet<int> &ids, QMap<int, int> &translation,
                                     QString *error)
{
    DefaultFlatMeasurementListModel *measurements = measurementListModel();
    QList<int> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    for (int id : qAsConst(sorted)) {
        const int copy = measurements->copyMeasurementFromDb(source->database(), id, source->getFileVersion());
        if (copy < 0) {
            qCritical() << "Measurement id" << id << "could not be imported.";
            QSqlQuery listed(source->database());
            listed.prepare(QStringLiteral("SELECT 1 FROM measurements WHERE id=?"));
            listed.addBindValue(id);
            // One the source has but this project could not store, or one a damaged source cannot tell about: the
            // presets would lose it.
            if (listed.exec() && listed.next()) {
                *error = tr("The measurement %1 of the source project could not be stored.").arg(id);
                return false;
            }
            if (listed.lastError().isValid()) {
                *error = tr("The measurement %1 of the source project could not be read: %2")
                             .arg(id)
                             .arg(listed.lastError().text());
                return false;
            }
            continue;
        }
        translation.insert(id, copy);
    }
    return true;
}

bool PresetManager::copyAndConvertPresets(const PresetListSqlModel *source, const QSet<int> &presetIds,
                                          const QMap<int, int> &measurementIds, QString *error)
{
    // Rows of the source in its own order.
    QList<int> rows;
    for (int id : presetIds) {
        const int row = source->rowById(id);
        if (row >= 0)
            rows << row;
        else
            qWarning() << "Preset id" << id << "is not in the source project.";
    }
    std::sort(rows.begin(), rows.end());
    m_presets->setAppending(true);
    const auto appended = qScopeGuard([this] { m_presets->setAppending(false); });
    for (int row : qAsConst(rows)) {
        const std::unique_ptr<DevicePreset> copy = source->preset(row, false);
        if (!copy) {
            qWarning() << "Preset" << source->presetName(row) << "of the source project cannot be read.";
            continue;
        }
        for (int output = 0; output < copy->nOutputs(); ++output) {
            const TreeItemAddress address = measurementIdAddress(output);
            TreeItem *id = copy->hasAddress(address) ? copy->itemForAddress(address) : nullptr;
            if (id && id->data().toInt() != 0)
                id->setDataFromVariant(measurementIds.value(id->data().toInt(), 0));
        }
        fitPresetToCurrentType(copy.get(), false);
        m_presets->addNewRow();
        if (!m_presets->savePresetToNewRow(source->presetName(row), copy.get())) {
            qWarning() << "Failed to import preset" << source->presetName(row);
            if (error) {
                const QString reason = m_presets->lastError().text().trimmed();
                *error = tr("The preset \"%1\" could not be stored%2")
                             .arg(source->presetName(row),
                                  reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason);
            }
            return false;
        }
    }
    return true;
}

bool PresetManager::exportBinaryWorkingPreset(const QString &fileName, QString *error)
{
    const std::unique_ptr<DevicePreset> exported = workingPresetForExport(error);
    if (!exported)
        return false;
    // The image is the one the amplifier runs: it could not run this one.
    const QString exceeded = ResourceChecker(exported.get()).exceededResources();
    if (!exceeded.isEmpty()) {
        qWarning().noquote() << "Binary export of the working preset refused: beyond the DSP:" << exceeded;
        if (error)
            *error = tr("The preset needs more of the amplifier's DSP than it has, so it could not run it: %1")
                         .arg(exceeded);
        return false;
    }
    const BinaryFileImportExport exporter(m_repo);
    try {
        // Both files are written even when the first fails.
        const bool image = exporter.exportToFile(exported.get(), fileName);
        const QString cFile = fileName + QStringLiteral(".c");
        const bool source = exporter.exportToCFile(exported.get(), cFile, true);
        if (image && source)
            return true;
        if (error)
            *error = tr("Could not write %1.").arg(image ? cFile : fileName);
    } catch (const QelException &e) {
        qWarning().noquote() << "Binary export of the working preset failed:" << e.message();
        if (error)
            *error = e.message();
    }
    return false;
}

bool PresetManager::exportXmlWorkingPreset(const QString &fileName, QString *error)
{
    const std::unique_ptr<DevicePreset> exported = workingPresetForExport(error);
    if (!exported)
        return false;
    try {
        exported->saveFile(fileName);
        return true;
    } catch (const QelException &e) {
        qWarning().noquote() << "XML export of the working preset failed:" << e.message();
        if (error)
            *error = e.message();
    }
    return false;
}

void PresetManager::saveProject(const QString &fileName, Callback onSuccess, Callback onFailure)
{
    qDebug() << "Saving project as" << fileName << "...";
    writeWorkingPresetChangesToDbIfNeeded(
        [this, fileName, onSuccess, onFailure] { m_project->writeProject(fileName) ? onSuccess() : onFailure(); },
        [onFailure](const QString &) { onFailure(); });
}

void PresetManager::exportDdd(const QString &fileName, Callback onSuccess, Callback onFailure)
{
    qDebug() << "Exporting project to" << fileName << "...";
    writeWorkingPresetChangesToDbIfNeeded(
        [this, fileName, onSuccess, onFailure] {
            // A DDD goes on to devices as it is. Without presets an upload would only erase the amplifier's own.
            m_lastExportError = nPresets() == 0 ? tr("The project holds no presets.") : firDesignsAwaitingText();
            // Projects of earlier versions took any character; the amplifier keeps its model name in Latin-1, and an
            // upload refuses another.
            const ProjectSettings *settings = m_project->projectSettings();
            if (m_lastExportError.isEmpty() && settings && settings->vendorId() != DddVendorNotSet
                && !DeviceData::isLatin1Name(settings->modelName())) {
                m_lastExportError = tr("The model name \"%1\" has characters outside Latin-1, which the device cannot "
                                       "store.")
                                        .arg(settings->modelName());
            }
            if (m_lastExportError.isEmpty())
                m_lastExportError = presetsNoAmplifierTakesText();
            if (m_lastExportError.isEmpty())
                m_lastExportError = presetsBeyondTheDspText();
            if (!m_lastExportError.isEmpty())
                onFailure();
            else
                m_project->exportProject(fileName) ? onSuccess() : onFailure();
        },
        [this, onFailure](const QString &error) {
            m_lastExportError = error;
            onFailure();
        });
}

void PresetManager::exportBinaryProject(const QString &fileName, Callback onSuccess, Callback onFailure)
{
    writeWorkingPresetChangesToDbIfNeeded(
        [this, fileName, onSuccess, onFailure] { buildFlashImage(fileName, onSuccess, onFailure); },
        [this, onFailure](const QString &error) {
            m_lastExportError = error;
            onFailure();
        });
}

void PresetManager::buildFlashImage(const QString &fileName, const Callback &onSuccess, const Callback &onFailure)
{
    m_lastExportError = firDesignsAwaitingText();
    if (m_lastExportError.isEmpty())
        m_lastExportError = presetsBeyondTheDspText();
    if (!m_lastExportError.isEmpty()) {
        onFailure();
        return;
    }
    // Each named as its row is listed.
    std::vector<std::unique_ptr<DevicePreset>> named;
    QList<const DevicePreset *> presets;
    for (int row = 0; row < m_presets->rowCount(); ++row) {
        named.push_back(m_presets->preset(row, true));
        presets << named.back().get();
    }
    FlashImageBuilder builder(m_repo);
    builder.setToolLocator(m_flashToolLocator);
    builder.setTimeout(m_flashImageTimeout_ms);
    if (builder.build(presets, currentDeviceTypeId(), m_flashSizeMbit, fileName)) {
        m_lastExportError.clear();
        onSuccess();
    } else {
        m_lastExportError = builder.errorString();
        onFailure();
    }
}

bool PresetManager::isFlashing() const
{
    return m_flashRunning || (m_flashProgrammer && m_flashProgrammer->isRunning());
}

void PresetManager::flashProject()
{
    if (isFlashing()) {
        qWarning() << "A flash run is already going on";
        return;
    }
    m_flashRunning = true;
    const quint64 run = ++m_flashRun;
    // One that could not be made (a full or missing temporary folder) is tried again: kept, it failed every later run.
    if (!m_temporaryFolder || !m_temporaryFolder->isValid())
        m_temporaryFolder = std::make_unique<QTemporaryDir>();
    if (!m_flashProgrammer) {
        m_flashProgrammer = new FlashProgrammer(this);
        connect(m_flashProgrammer, &FlashProgrammer::outputAvailable, this, &PresetManager::logOutputAvailable);
        connect(m_flashProgrammer, &FlashProgrammer::finished, this, [this](int code) {
            if (m_flashRunning)
                endFlashRun(code);
        });
    }
    const QString imagePath = m_temporaryFolder->filePath(QStringLiteral("project.flash"));
    const auto failed = [this] {
        if (!m_lastExportError.isEmpty())
            emit logOutputAvailable(m_lastExportError + QLatin1Char('\n'));
        emit logOutputAvailable(tr("Generating binary failed. aborting"));
        endFlashRun(FlashProgrammer::Failed);
    };
    if (!m_temporaryFolder->isValid()) {
        // Without it the image would have no path to be built at.
        m_lastExportError
            = tr("Cannot create a temporary folder for the image: %1").arg(m_temporaryFolder->errorString());
        failed();
        return;
    }
    // A run cancelled while the write-back waited for the FIR design has ended: its image is not built.
    const auto current = [this, run] { return m_flashRunning && m_flashRun == run; };
    writeWorkingPresetChangesToDbIfNeeded(
        [this, imagePath, failed, current] {
            if (!current())
                return;
            buildFlashImage(
                imagePath,
                [this, imagePath] {
                    m_flashProgrammer->setToolLocator(m_flashToolLocator);
                    m_flashProgrammer->start(imagePath);
                },
                failed);
        },
        [this, failed, current](const QString &error) {
            if (!current())
                return;
            m_lastExportError = error;
            failed();
        });
}

void PresetManager::abortFlashProject()
{
    if (m_flashProgrammer && m_flashProgrammer->isRunning()) {
        m_flashProgrammer->abort();
    } else if (m_flashRunning) {
        // Still waiting for the write-back: the module is not touched, and the dialog need not wait for the design.
        emit logOutputAvailable(tr("Flashing cancelled before the programmer started.\n"));
        endFlashRun(FlashProgrammer::Aborted);
    }
}

void PresetManager::endFlashRun(int code)
{
    m_flashRunning = false;
    emit flashProjectFinished(code);
}
