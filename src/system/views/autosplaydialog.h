#pragma once

#include <QDialog>
#include <QVector>

#include <memory>

class ListenerAreaObject;
class LoudspeakerSystemObject;
class ScenarioDbManager;
class Ui_AutoSplayDialog;

// Asks which of the audience areas that a line array's aim crosses the automatic splay is to cover: lists exactly
// those, nearest first, all selected at the start.
class AutoSplayDialog : public QDialog
{
    Q_OBJECT
public:
    // The system may be null; the list is then empty.
    AutoSplayDialog(ScenarioDbManager *manager, LoudspeakerSystemObject *system, QWidget *parent = nullptr);
    ~AutoSplayDialog() override;

    QVector<ListenerAreaObject *> selectedAreas() const;
    void updateButtonState();

private:
    std::unique_ptr<Ui_AutoSplayDialog> m_ui;
    ScenarioDbManager *m_manager;
};
