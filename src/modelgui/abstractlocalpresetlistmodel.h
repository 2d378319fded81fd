#pragma once

#include "modelgui/abstractpresetlistmodel.h"

#include <QList>
#include <QStringList>

class AbstractPresetLibrary;
class DevicePreset;

// The list model over a preset library: it follows the library's changes and keeps one list of actions per row,
// made by the subclass. Actions are replaced, never updated; a triggered action finds its preset's position at
// that moment, so it stays valid when rows move.
class AbstractLocalPresetListModel : public AbstractPresetListModel
{
    Q_OBJECT

public:
    // Neither is owned; the manager is the model's parent.
    AbstractLocalPresetListModel(AbstractPresetLibrary *library, AbstractPresetManager *manager);
    ~AbstractLocalPresetListModel() override;

    QList<QAction *> actionList(int row) const override;
    int nPresets() const override;
    QString presetNameForRow(int row) const override;
    void newPreset(const QString &name) override;
    // A name that the library has for the preset's type is ignored.
    void renamePresetIfValid(int row, const QString &name) override;
    QString infoText(int row) const override;

    virtual bool isActionEnabled(QAction *action, int row) const = 0;
    virtual void carryOutAction(int type, DevicePreset *preset, int position) = 0;
    // New actions for the preset; each one that is no separator carries the int property "type".
    virtual QList<QAction *> createActions(const DevicePreset *preset) = 0;

    AbstractPresetLibrary *library() const { return m_library; }

public slots:
    void reload();
    void updateActionsState();
    void onPresetAdded(int row);
    void onPresetChanged(int row);
    void onPresetDeleted(int row);
    void onPresetsMoved(int fromRowBegin, int fromRowEnd, int toRow);
    void onActionTriggered();

protected:
    void updateInternalData();
    void createActionsForRow(int row);
    void deleteActionsForRow(int row);
    void rebuildActions();

private:
    AbstractPresetLibrary *m_library;
    AbstractPresetManager *m_manager;
    QStringList m_names;
    QStringList m_types;
    QList<QList<QAction *>> m_actions;
};
