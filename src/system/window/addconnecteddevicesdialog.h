#pragma once

#include <QDialog>

class QDialogButtonBox;
class QTableView;
class SystemConnectedDevicesModel;

// Adds project amplifiers for connected amplifiers; those not yet in the project come preselected.
class AddConnectedDevicesDialog : public QDialog
{
    Q_OBJECT

public:
    // The model is not owned.
    explicit AddConnectedDevicesDialog(SystemConnectedDevicesModel *model, QWidget *parent = nullptr);

    void start();
    void updateButtonState();
    void accept() override;

    QTableView *table() const { return m_table; }
    QDialogButtonBox *buttonBox() const { return m_buttons; }

private:
    void deselectDisabledRows();

    SystemConnectedDevicesModel *m_model;
    QTableView *m_table;
    QDialogButtonBox *m_buttons;
};
