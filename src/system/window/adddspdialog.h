#pragma once

#include <QDialog>

class DevicesModel;
class DspLibrary;
class QDialogButtonBox;
class QListView;

// Adds a DSP amplifier of a type chosen from the DSP library to the project, bound to no physical device.
class AddDspDialog : public QDialog
{
    Q_OBJECT

public:
    // Neither model is owned.
    AddDspDialog(DspLibrary *library, DevicesModel *devices, QWidget *parent = nullptr);

    void start();
    void updateButtonState();
    void accept() override;

    QListView *list() const { return m_list; }
    QDialogButtonBox *buttonBox() const { return m_buttons; }

private:
    DspLibrary *m_library;
    DevicesModel *m_devices;
    QListView *m_list;
    QDialogButtonBox *m_buttons;
};
