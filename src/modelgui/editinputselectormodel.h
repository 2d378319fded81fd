#pragma once

#include <QAbstractListModel>
#include <QList>

class DevicePreset;
class TreeItemAddress;

// The distinct input types of a preset's inputs, sorted ascending, for choosing which input's curves to show. It
// follows the preset row by row, so a view's selection of a row that stays survives.
class EditInputSelectorModel : public QAbstractListModel
{
    Q_OBJECT

public:
    EditInputSelectorModel(DevicePreset *preset, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Display: the input type's name; Qt::UserRole: its id.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

public slots:
    void onPresetValueChanged(const TreeItemAddress &address);
    void onPresetStructureChanged(const TreeItemAddress &address);
    void updateModelFromPreset();

private:
    DevicePreset *m_preset;
    QList<int> m_inputTypes;
};
