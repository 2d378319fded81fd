#pragma once

#include "modelgui/abstractpresetlibrary.h"

#include <QDir>
#include <QList>
#include <QStringList>

class DeviceConfigRepo;
class DeviceNameRepo;
class QelException;

// Presets kept as preset XML files in the folder "presets" of a given folder, in the order that the folder's
// "index.json" records. Every operation keeps the files, the index and the lists in step; a failed write leaves
// memory as it was.
class LocalPresetLibrary : public AbstractPresetLibrary
{
    Q_OBJECT

public:
    static constexpr const char *IndexFileName = "index.json";

    // Neither repository is owned; both must outlive the library.
    LocalPresetLibrary(const DeviceConfigRepo *configRepo, const DeviceNameRepo *nameRepo, const QString &folder,
                       QObject *parent = nullptr);
    ~LocalPresetLibrary() override;

    // Rebuilds the lists from the index, or from the folder's files oldest first when the index cannot be used.
    void rescan();
    // Appends the folder's file, with the signal also to the index, under a fresh name when the index cannot record
    // its own; throws PresetLoadFailed when it is missing or no preset, TreeImportFailure when it holds values that do
    // not read or lie outside their ranges, QelException when it is listed already or the index cannot record it.
    void addPreset(const QString &fileName, bool emitSignal);
    // Stores a copy of the preset under a new file name; returns its position.
    int newPreset(const DevicePreset *preset);
    // Throws TreeImportFailure, with file and preset as they were, when the preset holds values outside their ranges.
    void overwritePreset(int pos, const DevicePreset *preset);
    // Throws NameExists for a name that a preset of the same type has, IllegalPresetName for an illegal one.
    void renamePreset(int pos, const QString &name) override;
    // Throws QelException, with the order unchanged, when the index cannot record the move.
    void movePreset(int from, int to) override;
    // The file goes too; a file the folder keeps throws QelException, with the preset still listed.
    void deletePreset(int pos);
    // Reads the preset's file again, then presetChanged; on a failure (PresetLoadFailed, or TreeImportFailure for
    // values that do not read or lie outside their ranges) the listed preset stays as it was.
    void reloadPreset(int pos);
    // Removes the listed files and the index; the presets in memory stay.
    void deleteAllFiles();
    // False, after a critical log, when the index could not be written.
    bool updateIndex();
    // The index's file names, in order; throws when the index cannot be used.
    QStringList filenamesFromIndex() const;

    int nPresets() const override;
    DevicePreset *preset(int pos) const override;
    QStringList presetNames() const override;
    QStringList presetNamesOfType(int presetTypeId) const;
    QStringList presetTypes() const override;
    // The first listed preset of the same type and name.
    int positionOf(const DevicePreset *preset) const override;
    QString presetFilePath(int pos) const;
    QString indexFilePath() const;
    QString presetDir() const;

    // Whether the text can be an index entry's base name.
    static bool isValidBaseName(const QString &baseName);

signals:
    void libraryChanged();

private:
    // Files of the folder, oldest first; a preset whose base name the index could not record gets a fresh name
    // where the folder allows it.
    QStringList filenamesByModificationTime();
    // Whether the index can record the file under its own name.
    static bool isIndexableFileName(const QString &fileName);
    static QString newFileName();
    QelException indexWriteFailed() const;

    QDir m_dir;
    QList<DevicePreset *> m_presets;
    QStringList m_fileNames;
    // Files of the last scan that are there but did not read; the index keeps them after the listed ones.
    QStringList m_unreadFileNames;
    const DeviceConfigRepo *m_configRepo;
    const DeviceNameRepo *m_nameRepo;
};
