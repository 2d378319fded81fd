#include "presetlistsqlmodel.h"

#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "preset/aescrypt.h"
#include "preset/devicepreset.h"
#include "preset/presetxmlreader.h"
#include "preset/presetxmlwriter.h"
#include "presetlogic/resourcechecker.h"
#include "presetlogic/zubpresetdescription.h"
#include "presetlogic/zubpresetrepair.h"

#include <QBuffer>
#include <QDebug>
#include <QHash>
#include <QIcon>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
constexpr int IdColumn = 0;
constexpr int NameColumn = 1;
constexpr int PosColumn = 3;
const QByteArray PlainXmlStart = QByteArrayLiteral("<?xml version=\"1.0\"");
} // namespace

PresetListSqlModel::PresetListSqlModel(const QString &tableName, const DeviceConfigRepo *deviceConfigRepo,
                                       PresetContext *presetContext, QObject *parent, const QSqlDatabase &db)
    : QSqlTableModel(parent, db)
    , m_deviceConfigRepo(deviceConfigRepo)
    , m_presetContext(presetContext)
{
    setEditStrategy(OnFieldChange);
    setTable(tableName);
    checkForPosColumn();
}

PresetListSqlModel::~PresetListSqlModel()
{
    clearCache();
}

void PresetListSqlModel::clearCache()
{
    while (!m_cachedPresets.empty())
        m_cachedPresets.pop_back();
    m_readAsStored.clear();
}

void PresetListSqlModel::checkForPosColumn()
{
    QSqlQuery query(database());
    query.exec(QStringLiteral("PRAGMA table_info(%1);").arg(tableName()));
    const int nameField = query.record().indexOf(QStringLiteral("name"));
    while (nameField >= 0 && query.next()) {
        if (query.value(nameField).toString() == QLatin1String("pos"))
            hasPosColumn = true;
    }
}

void PresetListSqlModel::checkFeatures()
{
    setTable(tableName());
    checkForPosColumn();
}

QString PresetListSqlModel::orderByClause() const
{
    // Shared positions, as files may hold them, in the order of their ids: the order the DDD signature covers.
    return hasPosColumn ? QStringLiteral("ORDER BY pos, id") : QStringLiteral("ORDER BY id");
}

bool PresetListSqlModel::updateRowInTable(int row, const QSqlRecord &values)
{
    m_nextPos = -1;
    const bool written = QSqlTableModel::updateRowInTable(row, values);
    if (written)
        emit presetsWritten();
    return written;
}

bool PresetListSqlModel::insertRowIntoTable(const QSqlRecord &values)
{
    const bool written = QSqlTableModel::insertRowIntoTable(values);
    if (written)
        emit presetsWritten();
    return written;
}

bool PresetListSqlModel::deleteRowFromTable(int row)
{
    m_nextPos = -1;
    const bool written = QSqlTableModel::deleteRowFromTable(row);
    if (written)
        emit presetsWritten();
    return written;
}

bool PresetListSqlModel::select()
{
    beginResetModel();
    m_notOkayIds.clear();
    m_nextPos = -1;
    // The presets of the last select go one by one, each as soon as its row has been read anew: freeing them all
    // at once first leaves the allocator a heap of small blocks to sort out on its next large request.
    std::vector<std::unique_ptr<DevicePreset>> previous;
    previous.swap(m_cachedPresets);
    // Moving, adding or removing one preset selects the whole table again: the presets of rows whose stored XML is
    // still what they were parsed from are kept, by id, rather than decrypted and parsed again, which in a project of
    // hundreds of presets held the window at every step. Their checks run anew, as their context may have changed.
    struct Kept
    {
        QByteArray stored;
        size_t slot;
    };
    QHash<int, Kept> kept;
    std::vector<bool> keptSlot(previous.size(), false);
    for (size_t slot = 0; slot < previous.size() && slot < m_readAsStored.size() && int(slot) < rowCount(); ++slot) {
        if (previous[slot] && m_readAsStored[slot]) {
            kept.insert(presetId(int(slot)), {storedXml(int(slot)), slot});
            keptSlot[slot] = true;
        }
    }
    m_readAsStored.clear();
    if (!selectRows()) {
        endResetModel();
        return false;
    }
    for (int row = 0; row < rowCount(); ++row) {
        std::unique_ptr<DevicePreset> parsed;
        const auto same = kept.constFind(presetId(row));
        if (same != kept.constEnd() && previous[same->slot] && same->stored == storedXml(row))
            parsed = std::move(previous[same->slot]);
        else
            parsed = parsePreset(row);
        checkPresetForRow(parsed.get(), row);
        if (!parsed)
            qCritical() << "Failed to parse preset at row" << row;
        m_cachedPresets.push_back(std::move(parsed));
        m_readAsStored.push_back(true);
        // A kept preset may still be taken by a later row; what is left of them goes at the end.
        if (size_t(row) < previous.size() && !keptSlot[size_t(row)])
            previous[size_t(row)].reset();
    }
    endResetModel();
    return true;
}

