/*
 * Runs the dialog that lists the installed speaker definitions, installs others from files and
 * removes those not in use. An import goes from the file dialog to an asynchronous verification by
 * the library model; the result is queued in the window, so that one file at a time is judged,
 * asked about and imported. Before importing, the file is compared with what the open project
 * uses, and losses or double definitions need the user's consent. The table's delegate reports
 * uninstall clicks, which are refused while the project uses the definition. The callbacks of an
 * import can outlive the window, so they hold guarded pointers.
 */
#include "system/window/woxmanagerwindow.h"

#include "modelgui/extendedbusyanimation.h"
#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "modelgui/savefiledialog.h"
#include "system/library/speakerlibrary.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/designerfiletypes.h"
#include "system/model/scenariodbmanager.h"
#include "system/model/woxfilesmodel.h"
#include "system/window/woxfilesdelegate.h"

#include <QApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

class Ui_WoxManagerWindow
{
public:
    void setupUi(QDialog *window)
    {
        window->setObjectName(QStringLiteral("WoxManagerWindow"));
        window->resize(576, 498);
        verticalLayout = new QVBoxLayout(window);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        woxTable = new QTableView(window);
        woxTable->setObjectName(QStringLiteral("woxTable"));
        woxTable->setFocusPolicy(Qt::NoFocus);
        woxTable->setSelectionMode(QAbstractItemView::NoSelection);
        woxTable->setProperty("joinWithBelow", true);
        woxTable->setProperty("hasHeader", true);
        woxTable->horizontalHeader()->setDefaultSectionSize(120);
        woxTable->horizontalHeader()->setHighlightSections(false);
        woxTable->verticalHeader()->hide();
        woxTable->verticalHeader()->setDefaultSectionSize(60);
        verticalLayout->addWidget(woxTable);
        installButton = new QPushButton(window);
        installButton->setObjectName(QStringLiteral("installButton"));
        installButton->setProperty("joinWithAbove", true);
        verticalLayout->addWidget(installButton);
        window->setWindowTitle(WoxManagerWindow::tr("Speaker Definition Manager"));
        installButton->setText(WoxManagerWindow::tr("Install Speaker Definition ..."));
    }

    QVBoxLayout *verticalLayout = nullptr;
    QTableView *woxTable = nullptr;
    QPushButton *installButton = nullptr;
};

