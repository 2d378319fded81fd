#pragma once

#include <QGroupBox>
#include <QList>

class AbstractPresetListModel;
class PresetListView;
class QAction;
class QIcon;
class QPushButton;

// A preset list with a button below it that opens the insertion row for a new preset.
class LibraryWidget : public QGroupBox
{
    Q_OBJECT

public:
    // The model is not owned.
    LibraryWidget(AbstractPresetListModel *model, const QIcon &buttonIcon, const QString &buttonText,
                  const QString &buttonToolTip, QWidget *parent = nullptr);
    ~LibraryWidget() override;

    PresetListView *presetList() const { return m_view; }
    QPushButton *newPresetButton() const { return m_button; }
    QList<int> currentlySelected() const;
    int nItemsSelected() const;
    void setMultiPresetActions(const QList<QAction *> &actions);
    void setNewPresetButtonEnabled(bool enabled);

public slots:
    // Opens the editor of the insertion row.
    void startInsertion();

signals:
    void selectionChanged();

private:
    PresetListView *m_view;
    AbstractPresetListModel *m_model;
    QPushButton *m_button;
};