QByteArray PresetListSqlModel::storedXml(int row) const
{
    return QSqlTableModel::data(index(row, fieldIndex(QStringLiteral("xml")))).toByteArray();
}

bool PresetListSqlModel::selectRows()
{
    bool selected = QSqlTableModel::select();
    while (selected && canFetchMore())
        fetchMore();
    if (selected && !m_sortWholeRows && !rowsInPosOrder()) {
        // The rows did not arrive in the order of their keys: sort them whole after all.
        qWarning() << "Presets not delivered in the order of their positions; sorting the rows whole";
        m_sortWholeRows = true;
        selected = QSqlTableModel::select();
        while (selected && canFetchMore())
            fetchMore();
        m_sortWholeRows = false;
    }
    return selected;
}

bool PresetListSqlModel::rowsInPosOrder() const
{
    if (!hasPosColumn)
        return true;
    // As SQLite orders them: NULL before every number. Positions of another kind send the rows to the whole sort.
    const auto before = [](const QVariant &a, const QVariant &b) {
        return !b.isNull() && (a.isNull() || a.toDouble() < b.toDouble());
    };
    for (int row = 1; row < rowCount(); ++row) {
        if (before(QSqlTableModel::data(index(row, PosColumn)), QSqlTableModel::data(index(row - 1, PosColumn))))
            return false;
    }
    return true;
}

bool PresetListSqlModel::positionsDistinct() const
{
    // The rows stand in the order of their positions: each must be a number above the one before.
    for (int row = 0; row < rowCount(); ++row) {
        const QVariant pos = QSqlTableModel::data(index(row, PosColumn));
        if (pos.isNull() || (row > 0 && pos.toDouble() <= QSqlTableModel::data(index(row - 1, PosColumn)).toDouble()))
            return false;
    }
    return true;
}

QString PresetListSqlModel::selectStatement() const
{
    // Sorted whole, the rows would be copied through SQLite's sorter with their preset XML, megabytes for a few
    // hundred presets. Only the keys are sorted; the rows are then looked up in that order (the join keeps the order
    // of its first table, which rowsInPosOrder confirms).
    if (!hasPosColumn || m_sortWholeRows || tableName().isEmpty())
        return QSqlTableModel::selectStatement();
    const QString table = database().driver()->escapeIdentifier(tableName(), QSqlDriver::TableName);
    const QString where = filter().isEmpty() ? QString() : QStringLiteral(" WHERE ") + filter();
    return QStringLiteral(
               "SELECT t.* FROM (SELECT id AS k FROM %1%2 %3 LIMIT -1) AS o CROSS JOIN %1 AS t ON t.id = o.k")
        .arg(table, where, orderByClause());
}

QVariant PresetListSqlModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DecorationRole && hasSoftRangeViolation(index.row()))
        return QelGui::icon(QStringLiteral("://resources/warning_16x14.png"));
    if (role == Qt::ForegroundRole && presetState(index.row()) != 0)
        return Palette::AlertFontColor;
    return QSqlTableModel::data(index, role);
}

int PresetListSqlModel::presetState(int row) const
{
    const int id = presetId(row);
    if (m_unreadableIds.contains(id))
        return 2;
    return m_notOkayIds.contains(id) ? 1 : 0;
}

