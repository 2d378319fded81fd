#include "zubdeveloper/window/demodeviceeditordialog.h"

#include "modelgui/qelgui.h"
#include "zubdeveloper/project/demodevicesingletontable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {

QCheckBox *addCheckRow(QFormLayout *form, QWidget *parent, const QString &labelName, const QString &text,
                       const QString &boxName)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(labelName);
    auto *box = new QCheckBox(parent);
    box->setObjectName(boxName);
    form->addRow(label, box);
    return box;
}

} // namespace

DemoDeviceEditorDialog::DemoDeviceEditorDialog(DemoDeviceSingletonTable *table, QWidget *parent)
    : QDialog(parent)
    , m_table(table)
{
    setObjectName(QStringLiteral("DemoDeviceEditorDialog"));
    setWindowTitle(tr("Demo Device"));
    resize(218, 150);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    layout->addLayout(form);

    auto *nameLabel = new QLabel(tr("Device Name"), this);
    nameLabel->setObjectName(QStringLiteral("label"));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_nameEdit->setMaxLength(MaxNameLength);
    // The demo device keeps its name in Latin-1; a name with any other character would leave it with the default.
    QelGui::acceptLatin1Only(m_nameEdit);
    m_nameEdit->setPlaceholderText(tr("Enter name here"));
    form->addRow(nameLabel, m_nameEdit);
    m_analog2 = addCheckRow(form, this, QStringLiteral("analog2Label"), tr("Analog 2"),
                            QStringLiteral("analog2CheckBox"));
    m_aes = addCheckRow(form, this, QStringLiteral("aESLabel"), tr("AES"), QStringLiteral("aESCheckBox"));
    m_dante = addCheckRow(form, this, QStringLiteral("danteLabel"), tr("Dante"), QStringLiteral("danteCheckBox"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &DemoDeviceEditorDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DemoDeviceEditorDialog::reject);
}

void DemoDeviceEditorDialog::open()
{
    m_nameEdit->setText(m_table->name());
    m_analog2->setChecked(m_table->hasAnalog2());
    m_aes->setChecked(m_table->hasAes());
    m_dante->setChecked(m_table->hasDante());
    setWindowModality(Qt::WindowModal);
    QDialog::open();
}

void DemoDeviceEditorDialog::accept()
{
    // A stored name longer than the field is shown cut; unless the user changed it, it is written back whole.
    const QString name = QelGui::textToStore(m_nameEdit, m_table->name());
    if (name.isEmpty()) {
        // A demo device built with it would show another name; the user may type one or cancel.
        QMessageBox::warning(this, tr("Demo Device"), tr("A device name needs 1 to %1 characters.").arg(MaxNameLength));
        return;
    }
    if (!m_table->setAll(name, m_analog2->isChecked(), m_aes->isChecked(), m_dante->isChecked())) {
        // The values stay in the dialog so that nothing typed is lost.
        QMessageBox::critical(this, tr("Demo Device"),
                              tr("The demo device parameters could not be written to the project."));
        return;
    }
    QDialog::accept();
}
