#pragma once

#include <QDialog>

class DevicesModel;
class QDialogButtonBox;
class QListView;
class QPushButton;
class SpeakerLibraryModel;
class WoxManagerWindow;

// Adds a loudspeaker system of an installed type to the project; definitions are installed and managed from here
// too.
class AddSpeakerSystemDialog : public QDialog
{
    Q_OBJECT

public:
    // None is owned.
    AddSpeakerSystemDialog(SpeakerLibraryModel *library, DevicesModel *devices, WoxManagerWindow *manager,
                           QWidget *parent = nullptr);

    void start();
    void updateButtonState();
    // A system the project cannot take is reported and the dialog stays open.
    void accept() override;

    QListView *list() const { return m_list; }
    QDialogButtonBox *buttonBox() const { return m_buttons; }
    QPushButton *installButton() const { return m_install; }
    QPushButton *manageButton() const { return m_manage; }

private:
    SpeakerLibraryModel *m_library;
    DevicesModel *m_devices;
    WoxManagerWindow *m_manager;
    QListView *m_list;
    QPushButton *m_install;
    QPushButton *m_manage;
    QDialogButtonBox *m_buttons;
};