bool PresetListSqlModel::hasSoftRangeViolation(int row) const
{
    const auto it = m_errorReportsById.constFind(presetId(row));
    if (it == m_errorReportsById.constEnd())
        return false;
    for (const PresetErrorReport &report : it.value()) {
        if (report.kind == ZubPresetDescription::SoftRangeViolation)
            return true;
    }
    return false;
}

bool PresetListSqlModel::allPresetsReadable() const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (m_unreadableIds.contains(presetId(row)))
            return false;
    }
    return true;
}

bool PresetListSqlModel::allPresetsOkay() const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (presetState(row) != 0)
            return false;
    }
    return true;
}

int PresetListSqlModel::presetId(int row) const
{
    return QSqlTableModel::data(index(row, IdColumn)).toInt();
}

QString PresetListSqlModel::presetName(int row) const
{
    return QSqlTableModel::data(index(row, NameColumn)).toString();
}

int PresetListSqlModel::rowById(int id) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (presetId(row) == id)
            return row;
    }
    return -1;
}

DevicePreset *PresetListSqlModel::presetRef(int row) const
{
    if (row < 0 || size_t(row) >= m_cachedPresets.size())
        return nullptr;
    return m_cachedPresets[size_t(row)].get();
}

std::unique_ptr<DevicePreset> PresetListSqlModel::copyWithContext(const DevicePreset *preset) const
{
    std::unique_ptr<DevicePreset> copy(preset->clone());
    copy->setContext(m_presetContext);
    return copy;
}

std::unique_ptr<DevicePreset> PresetListSqlModel::preset(int row, bool withName) const
{
    const DevicePreset *cached = presetRef(row);
    if (!cached)
        return nullptr;
    std::unique_ptr<DevicePreset> copy(cached->clone());
    if (withName)
        copy->setName(DevicePreset::makeValidName(presetName(row)));
    return copy;
}

std::unique_ptr<DevicePreset> PresetListSqlModel::presetById(int id, bool withName) const
{
    return preset(rowById(id), withName);
}

QByteArray PresetListSqlModel::xmlPreset(int row) const
{
    // The one field, not the whole record: a record copies every field of the row.
    return plainXml(storedXml(row));
}

QByteArray PresetListSqlModel::plainXml(const QByteArray &stored)
{
    if (stored.startsWith(PlainXmlStart))
        return stored;
    return AesCrypt::decrypt(stored, AesCrypt::commonFileKey());
}

std::unique_ptr<DevicePreset> PresetListSqlModel::parsePreset(int row) const
{
    QByteArray xml = xmlPreset(row);
    if (xml.isEmpty())
        return nullptr;
    QBuffer buffer(&xml);
    int unreadValues = 0;
    std::unique_ptr<DevicePreset> parsed(
        PresetXmlReader::buildPreset(&buffer, m_deviceConfigRepo, nullptr, &unreadValues));
    // A value that does not read keeps its item's default: the preset would go to devices and DDD files with it, and
    // its next save would write the default over the stored value. Such a row is unreadable and stays as stored.
    if (parsed && unreadValues > 0) {
        qWarning().noquote() << "The preset" << presetName(row) << "holds" << unreadValues
                             << "values that cannot be read";
        return nullptr;
    }
    if (parsed)
        parsed->setContext(m_presetContext);
    return parsed;
}

bool PresetListSqlModel::checkPresetForRow(const DevicePreset *preset, int row)
{
    const int id = presetId(row);
    bool readableChanged = false;
    bool resourceChanged = false;
    bool displayChanged = false;
    if (!preset) {
        readableChanged = !m_unreadableIds.contains(id);
        m_unreadableIds.insert(id);
        // Reports of a preset that can no longer be read would send a repair to an empty slot.
        displayChanged = m_errorReportsById.remove(id) > 0;
    } else {
        readableChanged = m_unreadableIds.remove(id);
        if (ResourceChecker(preset).isOkay()) {
            resourceChanged = m_notOkayIds.remove(id);
        } else {
            resourceChanged = !m_notOkayIds.contains(id);
            m_notOkayIds.insert(id);
        }
        const QList<PresetErrorReport> reports = preset->errorReports();
        const int removed = m_errorReportsById.remove(id);
        m_errorReportsById.insert(id, reports);
        displayChanged = !reports.isEmpty() || removed > 0;
    }
    if (readableChanged || resourceChanged || displayChanged) {
        const QModelIndex cell = index(row, NameColumn);
        emit dataChanged(cell, cell);
    }
    return readableChanged || resourceChanged;
}

