/*
 * Offers the entries of the DSP library in a list and, on OK or a double click, has the devices
 * model add an amplifier of the selected type under a default name. Selection changes and library
 * resets both lead to updateButtonState(), which enables OK for exactly one selected row. accept()
 * checks the selection again and closes the dialog only once the model has taken the amplifier.
 */
#include "system/window/adddspdialog.h"

#include "system/library/dsplibrary.h"
#include "system/model/devicesmodel.h"

#include <QDialogButtonBox>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

AddDspDialog::AddDspDialog(DspLibrary *library, DevicesModel *devices, QWidget *parent)
    : QDialog(parent)
    , m_library(library)
    , m_devices(devices)
    , m_list(new QListView(this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("AddDspDialog"));
    resize(400, 300);
    setWindowTitle(tr("Add DSP Amplifier"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_buttons);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setModel(library);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &AddDspDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &AddDspDialog::reject);
    // The view gets its selection model from setModel(), so this connection must come after it; a
    // later setModel() would bring a new selection model that is not connected here.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AddDspDialog::updateButtonState);
    // A model reset clears the selection without a selectionChanged signal, so OK would stay
    // enabled with nothing selected.
    connect(library, &QAbstractItemModel::modelReset, this, &AddDspDialog::updateButtonState);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &AddDspDialog::accept);
    updateButtonState();
}

void AddDspDialog::start()
{
    showNormal();
    raise();
}

void AddDspDialog::updateButtonState()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_list->selectionModel()->selectedRows().size() == 1);
}

void AddDspDialog::accept()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const int row = rows.first().row();
    const QString name = tr("My %1").arg(m_library->deviceTypeName(row));
    if (m_devices->addDspAmplifier(m_library->deviceTypeId(row), 0, name, PresetInfoList::Index(0, false)) < 0) {
        // The project refused the rows (the log names the reason); the user may try again or cancel.
        QMessageBox::critical(this, windowTitle(), tr("The DSP amplifier %1 could not be added.").arg(name),
                              QMessageBox::Ok);
        return;
    }
    QDialog::accept();
}
