#pragma once

#include "presetlogic/zubdevicehelper.h"

#include <QIcon>
#include <QWidget>

class DeviceConfigRepo;
class Device;
class DevicePreset;
class InputSelectorModel;
class LedIndicator;
class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class SyncManager;

// The strip across the top of the controller window: device name, preset selector with the preset menu (store,
// revert, overwrite, delete, export, import), input selector, link state LED, master mute and gain. Every change
// of the device goes through the sync manager, except deleting a preset.
class PcToolbar : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *UserPresetPathKey = "userPresetPath";

    // Nothing given is owned.
    PcToolbar(DevicePreset *preset, SyncManager *syncManager, const DeviceConfigRepo *configRepo, bool developerMode,
              QWidget *parent);
    ~PcToolbar() override;

    // Completes the toolbar for the device and starts the first download of its active preset.
    void init(Device *device);

    void updateInputSelector(Zub::UserInputType input);
    void onInputSelectorChanged();
    void onActivePresetChanged(int position, bool dirty);
    void onDeviceDataChanged();
    void updatePresetSelector();
    void onPresetSelected(int index);
    void onMasterGainSlider(int value);
    void onMasterGainBox(double value);
    void onMuteButton();
    void onLinkStateChanged();
    void updateMasterGain(double gain, bool mute);
    void startPresetInsertMode();
    void prepareAndUploadNewUserPreset();
    void deleteCurrentPreset();
    void recallCurrentPreset();
    void exportUserPreset();
    void importUserPreset();
    void showImportError(const QString &text);
    void updatePresetActionsEnabledState();
    void updateLinkStateIndicator();
    void setInsertMode(bool on);
    void submitMasterGainMute(double gain);

    bool isInsertMode() const { return m_insertMode; }

    // The form's widgets and the preset menu's actions, in menu order.
    QLineEdit *deviceNameEdit() const { return m_deviceNameEdit; }
    QStackedWidget *presetStack() const { return m_presetStack; }
    QComboBox *presetSelector() const { return m_presetSelector; }
    QLineEdit *presetNameEdit() const { return m_presetNameEdit; }
    QPushButton *presetMenuButton() const { return m_presetMenuButton; }
    QComboBox *inputSelector() const { return m_inputSelector; }
    LedIndicator *linkIndicator() const { return m_linkIndicator; }
    QPushButton *muteButton() const { return m_muteButton; }
    QDoubleSpinBox *masterGainBox() const { return m_masterGainBox; }
    QSlider *masterGainSlider() const { return m_masterGainSlider; }
    QList<QAction *> presetActions() const;

    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void buildForm();
    void initPresetMenu();
    bool firmwareSupportsUserPresets() const;
    // The overlay covers the window: a full synchronisation runs or the link is lost.
    bool isOverlaid() const;
    void recall(int position);
    QString startPath() const;

    QIcon m_userPresetIcon;
    QIcon m_factoryPresetIcon;
    Device *m_device = nullptr;
    SyncManager *m_syncManager;
    DevicePreset *m_preset;
    const DeviceConfigRepo *m_configRepo;
    InputSelectorModel *m_inputModel;
    QAction *m_saveNewAction;
    QAction *m_revertAction;
    QAction *m_overwriteAction;
    QAction *m_deleteAction;
    QAction *m_exportAction;
    QAction *m_importAction;
    bool m_updatingGainUi = false;
    bool m_insertMode = false;
    bool m_developerMode;
    // Recalls (not silent) sent to the device and not yet ended, all of them counted as they are sent.
    int m_recallsUnderway = 0;
    int m_recallsSent = 0;
    // The position chosen in this selector while its recall, the newest, is on its way; -1 otherwise.
    int m_chosenPosition = -1;

    QLineEdit *m_deviceNameEdit = nullptr;
    QStackedWidget *m_presetStack = nullptr;
    QComboBox *m_presetSelector = nullptr;
    QLineEdit *m_presetNameEdit = nullptr;
    QPushButton *m_presetMenuButton = nullptr;
    QComboBox *m_inputSelector = nullptr;
    LedIndicator *m_linkIndicator = nullptr;
    QPushButton *m_muteButton = nullptr;
    QDoubleSpinBox *m_masterGainBox = nullptr;
    QSlider *m_masterGainSlider = nullptr;
};
