#pragma once

#include <QDialog>

class DemoDeviceSingletonTable;
class QCheckBox;
class QLineEdit;

// Edits the project's demo-device row: the name a demo device built from the project shows and its hardware
// options. Every open shows the row afresh; OK writes all four values, Cancel nothing.
class DemoDeviceEditorDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MaxNameLength = 31;

    // The table is not owned.
    DemoDeviceEditorDialog(DemoDeviceSingletonTable *table, QWidget *parent = nullptr);

    QLineEdit *nameEdit() const { return m_nameEdit; }
    QCheckBox *analog2CheckBox() const { return m_analog2; }
    QCheckBox *aesCheckBox() const { return m_aes; }
    QCheckBox *danteCheckBox() const { return m_dante; }

public slots:
    void open() override;
    void accept() override;

private:
    DemoDeviceSingletonTable *m_table;
    QLineEdit *m_nameEdit;
    QCheckBox *m_analog2;
    QCheckBox *m_aes;
    QCheckBox *m_dante;
};