QByteArray PresetListSqlModel::encryptedXml(const DevicePreset *preset)
{
    return AesCrypt::encrypt(PresetXmlWriter::presetToXml(preset), AesCrypt::commonFileKey());
}

bool PresetListSqlModel::writeXmlToRow(int row, const DevicePreset *preset)
{
    QSqlRecord rec = record(row);
    for (int i = 0; i < rec.count(); ++i)
        rec.setGenerated(i, false);
    rec.setValue(QStringLiteral("xml"), encryptedXml(preset));
    rec.setGenerated(QStringLiteral("xml"), true);
    if (!setRecord(row, rec)) {
        const QSqlError error = lastError();
        qWarning() << "Failed to store preset in row" << row << ":" << error.text();
        // A refused change left pending would be submitted again, and refused again, with every later write.
        revertRow(row);
        setLastError(error);
        return false;
    }
    return true;
}

bool PresetListSqlModel::savePresetToRow(int row, const DevicePreset *preset)
{
    if (!preset || row < 0 || size_t(row) >= m_cachedPresets.size())
        return false;
    // The cached preset and its check stand for the stored row: a refused write leaves both as they were.
    if (!writeXmlToRow(row, preset))
        return false;
    m_cachedPresets[size_t(row)] = copyWithContext(preset);
    if (size_t(row) < m_readAsStored.size())
        m_readAsStored[size_t(row)] = false;
    checkPresetForRow(preset, row);
    return true;
}

void PresetListSqlModel::addNewRow()
{
    insertRows(rowCount(), 1);
    newRowPending = true;
}

void PresetListSqlModel::cancelNewRow()
{
    // Removing the row moves the views' current row, and their handlers cancel again: the row must go only once.
    if (m_cancellingNewRow)
        return;
    m_cancellingNewRow = true;
    // A pending insert would make every later write to another row fail.
    if (newRowPending && rowCount() > 0)
        revertRow(rowCount() - 1);
    newRowPending = false;
    m_cancellingNewRow = false;
}

void PresetListSqlModel::revert()
{
    if (newRowPending)
        cancelNewRow();
    QSqlTableModel::revert();
}

bool PresetListSqlModel::savePresetToNewRow(const QString &name, const DevicePreset *preset)
{
    if (!preset)
        return false;
    m_cachedPresets.push_back(copyWithContext(preset));
    QSqlQuery query(database());
    int pos = m_nextPos;
    if (pos < 0) {
        pos = 0;
        if (query.exec(QStringLiteral("SELECT MAX(pos)+1 FROM %1;").arg(tableName())) && query.next())
            pos = query.value(0).toInt();
        else
            qCritical() << "Failed to determine position for inserted preset.";
    }
    QSqlRecord rec = database().record(tableName());
    rec.setValue(QStringLiteral("name"), name);
    rec.setValue(QStringLiteral("xml"), encryptedXml(preset));
    rec.setValue(QStringLiteral("pos"), pos);
    rec.setGenerated(QStringLiteral("id"), false);
    if (writeNewRow(rec)) {
        m_nextPos = m_appending ? pos + 1 : -1;
        return true;
    }
    m_cachedPresets.pop_back();
    return false;
}

void PresetListSqlModel::setAppending(bool appending)
{
    m_appending = appending;
    m_nextPos = -1;
}

bool PresetListSqlModel::setRecordForNewRow(const QSqlRecord &rec)
{
    m_nextPos = -1;
    return writeNewRow(rec);
}