namespace {

// Messages name definition files by their extension in upper case.
const QString Wox = DesignerFileTypes::SpeakerDefinitionExtension.toUpper();

QString errorTitle()
{
    return WoxManagerWindow::tr("Error Installing Speaker Definition");
}

void reportUnreadable(QWidget *parent)
{
    QMessageBox::critical(parent, errorTitle(), WoxManagerWindow::tr("Sorry, but I cannot read this %1 file.").arg(Wox),
                          QMessageBox::Ok);
}

bool confirmReplacement(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, WoxManagerWindow::tr("Replace Installed Speaker Definition?"), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    // The texts quote file and definition names, which read as markup would lose their "<...>" parts.
    box.setTextFormat(Qt::PlainText);
    // Return, Escape and closing the box all mean no; only choosing OK itself replaces the
    // definition.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

// The ids that the project uses of the installed definition of the same wox id and that the verified file does not
// define, the project's systems of that definition that the file makes of another category, its clusters whose setup
// the file defines with other speakers or not, and its cabinets set to a filter setting the file no longer has in
// its place.
QStringList idsLostByReplacing(const WoxFilesModel *files, const SpeakerLibraryModel *library,
                               const SpeakerLibraryModel::VerifyResult &verified)
{
    const SpeakerLibrary *installed = library->speakerLibrary();
    // A definition that is not installed yet replaces nothing, so nothing can be lost. The check
    // also guards the lookup of its description below.
    if (!installed || !installed->woxIds().contains(verified.woxId))
        return {};
    const WoxDescription replaced = installed->woxDescription(verified.woxId);
    QStringList lost;
    // With S1 and S2 of the installed definition in use and a file that defines only S1, S2 is
    // listed.
    for (const QString &id : files->idsInUse(replaced)) {
        if (!verified.definedIds.contains(id))
            lost << id;
    }
    // Only systems that the file still defines are compared further; an absent one in use is
    // already listed above, and value() would give a default-constructed description for it.
    QMap<QString, SpeakerSystemDescription> kept;
    for (const QString &id : replaced.systemIds) {
        if (verified.systems.contains(id))
            kept.insert(id, verified.systems.value(id));
    }
    // Components are picked the same way: one without an entry in the file's filter settings is
    // left out rather than passed on with an empty list.
    QMap<QString, QStringList> settings;
    for (const QString &id : replaced.componentIds) {
        if (verified.filterSettings.contains(id))
            settings.insert(id, verified.filterSettings.value(id));
    }
    return lost + files->clusterSetupsChangedBy(kept) + files->filterSettingsLostBy(settings);
}

// The ids that the project takes from other installed definitions and that the verified file defines as well: the
// library holds one definition of each, the one of the file it reads last.
QStringList idsRedefinedByInstalling(const WoxFilesModel *files, const SpeakerLibraryModel *library,
                                     const SpeakerLibraryModel::VerifyResult &verified, QStringList *owners)
{
    const SpeakerLibrary *installed = library->speakerLibrary();
    if (!installed)
        return {};
    QStringList redefined;
    for (const QString &woxId : installed->woxIds()) {
        // This definition's own ids are replaced together with it, which idsLostByReplacing()
        // judges.
        if (woxId == verified.woxId)
            continue;
        const WoxDescription other = installed->woxDescription(woxId);
        bool owns = false;
        for (const QString &id : files->idsInUse(other)) {
            // An id held by several installed definitions is listed once, and only the first of
            // them is named as its owner. If two definitions both hold S1, S1 is in use and the
            // file defines it, the list gets S1 and the owners get the first definition's name;
            // the second is named only if it adds another id.
            if (verified.definedIds.contains(id) && !redefined.contains(id)) {
                redefined << id;
                owns = true;
            }
        }
        if (owns)
            *owners << other.displayName();
    }
    return redefined;
}

bool confirmRedefinition(QWidget *parent, const QString &fileName, const QStringList &redefined,
                         const QStringList &owners)
{
    // This form of arg() fills all three places in one pass, so a "%2" that happens to stand in an
    // id or file name stays plain text instead of being replaced in turn.
    QMessageBox box(QMessageBox::Warning, WoxManagerWindow::tr("Speaker Definition in Use"),
                    WoxManagerWindow::tr("The open project uses %1 of the installed speaker definition %2, which %3 "
                                         "defines as well. The speaker library holds one definition of each, so "
                                         "installing it changes the loudspeakers of the project or leaves its own "
                                         "definition unused. Install it all the same?")
                        .arg(redefined.join(QStringLiteral(", ")), owners.join(QStringLiteral(", ")), fileName),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

bool confirmLoss(QWidget *parent, const QString &fileName, const QStringList &lost)
{
    QMessageBox box(QMessageBox::Warning, WoxManagerWindow::tr("Speaker Definition in Use"),
                    WoxManagerWindow::tr("The open project uses %1, which %2 does not define. Installing it removes "
                                         "them from the speaker library, and the project can no longer be predicted "
                                         "until they are installed again. Install it all the same?")
                        .arg(lost.join(QStringLiteral(", ")), fileName),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

} // namespace

WoxManagerWindow::WoxManagerWindow(ScenarioDbManager *manager, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui_WoxManagerWindow>())
    , m_library(manager->speakerLibraryModel())
    , m_files(manager->woxFilesModel())
{
    m_ui->setupUi(this);
    m_ui->installButton->setIcon(Palette::makeIcon(QStringLiteral("plus32"), Palette::DarkIcon));
    auto *delegate = new WoxFilesDelegate(m_ui->woxTable);
    m_ui->woxTable->setModel(m_files);
    m_ui->woxTable->setItemDelegate(delegate);
    connect(delegate, &WoxFilesDelegate::uninstallRequested, this, &WoxManagerWindow::performUninstall);
    QHeaderView *header = m_ui->woxTable->horizontalHeader();
    // Resize modes are set per column, and the columns exist only once the table has its model, so
    // setModel() must come first.
    header->setSectionResizeMode(WoxFilesModel::RevisionColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(WoxFilesModel::UninstallColumn, QHeaderView::Fixed);
    header->resizeSection(WoxFilesModel::UninstallColumn, 60);
    header->setSectionResizeMode(WoxFilesModel::ComponentsColumn, QHeaderView::Stretch);
    connect(m_ui->installButton, &QPushButton::clicked, this, [this] { runWoxImport(this); });
}

WoxManagerWindow::~WoxManagerWindow() = default;

QTableView *WoxManagerWindow::table() const
{
    return m_ui->woxTable;
}

QPushButton *WoxManagerWindow::installButton() const
{
    return m_ui->installButton;
}

void WoxManagerWindow::runWoxImport(QWidget *parent)
{
    QSettings settings;
    const QString start = settings.value(QLatin1String(ImportPathKey),
                                         QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .toString();
    const QString fileName = QFileDialog::getOpenFileName(
        parent, tr("Install Speaker Definition ..."), SaveFileDialog::openStart(start),
        QStringLiteral("%1 (*.%2)")
            .arg(DesignerFileTypes::SpeakerDefinitionDescription, DesignerFileTypes::SpeakerDefinitionExtension));
    if (fileName.isEmpty())
        return;
    tryImportWox(fileName, parent);
    // Stored when the verification has only just been started, so the path is remembered even if
    // the file turns out unreadable or the user declines the installation. A cancelled dialog
    // leaves the old path.
    settings.setValue(QLatin1String(ImportPathKey), QFileInfo(fileName).absoluteFilePath());
}

void WoxManagerWindow::tryImportWox(const QString &fileName, QWidget *parent)
{
    // Guarded, since deleting the parent can take the overlay with it while the verification or a
    // question is still running.
    QPointer<ExtendedBusyAnimation> overlay = new ExtendedBusyAnimation(QStringLiteral("://styled-busy.gif"), parent);
    overlay->setExplanation(tr("Validating %1...").arg(Wox));
    overlay->setBusy(true);
    QPointer<QWidget> guardedParent = parent;
    // The callbacks below run after this call has returned, perhaps after the window is gone, so
    // they use guarded copies and not m_library or m_files.
    QPointer<SpeakerLibraryModel> library = m_library;

    auto *watcher = new QFutureWatcher<SpeakerLibraryModel::VerifyResult>;
    // A watcher delivers its signals in the thread it lives in, and the handlers open dialogs,
    // which belong in the application's thread.
    watcher->moveToThread(qApp->thread());
    // Ends an import. The watcher has no parent, so this is where it gets deleted. Disconnecting
    // first keeps the finished signal of a cancelled future from reaching a handler after the
    // clean-up, and deleteLater() is needed because this can run inside one of the watcher's own
    // signals.
    const auto finish = [watcher, overlay] {
        QObject::disconnect(watcher, nullptr, nullptr, nullptr);
        watcher->deleteLater();
        delete overlay.data();
    };
    QPointer<WoxFilesModel> files = m_files;
    // A refusal at either question just returns; decideAbout() cleans up afterwards. Both checks
    // look at the project and the library as they are at this moment, not as they were when the
    // verification began.
    const auto install = [fileName, guardedParent, overlay, library,
                          files](const SpeakerLibraryModel::VerifyResult &verified) {
        // Another version of an installed definition may lack what the project uses; the project would lose it.
        const QStringList lost = files && library ? idsLostByReplacing(files, library, verified) : QStringList();
        if (!lost.isEmpty()) {
            if (overlay) {
                overlay->setBusy(false);
                overlay->hide();
            }
            if (!confirmLoss(guardedParent, fileName, lost))
                return;
        }
        // Another definition's system or component in use, defined again by the file: one of the two gives way.
        QStringList owners;
        const QStringList redefined
            = files && library ? idsRedefinedByInstalling(files, library, verified, &owners) : QStringList();
        if (!redefined.isEmpty()) {
            if (overlay) {
                overlay->setBusy(false);
                overlay->hide();
            }
            if (!confirmRedefinition(guardedParent, fileName, redefined, owners))
                return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (overlay) {
            overlay->setExplanation(tr("Importing %1...").arg(Wox));
            overlay->setBusy(true);
        }
        // Lets the overlay show its new text before the import occupies this thread. User input
        // stays queued, so no click can start something else in between.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const bool done = library && library->importVerified(verified);
        QApplication::restoreOverrideCursor();
        // A refused or failed copy must not pass for an installation.
        if (!done) {
            QelGui::showPlainTextMessage(guardedParent, QMessageBox::Critical, errorTitle(),
                                         tr("The speaker definition %1 could not be installed.").arg(fileName));
        }
    };

    const auto decideAbout = [=](const SpeakerLibraryModel::VerifyResult &result) {
        try {
            // A new definition or a newer version than the installed one goes straight to
            // install(); the same or an older version needs a yes first. As install() adds its own
            // questions, one file can lead to three in a row: replace, lose ids, redefine ids.
            switch (result.state) {
            case SpeakerLibraryModel::NotInstalled:
            case SpeakerLibraryModel::OlderInstalled:
                install(result);
                break;
            case SpeakerLibraryModel::Incompatible:
                QMessageBox::critical(guardedParent, errorTitle(),
                                      tr("The %1 you are trying to import is not compatible with this application "
                                         "version.")
                                          .arg(DesignerFileTypes::SpeakerDefinitionDescription),
                                      QMessageBox::Ok);
                break;
            case SpeakerLibraryModel::SameInstalled:
            case SpeakerLibraryModel::NewerInstalled: {
                if (overlay) {
                    overlay->setBusy(false);
                    overlay->hide();
                }
                const QString text = result.state == SpeakerLibraryModel::SameInstalled
                                         ? tr("This speaker definition seems to be readily installed. Do you want "
                                              "to overwrite it with %1?")
                                         : tr("A newer version of this speaker definition is readily installed. Do "
                                              "you want to replace it with %1?");
                if (confirmReplacement(guardedParent, text.arg(fileName)))
                    install(result);
                break;
            }
            default:
                reportUnreadable(guardedParent);
                break;
            }
        } catch (const std::exception &e) {
            // Caught here so that finish() below still runs and the exception does not pass
            // through decideWaiting(), where m_deciding would stay set and block all later
            // decisions.
            qWarning().noquote() << "Installing" << fileName << "ended:" << e.what();
        }
        finish();
    };

    // Without the window there is no queue. The decision then runs at once, which it can because
    // it uses none of the window's members.
    const QPointer<WoxManagerWindow> self(this);
    connect(watcher, &QFutureWatcherBase::finished, qApp, [=] {
        // A cancelled future emits finished too; the canceled handler cleans up and reports for
        // it, and there may be no result to read.
        if (watcher->isCanceled() || watcher->future().resultCount() == 0)
            return;
        const SpeakerLibraryModel::VerifyResult verified = watcher->result();
        const auto decide = [=] {
            // Judged again: a decision taken since the verification may have installed this definition. A scan
            // running meanwhile has the tables half read; the verification's judgement stands then.
            SpeakerLibraryModel::VerifyResult result = verified;
            // Two files of the same new definition may both have been verified as NotInstalled.
            // Once the first is installed, the second gets a fresh state here and can meet the
            // replacement question instead of passing as new.
            if (library && !library->speakerLibrary()->isScanning())
                result.state = library->currentState(result);
            decideAbout(result);
        };
        // A question still open about another file, or its installation, decides first.
        if (self)
            self->decideInTurn(decide);
        else
            decide();
    });
    connect(watcher, &QFutureWatcherBase::canceled, qApp, [=] {
        finish();
        reportUnreadable(guardedParent);
    });
    // Set only after the connections, so that no signal of a quick verification is missed.
    watcher->setFuture(m_library->verifyFile(fileName));
}

void WoxManagerWindow::decideInTurn(std::function<void()> decision)
{
    m_waitingDecisions.append(std::move(decision));
    decideWaiting();
}

void WoxManagerWindow::decideWaiting()
{
    // A message box runs its own event loop, in which another verification can finish. With the
    // first file's question open, the second file's decision is appended, returns here, and is run
    // by the loop below once the first is settled.
    if (m_deciding)
        return;
    const QPointer<WoxManagerWindow> self(this);
    while (!m_waitingDecisions.isEmpty()) {
        // Taken out of the list before it runs: this local copy stays alive even if the window is
        // destroyed while the decision's dialogs are open.
        const std::function<void()> decision = m_waitingDecisions.takeFirst();
        m_deciding = true;
        decision();
        // From here on no member may be touched, not even m_deciding.
        if (!self)
            return;
        m_deciding = false;
    }
}

void WoxManagerWindow::performUninstall(const QString &woxId)
{
    // The id is the one the button was made with; everything else is looked up anew, so the usage
    // check below sees the project as it is now.
    const WoxDescription description = m_library->speakerLibrary()->woxDescription(woxId);
    const QString name = description.displayName();
    // The button may still show a state from before the project's last change.
    if (const QStringList used = m_files->idsInUse(description); !used.isEmpty()) {
        m_files->uninstallAvailabilityChanged();
        QelGui::showPlainTextMessage(this, QMessageBox::Warning, tr("Uninstall Speaker Definition"),
                                     tr("The speaker definition %1 cannot be uninstalled: the open project uses %2.")
                                         .arg(name, used.join(QStringLiteral(", "))));
        return;
    }
    QMessageBox box(QMessageBox::Question, tr("Uninstall Speaker Definition"),
                    tr("Click \"Uninstall\" in order to irrevocably remove the speaker definition %1 from your "
                       "system.")
                        .arg(name),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    // The name's "&" is no shortcut mark.
    QPushButton *uninstall
        = box.addButton(tr("Uninstall %1").arg(QelGui::withoutMnemonics(name)), QMessageBox::AcceptRole);
    // The removal cannot be undone: Return keeps the definition.
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    // The Uninstall button is a custom one without a standard value for exec() to return, so the
    // clicked button itself is compared. Cancel, Escape and closing the box all leave the
    // definition installed.
    if (box.clickedButton() != uninstall)
        return;
    // A failed removal must not look like one that was done.
    if (!m_library->uninstallWox(woxId)) {
        QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("Error Uninstalling Speaker Definition"),
                                     tr("The speaker definition %1 could not be removed.").arg(name));
    }
}
