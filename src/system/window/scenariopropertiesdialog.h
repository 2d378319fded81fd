#pragma once

#include <QDialog>
#include <QHash>

#include <memory>

class Scenario;
class ScenarioDbManager;
class Ui_ScenarioPropertiesDialog;

// The simulation conditions of a designer project: temperature, the frequency below which contributions sum with
// their phases, the excitation signal and the system input voltage. No OK or Cancel: every edit is written to the
// scenario at once, and the dialog follows the scenario also while hidden.
class ScenarioPropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    // The manager is not owned; its scenario must exist.
    ScenarioPropertiesDialog(ScenarioDbManager *db, QWidget *parent = nullptr);
    ~ScenarioPropertiesDialog() override;

    void onScenarioValueChanged(const QString &key);
    void updateUiFromDb();
    void onTemperatureBoxEdited(double value);
    void onCoherentBoxEdited(double value);
    void onExcitationBoxEdited();
    void onSystemInputVoltageEdited(const QVariant &value);
    void reject() override;

private:
    void writeKey(const QString &key, const QVariant &value);
    void showValue(const QString &key, QObject *box);

    std::unique_ptr<Ui_ScenarioPropertiesDialog> m_ui;
    ScenarioDbManager *m_db;
    Scenario *m_scenario;
    QHash<QString, QObject *> m_keyWidgets;
    bool m_refreshing = false;
    bool m_writing = false;
};
