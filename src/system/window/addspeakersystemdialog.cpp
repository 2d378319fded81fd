/*
 * Lets the user pick an installed speaker system and adds it to the project under a default name,
 * with two more buttons that lead to the manager window for importing and managing definitions.
 * The list shows the library model directly, so a library reset while the dialog is open changes
 * the choice and the state of OK. accept() reads the description of the selected row and passes
 * its id to the devices model; a negative result and an exception both end in the same message,
 * with the dialog left open.
 */
#include "system/window/addspeakersystemdialog.h"

#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "preset/qelexception.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/library/speakersystemdescription.h"
#include "system/model/devicesmodel.h"
#include "system/window/woxmanagerwindow.h"

#include <QApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

AddSpeakerSystemDialog::AddSpeakerSystemDialog(SpeakerLibraryModel *library, DevicesModel *devices,
                                               WoxManagerWindow *manager, QWidget *parent)
    : QDialog(parent)
    , m_library(library)
    , m_devices(devices)
    , m_manager(manager)
    , m_list(new QListView(this))
    , m_install(new QPushButton(tr("Install Speaker Definitions ..."), this))
    , m_manage(new QPushButton(tr("Manage Speaker Definitions ..."), this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("AddSpeakerSystemDialog"));
    resize(400, 300);
    setWindowTitle(tr("Add Speaker System"));
    auto *layout = new QVBoxLayout(this);
    auto *inner = new QVBoxLayout;
    // Without spacing and bottom margin the list and the install button touch and read as one
    // block; the other three margins come from the style.
    inner->setSpacing(0);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    inner->setContentsMargins(margin, style()->pixelMetric(QStyle::PM_LayoutTopMargin),
                              style()->pixelMetric(QStyle::PM_LayoutRightMargin), 0);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setProperty("joinWithBelow", true);
    m_install->setProperty("joinWithAbove", true);
    m_install->setIcon(Palette::makeIcon(QStringLiteral("plus32"), Palette::DarkIcon));
    inner->addWidget(m_list);
    inner->addWidget(m_install);
    layout->addLayout(inner);
    layout->addWidget(m_manage);
    layout->addWidget(m_buttons);
    m_list->setModel(library);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &AddSpeakerSystemDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &AddSpeakerSystemDialog::reject);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddSpeakerSystemDialog::updateButtonState);
    // The reset drops the selection silently, so the button state has to be worked out again here.
    connect(library, &QAbstractItemModel::modelReset, this, &AddSpeakerSystemDialog::updateButtonState);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &AddSpeakerSystemDialog::accept);
    connect(m_install, &QPushButton::clicked, this, [this] {
        // The manager window is optional: without one this button and the next do nothing.
        if (m_manager)
            m_manager->runWoxImport(this);
    });
    connect(m_manage, &QPushButton::clicked, this, [this] {
        if (m_manager)
            m_manager->showNormal();
    });
    updateButtonState();
}

void AddSpeakerSystemDialog::start()
{
    showNormal();
    raise();
}

void AddSpeakerSystemDialog::updateButtonState()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_list->selectionModel()->selectedRows().size() == 1);
}

void AddSpeakerSystemDialog::accept()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // A double click reaches this method without passing the OK button, so its enabled state is no
    // guarantee of a selection.
    if (rows.isEmpty())
        return;
    const SpeakerSystemDescription description = m_library->systemDescription(rows.first().row());
    // A definition without a name still gives a usable one: the device is then called "My --
    // unknown --".
    const QString name = tr("My %1").arg(description.name.isEmpty() ? tr("-- unknown --") : description.name);
    QString reason;
    try {
        // Zero is a success too; just a negative result falls through to the message below.
        if (m_devices->addSpeakerSystem(description.speakerSystemId, name) >= 0) {
            QDialog::accept();
            return;
        }
        reason = tr("The project cannot take this speaker system; the log names the reason.");
    } catch (const QelException &e) {
        // A definition the project cannot take (a line array without frames, a cluster without setups) must not
        // end the application.
        qCritical().noquote() << "Adding the speaker system failed:" << e.message();
        reason = e.message();
    }
    // The name comes from the definition file: read as markup it would lose its "<...>" parts.
    QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("Add Speaker System"),
                                 tr("The speaker system %1 could not be added.\n%2").arg(name, reason));
}
