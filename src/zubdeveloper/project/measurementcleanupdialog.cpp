/*
 * Lets the user remove measurements that a search reports as unused. exec() shows a busy animation
 * and starts the search, whose answer arrives through one of two callbacks, perhaps only after the
 * dialog has closed. showUnused() then fills the list with everything selected, while an empty
 * result or a failure leaves just a message and an Ok button. m_waiting is true from the start of
 * exec() until the first answer or the end of the dialog, and answers outside that span are
 * dropped. accept() removes what is still selected.
 */
#include "zubdeveloper/project/measurementcleanupdialog.h"

#include "modelgui/extendedbusyanimation.h"
#include "modelgui/palette.h"
#include "zubdeveloper/project/measurementlistmodel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

MeasurementCleanUpDialog::MeasurementCleanUpDialog(UnusedMeasurementsSearch search,
                                                   MeasurementListModel *measurementModel, QWidget *parent)
    : QDialog(parent)
    , m_search(std::move(search))
    , m_measurementModel(measurementModel)
    , m_label(new QLabel(tr("The following measurements are not in use within this project and can thus be removed. "
                            "Select to delete, unselect to keep:"),
                         this))
    , m_listView(new QListView(this))
    , m_buttonBox(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
    , m_busyAnimation(new ExtendedBusyAnimation(QStringLiteral("://resources/busy.gif"), this))
{
    setObjectName(QStringLiteral("MeasurementCleanUpDialog"));
    setWindowTitle(tr("Clean Up Project"));
    resize(328, 277);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setWordWrap(true);
    m_listView->setObjectName(QStringLiteral("measurementListView"));
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setDropIndicatorShown(false);
    // Each click toggles one row and leaves the others alone, so single measurements can be
    // unselected from the full selection.
    m_listView->setSelectionMode(QAbstractItemView::MultiSelection);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->addWidget(m_label);
    layout->addWidget(m_listView);
    layout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &MeasurementCleanUpDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &MeasurementCleanUpDialog::reject);

    m_busyAnimation->setExplanation(tr("Preparing Project for Clean-up..."));
    m_busyAnimation->setAutoFillBackground(true);
    m_busyAnimation->setStyleSheet(Palette::BusyAnimationStyleSheet);
}

MeasurementCleanUpDialog::~MeasurementCleanUpDialog() = default;

int MeasurementCleanUpDialog::exec()
{
    m_busyAnimation->setBusy(true);
    // Set before the search starts, because a search that answers at once calls back before
    // QDialog::exec() runs, and its answer would otherwise be dropped.
    m_waiting = true;
    if (m_search) {
        // The preset manager keeps the callback while it waits for FIR designs; by then the dialog may be gone.
        const QPointer<MeasurementCleanUpDialog> self(this);
        m_search(
            [self](const QList<int> &ids) {
                if (self && self->m_waiting)
                    self->showUnused(ids);
            },
            [self](const QString &error) {
                if (self && self->m_waiting)
                    self->showFailure(error);
            });
    }
    const int result = QDialog::exec();
    // An answer that comes after the dialog was closed must not change it any more.
    m_waiting = false;
    return result;
}

// Row i of the list stands for ids[i]; accept() relies on this to turn selected rows back into
// ids.
void MeasurementCleanUpDialog::showUnused(const QList<int> &ids)
{
    if (ids.isEmpty()) {
        showMessageOnly(tr("There are no unused measurements in this project."));
        return;
    }
    m_waiting = false;
    m_busyAnimation->setBusy(false);
    m_unusedIds = ids;
    QStringList names;
    // Without a model the name is empty but still added, so that rows and ids stay aligned.
    for (const int id : ids)
        names << (m_measurementModel ? m_measurementModel->nameById(id) : QString());
    auto *list = new QStringListModel(names, this);
    m_buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Remove Selected Measurements"));
    m_listView->setModel(list);
    // Must follow setModel(), which gives the view a new selection model with nothing selected.
    m_listView->selectAll();
}

void MeasurementCleanUpDialog::showFailure(const QString &error)
{
    // Unsaved choices of the working preset would count as unused: nothing is offered for removal.
    showMessageOnly(
        tr("The edited preset could not be saved, so the unused measurements cannot be found:\n%1").arg(error));
}

// Setting the standard buttons anew drops Cancel, as there is nothing left to decide. No ids are
// stored on this path.
void MeasurementCleanUpDialog::showMessageOnly(const QString &message)
{
    m_waiting = false;
    m_busyAnimation->setBusy(false);
    m_label->setText(message);
    m_listView->hide();
    m_buttonBox->setStandardButtons(QDialogButtonBox::Ok);
}

void MeasurementCleanUpDialog::accept()
{
    // While the search is running or after a mere message no ids have been stored by it, so Ok
    // then simply closes the dialog.
    if (!m_unusedIds.isEmpty() && m_measurementModel && m_listView->selectionModel()) {
        // The removal reloads the measurement list, not this one: take the ids first.
        QList<int> selected;
        // With the unused ids 4, 9 and 12 and rows 0 and 2 selected, this collects 4 and 12.
        for (const QModelIndex &index : m_listView->selectionModel()->selectedRows(0)) {
            if (index.row() >= 0 && index.row() < m_unusedIds.size())
                selected << m_unusedIds.at(index.row());
        }
        // All ids go to the model in one call. On failure the return skips QDialog::accept(),
        // which keeps the dialog open.
        if (!m_measurementModel->removeMeasurementsById(selected)) {
            // The selection stays, so that the user may try again or cancel.
            QMessageBox::critical(this, windowTitle(),
                                  tr("The selected measurements could not be removed; the project keeps them all."));
            return;
        }
    }
    QDialog::accept();
}
