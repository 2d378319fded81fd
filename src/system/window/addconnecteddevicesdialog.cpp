/*
 * Offers the rows of a device model in a table and writes the selected ones to the project. The
 * constructor wires the table's selection to the Ok button, and start() shows the dialog with the
 * enabled rows selected. While it is open, a data change in the model drops rows that have become
 * disabled. Accepting closes the dialog only if the model took each selected row.
 */
#include "system/window/addconnecteddevicesdialog.h"

#include "system/window/systemconnecteddevicesmodel.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

AddConnectedDevicesDialog::AddConnectedDevicesDialog(SystemConnectedDevicesModel *model, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_table(new QTableView(this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("AddConnectedDevicesDialog"));
    resize(400, 300);
    setWindowTitle(tr("Add Connected Devices to Scenario"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(m_buttons);
    m_buttons->button(QDialogButtonBox::Ok)->setText(tr("Add Selected Devices"));
    m_table->setSelectionMode(QAbstractItemView::MultiSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    // Must precede the connection to selectionModel(): setModel gives the table a new selection
    // model, and a connection to the earlier one would never fire.
    m_table->setModel(model);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &AddConnectedDevicesDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &AddConnectedDevicesDialog::reject);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddConnectedDevicesDialog::updateButtonState);
    connect(model, &QAbstractItemModel::dataChanged, this, &AddConnectedDevicesDialog::deselectDisabledRows);
    // No selection signal has arrived yet, so Ok would otherwise start out enabled with nothing
    // selected.
    updateButtonState();
}

void AddConnectedDevicesDialog::start()
{
    showNormal();
    raise();
    m_table->clearSelection();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->flags(m_model->index(row, 0)).testFlag(Qt::ItemIsEnabled))
            m_table->selectRow(row);
    }
    updateButtonState();
}

void AddConnectedDevicesDialog::deselectDisabledRows()
{
    // A device bound meanwhile is in the project already; adding it again would be refused.
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows()) {
        // Column 0 decides for the row. The Rows flag widens the deselection to the other columns;
        // cells left selected there would keep hasSelection() true and Ok enabled.
        if (!m_model->flags(index).testFlag(Qt::ItemIsEnabled))
            m_table->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
}

void AddConnectedDevicesDialog::updateButtonState()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_table->selectionModel()->hasSelection());
}

void AddConnectedDevicesDialog::accept()
{
    QList<int> refused;
    // selectedRows() returns a list of its own, so rows deselected during the loop are still
    // visited. With rows 0, 2 and 3 selected and 2 refused, 0 and 3 are added and the dialog stays
    // open with row 2 selected.
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows()) {
        if (!m_model->addRowToDb(index.row()))
            refused << index.row();
    }
    if (refused.isEmpty()) {
        QDialog::accept();
        return;
    }
    // Those added are in the project now; only the refused stay selected, so that the user may try again or cancel.
    QStringList names;
    m_table->clearSelection();
    // Uses row numbers taken before the additions, so addRowToDb must not insert, remove or
    // reorder rows.
    for (const int row : qAsConst(refused)) {
        names << m_model->index(row, SystemConnectedDevicesModel::NameColumn).data().toString();
        m_table->selectRow(row);
    }
    QMessageBox::critical(this, windowTitle(),
                          tr("The project refused these devices; they were not added:\n%1").arg(names.join('\n')),
                          QMessageBox::Ok);
}
