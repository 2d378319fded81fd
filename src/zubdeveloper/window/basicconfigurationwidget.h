#pragma once

#include "zubdeveloper/window/abstractconfigurationwidget.h"

#include <QList>
#include <QPair>
#include <QVariantList>
#include <QVector>

class CautiousComboBox;
class CautiousDoubleSpinBox;
class DefaultFlatMeasurementListModel;
class DeveloperEqTableModel;
class EqEditor;
class PreFirDelayComponent;
class PresetDescription;
class ProjectSettings;
class QGroupBox;
class QPushButton;
class TreeItemAddress;
class TreeItemBatchAddress;
class UiPresetConnector;

// The "Speakers" pane of the preset editor: the measurement microphone distance (in metres, feet and milliseconds,
// checked against the impulse starts of the outputs' measurements) and the automatic pre-FIR delay for the whole
// preset, and per output the loudspeaker measurement with its facts, the pre-FIR delay and the channel EQ. An effective
// EQ change marks the output's FIR for a new design.
class BasicConfigurationWidget : public AbstractConfigurationWidget
{
    Q_OBJECT

public:
    static constexpr double SpeedOfSound_m_s = 343.57;
    static constexpr double Foot_m = 0.3048;
    // How far the distance may lie below the earliest impulse start.
    static constexpr double DistanceTolerance_ms = 2.0;

    // Neither the manager nor the settings are owned.
    BasicConfigurationWidget(PresetManager *manager, ProjectSettings *settings, QWidget *parent = nullptr);
    ~BasicConfigurationWidget() override;

    QString title() const override;

    ProjectSettings *projectSettings() const { return m_settings; }
    CautiousDoubleSpinBox *metresBox() const { return m_metresBox; }
    CautiousDoubleSpinBox *millisecondsBox() const { return m_millisecondsBox; }
    CautiousDoubleSpinBox *feetBox() const { return m_feetBox; }
    QPushButton *autoPreDelayButton() const { return m_autoPreDelayButton; }
    const QList<CautiousComboBox *> &measurementBoxes() const { return m_measurementBoxes; }
    const QList<QPushButton *> &newButtons() const { return m_newButtons; }
    const QList<QPushButton *> &cleanUpButtons() const { return m_cleanUpButtons; }
    const QList<QGroupBox *> &eqGroupBoxes() const { return m_eqGroupBoxes; }
    const QList<EqEditor *> &eqEditors() const { return m_eqEditors; }
    const QList<PreFirDelayComponent *> &preFirDelays() const { return m_preFirDelays; }

    // What "Copy Speaker Settings to ..." copies: values written through the target's rules, then whole items.
    static const TreeItemBatchAddress &copiedValues();
    static const TreeItemBatchAddress &copiedItems();

public slots:
    void importMeasurement();
    void cleanUpMeasurements();
    void onMeasurementPicked(int row);
    void onMeasurementActivated(int row);
    void onMicrophoneDistanceChanged_m(double distance_m);
    void onMicrophoneDistanceChanged_ms(double distance_ms);
    void onMicrophoneDistanceChanged_ft(double distance_ft);

protected:
    void fillOutputGroupWidget(QWidget *group, int outputNo) override;
    QWidget *buildPrefixWidget() override;
    void reloadOutput(int outputNo) override;
    void updateGeneralWidgets() override;
    void afterOutputWidgetsInitialized() override;
    void onUserUnblock() override;
    Zub::ConfigurationBlockReason blockReason() const override;
    QString copyButtonText() const override;
    void copyToPreset(DevicePreset *target) const override;

public:
    void onValueChanged(const TreeItemAddress &address);
    void onPresetChanged();
    // Shows the stored measurement; false when the list lacks it.
    bool updateMeasurementBox(int outputNo);
    void updateMicDistanceStyle();
    // Marks the pre-FIR delay of every output whose FIR would be designed with its peak outside its taps: the filter
    // would be cut off (a pre-FIR delay, target delay or microphone distance that do not fit together).
    void updateFirPeakMarks();
    void updateUiStructureFromDescription(const PresetDescription *description);
    void clearAlgorithmIdOnOutput(int outputNo);

private:
    int senderOutput() const;
    // Gives the feet and milliseconds boxes the metres box's range, converted.
    void followMetresRange();
    // The measurement list was reloaded (an import, a clean-up, a project loaded): every output shows its stored
    // measurement again; one that left the project falls back to the flat entry, which is then stored.
    void onMeasurementListReloaded();
    // Sets the feet and milliseconds boxes to the distance, without handing it back.
    void mirrorMetres(double distance_m);
    // Stores the measurement of the list's row for the output.
    void storePick(int outputNo, int row);
    // The values of the output's active EQs, in order: what of its EQs is heard.
    static QVariantList soundingEqs(const DevicePreset *preset, int outputNo);
    // EQ rows that came or went outside the output's own table (copied over from another output) are found by
    // comparing with the sounding EQs last seen; an output whose EQs now sound otherwise has its FIR designed anew.
    void onStructureChanged(const TreeItemAddress &address);
    void rememberSoundingEqs();

    UiPresetConnector *m_connector;
    PresetManager *m_manager;
    DefaultFlatMeasurementListModel *m_measurements;
    ProjectSettings *m_settings;
    CautiousDoubleSpinBox *m_metresBox;
    CautiousDoubleSpinBox *m_millisecondsBox;
    CautiousDoubleSpinBox *m_feetBox;
    QPushButton *m_autoPreDelayButton;
    QList<CautiousComboBox *> m_measurementBoxes;
    QList<QPushButton *> m_newButtons;
    QList<QPushButton *> m_cleanUpButtons;
    QList<QGroupBox *> m_eqGroupBoxes;
    QList<EqEditor *> m_eqEditors;
    QList<PreFirDelayComponent *> m_preFirDelays;
    // Per output, its sounding EQs as last seen.
    QVector<QVariantList> m_soundingEqs;
    bool m_updating = false;
    // While the metres box sets the feet and milliseconds boxes.
    bool m_mirroringDistance = false;
    // The metres range that the feet and milliseconds boxes were last given.
    QPair<double, double> m_mirroredRange_m {0.0, -1.0};
    // From the list's reset to the end of its reload: the boxes' own changes then are no picks of the user.
    bool m_listReloading = false;
    // Per shown output, whether the list held its stored measurement when the reload began.
    QVector<bool> m_listedBeforeReload;
};
