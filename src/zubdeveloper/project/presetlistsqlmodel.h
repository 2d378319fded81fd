#pragma once

#include "preset/preseterrorreport.h"

#include <QMap>
#include <QMultiMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlTableModel>

#include <memory>
#include <vector>

class DeviceConfigRepo;
class DevicePreset;
class PresetContext;

// The presets table of a developer project (id, name, xml, pos). Beside the rows it keeps each row's preset parsed
// from its (encrypted) XML and the result of checking it, shown as the alert colour and a warning icon. The preset
// commands write through it; every accepted record goes to the database at once.
class PresetListSqlModel : public QSqlTableModel
{
    Q_OBJECT
public:
    PresetListSqlModel(const QString &tableName, const DeviceConfigRepo *deviceConfigRepo, PresetContext *presetContext,
                       QObject *parent, const QSqlDatabase &db);
    ~PresetListSqlModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool select() override;
    // A view reverts when its editor is left with Escape: a row being added is then dropped as cancelNewRow drops it.
    void revert() override;

    void checkForPosColumn();
    // After a migration added the pos column.
    void checkFeatures();

    // 0 fine, 1 over the device's DSP resources, 2 unreadable.
    int presetState(int row) const;
    bool hasSoftRangeViolation(int row) const;
    bool allPresetsReadable() const;
    bool allPresetsOkay() const;

    int presetId(int row) const;
    QString presetName(int row) const;
    int rowById(int id) const;

    // The row's cached preset, still owned by the model; null for an unreadable row or a row outside the model.
    DevicePreset *presetRef(int row) const;
    // A copy the caller owns, named after the name column when withName; null where presetRef is.
    std::unique_ptr<DevicePreset> preset(int row, bool withName) const;
    std::unique_ptr<DevicePreset> presetById(int id, bool withName) const;
    // The row's plain preset XML.
    QByteArray xmlPreset(int row) const;
    // The plain preset XML of an "xml" column's value, which may be stored encrypted.
    static QByteArray plainXml(const QByteArray &stored);
    std::unique_ptr<DevicePreset> parsePreset(int row) const;

    // Updates the row's check records (null = unreadable); true when readability or resource state changed.
    bool checkPresetForRow(const DevicePreset *preset, int row);
    bool savePresetToRow(int row, const DevicePreset *preset);

    void addNewRow();
    // Drops the row addNewRow appended.
    void cancelNewRow();
    bool savePresetToNewRow(const QString &name, const DevicePreset *preset);
    // While appending, new rows take their positions one after the other from the first one's, without asking the
    // table each time (which reads every row to its end, through the stored presets).
    void setAppending(bool appending);
    bool setRecordForNewRow(const QSqlRecord &record);
    bool isNewRowPending() const { return newRowPending; }

    bool renamePresetInRow(int row, const QString &name);
    // Exchanges the stored order of two rows in one transaction; false, with nothing changed, on any failure.
    bool swapPresets(int rowA, int rowB);
    // Repairs the cached presets with listed reports; the repaired reports by preset id. When a repaired row cannot be
    // stored, no repair is kept (the presets are read anew as stored) and the result is empty, with the reason.
    QMultiMap<int, PresetErrorReport> tryRepairListedPresetErrors(QString *error = nullptr);

    // The stored form of a preset: its XML encrypted with the common file key.
    static QByteArray encryptedXml(const DevicePreset *preset);

    bool newRowPending = false;
    bool hasPosColumn = false;

signals:
    // After every row written to, added to or removed from the table.
    void presetsWritten();

protected:
    QString orderByClause() const override;
    bool updateRowInTable(int row, const QSqlRecord &values) override;
    bool insertRowIntoTable(const QSqlRecord &values) override;
    bool deleteRowFromTable(int row) override;
    QString selectStatement() const override;

private:
    // The rows in display order, all fetched.
    bool selectRows();
    bool rowsInPosOrder() const;
    // Every row has a position of its own, none missing.
    bool positionsDistinct() const;
    std::unique_ptr<DevicePreset> copyWithContext(const DevicePreset *preset) const;
    bool writeXmlToRow(int row, const DevicePreset *preset);
    bool writeNewRow(const QSqlRecord &record);
    void clearCache();
    // The "xml" column's value as stored, not decrypted.
    QByteArray storedXml(int row) const;

    const DeviceConfigRepo *m_deviceConfigRepo;
    PresetContext *m_presetContext;
    std::vector<std::unique_ptr<DevicePreset>> m_cachedPresets;
    // Per cached preset: whether it is still the one parsed from its row's stored XML, unchanged since. A select keeps
    // such a preset while the row's stored XML is the same, instead of decrypting and parsing it again.
    std::vector<bool> m_readAsStored;
    QMap<int, QList<PresetErrorReport>> m_errorReportsById;
    QSet<int> m_notOkayIds;
    QSet<int> m_unreadableIds;
    // Set while the rows are selected sorted whole, as the plain table select does.
    bool m_sortWholeRows = false;
    bool m_cancellingNewRow = false;
    // While appending: the position for the next new row, -1 when it must be read from the table.
    bool m_appending = false;
    int m_nextPos = -1;
};
