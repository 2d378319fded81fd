#pragma once

#include "preset/deviceconfigrepo.h"

#include <QDialog>
#include <QSet>

#include <memory>

class DbManager;
class QFileDialog;
class QLabel;
class QListView;
class ZUBDeviceConfigRepo;

// Picks another developer project file and the presets in it to be copied into the open project. Every file under
// the cursor is opened read-only and judged against the open project's device type; the chooser accepts only where
// an import is possible, so that the caller always gets a database with its models.
class PresetImportDialog : public QDialog
{
    Q_OBJECT

public:
    // Fixed underlying type: a state made from any number is a value of the type, so one that names no state gets
    // the empty message instead of undefined behaviour.
    enum SelectionState : int {
        NoFile = 0,
        FileNotOpen = 1,
        FileNotReadable = 2,
        IncompatibleDeviceType = 3,
        ConvertibleDeviceType = 4,
        SameDeviceType = 5,
    };

    // The repository is not owned.
    PresetImportDialog(const ZUBDeviceConfigRepo *repo, DeviceConfigRepo::DeviceTypeId currentType,
                       const QString &startFolder, QWidget *parent = nullptr);
    ~PresetImportDialog() override;

    void onFileChanged(const QString &path);
    void updateMetaInfo();
    SelectionState selectionState() const;
    QString message(SelectionState state) const;
    QString currentProjectTypeName() const;
    QString selectedProjectTypeName() const;
    QString selectedFile() const;
    QSet<int> selectedPresetIds() const;
    // The read-only database of the file under the cursor; owned by the dialog.
    DbManager *sourceDb() const { return m_sourceDb.get(); }
    bool isImportPossible() const;
    // An import is possible and at least one preset is selected: what the chooser may accept.
    bool hasPresetsToImport() const;

    QFileDialog *fileChooser() const { return m_chooser; }
    QLabel *infoLabel() const { return m_info; }
    QListView *presetList() const { return m_presetList; }

    void accept() override;

private:
    void updateAcceptButton();

    const ZUBDeviceConfigRepo *m_repo;
    DeviceConfigRepo::DeviceTypeId m_currentType;
    std::unique_ptr<DbManager> m_sourceDb;
    QFileDialog *m_chooser;
    QLabel *m_info;
    QListView *m_presetList;
};