bool PresetListSqlModel::writeNewRow(const QSqlRecord &rec)
{
    newRowPending = false;
    const int row = rowCount() - 1;
    if (setRecord(row, rec) && submitAll())
        return true;
    qWarning() << "Failed to store new preset:" << lastError().text();
    // A pending insert left behind would make every later write to another row fail.
    revertRow(row);
    return false;
}

bool PresetListSqlModel::renamePresetInRow(int row, const QString &name)
{
    QSqlRecord rec = record(row);
    for (int i = 0; i < rec.count(); ++i)
        rec.setGenerated(i, false);
    rec.setValue(QStringLiteral("name"), name);
    rec.setGenerated(QStringLiteral("name"), true);
    if (row < 0 || row >= rowCount())
        return false;
    if (setRecord(row, rec))
        return true;
    // The list would show the refused name, and every later write would submit it again and fail with it; the list's
    // editor may have handed the name over already, so both go back to the stored row.
    const QSqlError error = lastError();
    revertRow(row);
    setLastError(error);
    return false;
}

bool PresetListSqlModel::swapPresets(int rowA, int rowB)
{
    m_nextPos = -1;
    QSqlDatabase db = database();
    if (rowA < 0 || rowB < 0 || rowA >= rowCount() || rowB >= rowCount() || !db.transaction()) {
        qWarning() << "Cannot swap presets of rows" << rowA << rowB;
        return false;
    }
    QVariant posA = QSqlTableModel::data(index(rowA, PosColumn));
    QVariant posB = QSqlTableModel::data(index(rowB, PosColumn));
    QList<QPair<QVariant, int>> updates;
    if (!positionsDistinct()) {
        // Shared or missing positions, as files may hold them, would exchange nothing or move other rows along, and
        // the working preset would then name another preset's row: the rows first take their shown order.
        for (int row = 0; row < rowCount(); ++row)
            updates.append({row, presetId(row)});
        posA = rowA;
        posB = rowB;
    }
    updates.append({posB, presetId(rowA)});
    updates.append({posA, presetId(rowB)});
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE %1 SET pos=? WHERE ID=?;").arg(tableName()));
    for (const auto &update : updates) {
        query.addBindValue(update.first);
        query.addBindValue(update.second);
        if (!query.exec() || query.numRowsAffected() != 1) {
            qWarning() << "Failed to swap presets:" << query.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        qWarning() << "Failed to swap presets:" << db.lastError().text();
        db.rollback();
        return false;
    }
    emit presetsWritten();
    return true;
}

QMultiMap<int, PresetErrorReport> PresetListSqlModel::tryRepairListedPresetErrors(QString *error)
{
    QMultiMap<int, PresetErrorReport> repairedById;
    // The rows in one transaction: on its own, each row's write waits for the disk, seconds for a large project.
    QSqlDatabase db = database();
    const bool transaction = db.transaction();
    QString failure;
    for (int row = 0; row < rowCount() && failure.isEmpty(); ++row) {
        DevicePreset *cached = presetRef(row);
        const int id = presetId(row);
        const QList<PresetErrorReport> reports = m_errorReportsById.value(id);
        if (!cached || reports.isEmpty())
            continue;
        const QList<PresetErrorReport> repaired = Zub::repairPreset(cached, reports);
        for (const PresetErrorReport &report : repaired)
            repairedById.insert(id, report);
        if (!repaired.isEmpty()) {
            if (size_t(row) < m_readAsStored.size())
                m_readAsStored[size_t(row)] = false;
            if (!writeXmlToRow(row, cached)) {
                const QString text = lastError().text().trimmed();
                failure = text.isEmpty() ? tr("The repaired preset \"%1\" could not be stored.").arg(presetName(row))
                                         : text;
                break;
            }
            checkPresetForRow(cached, row);
        }
    }
    if (failure.isEmpty() && transaction && !db.commit())
        failure = db.lastError().text();
    if (failure.isEmpty())
        return repairedById;
    qWarning() << "Failed to store repaired presets:" << failure;
    // Repaired in place, the cached presets would show what was never stored: all of them go back to the rows as
    // stored, and nothing counts as repaired. Inside a caller's transaction the caller rolls back.
    if (transaction)
        db.rollback();
    select();
    if (error)
        *error = failure;
    return {};
}
