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
    m_waiting = true;
    if (m_search) {
        // The preset manager keeps the callback while it waits for FIR designs; by then the dialog may be gone.
        const QPointer<MeasurementCleanUpDialog> self(this);
        m_search([self](const QList<int> &ids) {
            if (self && self->m_waiting)
                self->showUnused(ids);
        });
    }
    const int result = QDialog::exec();
    m_waiting = false;
    return result;
}

void MeasurementCleanUpDialog::showUnused(const QList<int> &ids)
{
    m_waiting = false;
    m_busyAnimation->setBusy(false);
    if (ids.isEmpty()) {
        m_label->setText(tr("There are no unused measurements in this project."));
        m_listView->hide();
        m_buttonBox->setStandardButtons(QDialogButtonBox::Ok);
        return;
    }
    m_unusedIds = ids;
    QStringList names;
    for (const int id : ids)
        names << (m_measurementModel ? m_measurementModel->nameById(id) : QString());
    auto *list = new QStringListModel(names, this);
    m_buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Remove Selected Measurements"));
    m_listView->setModel(list);
    m_listView->selectAll();
}

void MeasurementCleanUpDialog::accept()
{
    if (!m_unusedIds.isEmpty() && m_measurementModel && m_listView->selectionModel()) {
        // The removal reloads the measurement list, not this one: take the ids first.
        QList<int> selected;
        for (const QModelIndex &index : m_listView->selectionModel()->selectedRows(0)) {
            if (index.row() >= 0 && index.row() < m_unusedIds.size())
                selected << m_unusedIds.at(index.row());
        }
        if (!m_measurementModel->removeMeasurementsById(selected)) {
            // The selection stays, so that the user may try again or cancel.
            QMessageBox::critical(this, windowTitle(),
                                  tr("The selected measurements could not be removed; the project keeps them all."));
            return;
        }
    }
    QDialog::accept();
}
