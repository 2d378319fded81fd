#pragma once

#include <QAbstractListModel>
#include <QList>

class AbstractPresetManager;
class QAction;
class QelPalette;

// A list of presets in three columns: name, information text, and a button cell with the row's actions. An extra
// row at the end, the insertion row, names a new preset: committing it creates the preset through the subclass.
class AbstractPresetListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Column { NameColumn = 0, InfoColumn = 1, ButtonColumn = 2 };

    // The manager becomes the model's parent.
    explicit AbstractPresetListModel(AbstractPresetManager *manager);
    ~AbstractPresetListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // An edit of any column of a row names the row's preset, or the new preset in the insertion row.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    virtual QString nameFromInput(const QString &text, const QModelIndex &index) const = 0;
    virtual QList<QAction *> actionList(int row) const = 0;
    virtual int nPresets() const = 0;
    virtual QString presetNameForRow(int row) const = 0;
    virtual void newPreset(const QString &name) = 0;
    virtual void renamePresetIfValid(int row, const QString &name) = 0;
    virtual QString infoText(int row) const;

    bool refersToInsertion(const QModelIndex &index) const;
    // Adds the insertion row when there is none; its index in any case.
    QModelIndex startInsertion();
    void endInsertion();

protected:
    AbstractPresetManager *manager() const { return m_manager; }

private:
    AbstractPresetManager *m_manager;
    bool m_inserting = false;
    const QelPalette *m_palette;
};
