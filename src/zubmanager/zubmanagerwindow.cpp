#include "zubmanager/zubmanagerwindow.h"

#include "comm/connectionpulser.h"
#include "comm/devicerequest.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/submitdevicedatarequest.h"
#include "comm/vendoriddialog.h"
#include "comm/zubfirmwarerepository.h"
#include "communication/demodevicecontroller.h"
#include "communication/mockdevicedialog.h"
#include "communication/zubdevicemanager.h"
#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "modelgui/windowgeometry.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "sql/sqlitefile.h"
#include "system/library/speakerlibrary.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/devicesmodel.h"
#include "system/model/scenariodbmanager.h"
#include "system/window/systemprojectmanagementui.h"
#include "system/window/woxmanagerwindow.h"
#include "system/window/zubsystemwindow.h"
#include "tools/filesaver.h"
#include "tools/startupmarkerfile.h"
#include "zubcontroller/syncmanager.h"
#include "zubcontroller/zubcontrollerwindow.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/zubdeveloperwindow.h"
#include "zubmanager/deviceinfodialog.h"
#include "zubmanager/devtools.h"
#include "zubmanager/firmwareupdateflows.h"
#include "zubmanager/projectuploadflows.h"
#include "zubmanager/qelapplication.h"
#include "zubmanager/vendordatadialog.h"
#include "zubmanager/zubdeviceoverviewdelegate.h"
#include "zubmanager/zubdeviceoverviewmodel.h"
#include "zubmanager/zubmanagerwindowform.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>

namespace {
constexpr double MaxFontPointSize = 11.0;
// Long enough for a command's time-out and its resends; a quit must not hang on an amplifier that has gone.
constexpr int ControllerWritesAtQuitWaitMs = 2000;
constexpr int StackHeight = 120;
constexpr int WindowWidth = 700;
constexpr int MinWindowHeight = 400;
constexpr const char *ModelNameKey = "model_name";

QString applicationName()
{
    return QCoreApplication::applicationName();
}

// The firmware folder next to the executable, else the one in the application's data location.
QString firmwareFolder()
{
    const QString name = QStringLiteral("firmware");
    const QDir beside(QCoreApplication::applicationDirPath());
    if (beside.exists(name))
        return beside.absoluteFilePath(name);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).absoluteFilePath(name);
}

// The device a failed request was for; null when it has gone.
Device *deviceOfRequest(BasicRequest *request)
{
    if (auto *deviceRequest = qobject_cast<DeviceRequest *>(request))
        return deviceRequest->device();
    if (auto *write = qobject_cast<SubmitDeviceDataRequest *>(request))
        return write->device();
    return nullptr;
}

// Shows a window closed or minimised by the user as it was before: one left maximised comes back maximised.
void showAgain(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
}

// A start that did not complete left its marker. Only a file counts: a folder in its place (which stays, it may be
// someone's) cannot be removed at the end of a start and would offer a reset at every one.
bool markerLeftBehind(const QString &suffix)
{
    return QFileInfo(startupMarkerFile(suffix)->fileName()).isFile();
}

// Creates (truncates) the marker; it stays empty. On a fresh profile nothing may have made the data folder yet.
void createMarker(const QString &suffix)
{
    auto marker = startupMarkerFile(suffix);
    const QString folder = QFileInfo(marker->fileName()).absolutePath();
    if (!QDir().mkpath(folder))
        qWarning().noquote() << "Cannot create the data folder" << folder;
    if (!marker->open(QIODevice::WriteOnly | QIODevice::Truncate))
        qWarning().noquote() << "Cannot create the start-up marker" << marker->fileName() << marker->errorString();
}
} // namespace

ZubManagerWindow::ZubManagerWindow(ZUBDeviceConfigRepo *repo, int flashSizeMbit, const QHostAddress &localInterface,
                                   bool developerMode, QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<ZubManagerWindowForm>())
    , m_repo(repo)
    , m_developerMode(developerMode)
{
    m_dbManager = makeDbManager();
    m_presetManager = new PresetManager(repo, m_dbManager.get(), flashSizeMbit, this);
    m_deviceManager = new ZubDeviceManager(repo, localInterface, this);
    m_deviceTableModel = new ZubDeviceOverviewModel(m_deviceManager, repo, developerMode, this);
    m_deviceTableModel->setProjectDeviceTypeId(m_presetManager->currentDeviceTypeId());
    m_firmwareRepository = new ZubFirmwareRepository(firmwareFolder(), this);
    m_firmwareFlows = new FirmwareUpdateFlows(this, m_deviceManager, m_firmwareRepository, this);
    m_demoDeviceController = new DemoDeviceController(repo, m_deviceManager, this);
    m_projectUploadFlows = new ProjectUploadFlows(
        this, repo, [this](int row) { return m_deviceTableModel->deviceForRow(row); },
        [this](Device *device) { return m_firmwareFlows->updateFirmwareBeforeGoingOn(device); }, this);
    m_projectUploadFlows->setProject(m_dbManager.get(), m_presetManager);
    m_projectUploadFlows->setDemoDeviceController(m_demoDeviceController);
    m_devTools = new DevTools(m_deviceManager->slipDataExchanger(), m_presetManager, m_deviceTableModel, this);
    m_mockDeviceDialog = new MockDeviceDialog(repo, m_deviceManager, this);

    // Large desktop fonts make the fixed-width window overflow; the scale below follows the font.
    QFont font = QApplication::font();
    const double fontSizeBefore = font.pointSizeF();
    if (fontSizeBefore > MaxFontPointSize) {
        font.setPointSizeF(MaxFontPointSize);
        QApplication::setFont(font);
    }
    // Links of rich texts (the About box) take their colour from the application palette.
    QApplication::setPalette(Palette::withLinkColours(QApplication::palette()));
    const double scale = QelGui::computeScalingFactor(this);
    qDebug() << "UI layout dimensions:"
             << "font size (pt):" << fontSizeBefore << QApplication::font().pointSizeF() << ", logical dpi:"
             << logicalDpiX() << logicalDpiY() << ", physical dpi:" << physicalDpiX() << physicalDpiY()
             << ", scale factor:" << scale;

    m_ui->setupUi(this);
    m_ui->leftStack->setFixedHeight(int(StackHeight * scale));
    m_ui->rightStack->setFixedHeight(int(StackHeight * scale));
    setWindowTitle(tr("%1 Manager").arg(applicationName()));
    setStyleSheet(Palette::buildApplicationStylesheet());
    connect(m_ui->openDeveloperButton, &QPushButton::clicked, this, &ZubManagerWindow::openDeveloper);
    connect(m_ui->openSystemButton, &QPushButton::clicked, this, &ZubManagerWindow::openSystemWindow);
    // Bounded by the screen: a raised font on a scaled laptop screen made the window wider than the screen, its right
    // half out of reach. Its panes and the device table take the narrower width.
    const QSize designed
        = WindowGeometry::minimumOnScreen(QSize(int(WindowWidth * scale), int(MinWindowHeight * scale)), this);
    setFixedWidth(designed.width());
    setMinimumHeight(designed.height());

    initDeviceTable();
    connectDeviceActions();
    QAbstractItemModel *presetList = m_presetManager->presetListModel();
    connect(presetList, &QAbstractItemModel::rowsRemoved, this, &ZubManagerWindow::updateProjectSummary);
    connect(presetList, &QAbstractItemModel::rowsInserted, this, &ZubManagerWindow::updateProjectSummary);
    connect(presetList, &QAbstractItemModel::modelReset, this, &ZubManagerWindow::updateProjectSummary);
    connect(m_presetManager, &PresetManager::deviceTypeChanged, this, &ZubManagerWindow::updateProjectSummary);
    // Of the project settings the summary shows only the model name, which the developer window edits.
    if (ProjectSettings *settings = m_dbManager->projectSettings()) {
        connect(settings, &SqlSingeltonTable::somethingChanged, this, [this](const QString &column) {
            if (column == QLatin1String(ModelNameKey))
                updateProjectSummary();
        });
    }
    connect(m_presetManager, &PresetManager::deviceTypeChanged, m_deviceTableModel,
            &ZubDeviceOverviewModel::setProjectDeviceTypeId);

    initMenus(developerMode);
    updateProjectSummary();
    updateUIStructure();

    // The start has completed. The designer's marker is left alone: it stays from a designer that did not finish
    // opening, so that its next opening asks about the state it left. A project in use was not opened: the marker of
    // an earlier start stays for the same reason.
    if (!m_projectInUse)
        startupMarkerFile(QLatin1String(DeveloperMarker))->remove();

    // The event loop has ended then, while the controllers, the devices and their lines are all still there.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &ZubManagerWindow::finishControllerWrites);
    if (auto *app = qobject_cast<QelApplication *>(QCoreApplication::instance())) {
        connect(app, &QelApplication::receivedMessage, this, &ZubManagerWindow::processApplicationMessage);
        connect(app, &QelApplication::fileOpenRequested, this, &ZubManagerWindow::processFileOpenRequest);
    }
}

ZubManagerWindow::~ZubManagerWindow()
{
    m_ui.reset();
    // The controller windows have no parent; they must not outlive the devices they control.
    for (const QPointer<ZubControllerWindow> &window : qAsConst(m_controllerWindows))
        delete window.data();
    m_controllerWindows.clear();
    // The developer window has no parent; it goes with the application's last service objects.
    const bool developerOpened = !m_developerWindow.isNull();
    delete m_developerWindow.data();
    // A quit is no failed start: a designer still computing its first curves leaves no marker for the next start.
    if (developerOpened)
        startupMarkerFile(QLatin1String(DeveloperMarker))->remove();
    // The designer before its database.
    delete m_systemWindow.data();
    delete m_woxManager.data();
    m_scenarioDb.reset();
    m_dbManager.reset();
}

void ZubManagerWindow::initDeviceTable()
{
    QTableView *view = m_ui->deviceTableView;
    view->setProperty("hasHeader", true);
    view->setModel(m_deviceTableModel);
    view->verticalHeader()->hide();
    QHeaderView *header = view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionsClickable(false);
    new ZubDeviceOverviewDelegate(view);
}

void ZubManagerWindow::connectDeviceActions()
{
    ZubDeviceOverviewModel *model = m_deviceTableModel;
    connect(model, &ZubDeviceOverviewModel::showDeviceInfoRequested, this, &ZubManagerWindow::showDeviceInfo);
    connect(model, &ZubDeviceOverviewModel::openVendorIdDialogRequested, this, &ZubManagerWindow::openVendorIdDialog);
    connect(model, &ZubDeviceOverviewModel::openVendorDataDialogRequested, this,
            &ZubManagerWindow::openVendorDataDialog);
    connect(model, &ZubDeviceOverviewModel::refreshDeviceRequested, this, &ZubManagerWindow::refreshDevice);
    connect(model, &ZubDeviceOverviewModel::toggleControllerRequested, this, &ZubManagerWindow::toggleControllerShown);
    connect(model, &ZubDeviceOverviewModel::setInputFailed, this, &ZubManagerWindow::showSetInputError);
    connect(model, &ZubDeviceOverviewModel::presetRecallFailed, this, &ZubManagerWindow::showPresetRecallError);
    connect(model, &ZubDeviceOverviewModel::guidedFirmwareUpdateRequested, this,
            &ZubManagerWindow::guidedFirmwareUpdate);
    connect(model, &ZubDeviceOverviewModel::guidedFirmwareUploadRequested, this,
            &ZubManagerWindow::guidedFirmwareUpload);
    connect(model, &ZubDeviceOverviewModel::switchToFirmwareUploadRequested, this,
            &ZubManagerWindow::switchToFirmwareUpload);
    connect(model, &ZubDeviceOverviewModel::uploadDddRequested, this, &ZubManagerWindow::uploadDdd);
    connect(model, &ZubDeviceOverviewModel::uploadDeveloperProjectRequested, this,
            &ZubManagerWindow::uploadDeveloperProject);
    connect(model, &ZubDeviceOverviewModel::eraseFlashRequested, this, &ZubManagerWindow::eraseFlash);
}

void ZubManagerWindow::showDeviceInfo(int row)
{
    Device *device = m_deviceTableModel->deviceForRow(row);
    if (!device)
        return;
    DeviceInfoDialog dialog(device, m_repo, this);
    dialog.exec();
}

void ZubManagerWindow::openVendorIdDialog(int row)
{
    Device *device = m_deviceTableModel->deviceForRow(row);
    if (!device || !device->isOnline()) {
        qWarning() << "change vendor id: Device is offline.";
        return;
    }
    VendorIdDialog dialog(device, this);
    dialog.exec();
}

void ZubManagerWindow::openVendorDataDialog(int row)
{
    Device *device = m_deviceTableModel->deviceForRow(row);
    if (!device || !device->isOnline()) {
        qWarning() << "open vendor data: Device is offline.";
        return;
    }
    VendorDataDialog dialog(device, m_repo, this);
    dialog.exec();
}

void ZubManagerWindow::refreshDevice(int row)
{
    auto *device = qobject_cast<DirectlyConnectedDevice *>(m_deviceTableModel->deviceForRow(row));
    const SerialPortInfo port = m_deviceTableModel->portForRow(row);
    // An offline amplifier whose port is still listed: reading its data would not bring it back (nor another one
    // plugged in there since); what answers on the port is identified anew.
    if (device && !device->isOnline() && !port.isNull()) {
        m_deviceManager->queryDeviceDataViaSlip(port);
        return;
    }
    if (device) {
        device->reloadDeviceData();
        // Its presets may not have been read when it was found, or found again after a restart: until they are, it
        // has no current preset, or still shows those it had before.
        device->retrievePresetList();
        return;
    }
    if (!port.isNull()) {
        m_deviceManager->queryDeviceDataViaSlip(port);
        return;
    }
    qWarning() << "refreshDevice is not implemented for this type";
}

void ZubManagerWindow::showSetInputError(BasicRequest *request, BasicRequest::FailureReason reason)
{
    showRequestError(request, reason,
                     {tr("Input Switch Failed"),
                      tr("We couldn't get an answer from \"%1\" to our request to switch the input."),
                      tr("\"%1\" rejected our request to switch the input. (Error %2)"),
                      tr("Oops! Looks like there is an application error. The input switch on \"%1\" probably "
                         "didn't work (technical reason #%2). Please contact support.")});
}

void ZubManagerWindow::showPresetRecallError(BasicRequest *request, BasicRequest::FailureReason reason)
{
    showRequestError(request, reason,
                     {tr("Preset Recall Failed"),
                      tr("We couldn't get an answer from \"%1\" to our preset recall request."),
                      tr("\"%1\" rejected our request to recall the preset. (Error %2)"),
                      tr("Oops! Looks like there is an application error. The preset recall on \"%1\" probably "
                         "didn't work (technical reason #%2). Please contact support.")});
}

void ZubManagerWindow::showRequestError(BasicRequest *request, BasicRequest::FailureReason reason,
                                        const RequestErrorTexts &texts)
{
    const Device *device = deviceOfRequest(request);
    const QString name = device ? device->name() : QString();
    // The device's name may hold characters that look like markup or like a placeholder ("%2"): it is filled in
    // together with the number, never before it.
    switch (reason) {
    case BasicRequest::TimedOut:
        QelGui::showPlainTextMessage(this, QMessageBox::Warning, texts.title, texts.timedOut.arg(name));
        return;
    case BasicRequest::RejectedByDevice:
        QelGui::showPlainTextMessage(
            this, QMessageBox::Warning, texts.title,
            texts.rejected.arg(name, QString::number(request ? quint16(request->error().code) : 0)));
        return;
    case BasicRequest::Aborted:
    case BasicRequest::ErrorProcessing:
        break;
    }
    QelGui::showPlainTextMessage(this, QMessageBox::Critical, texts.title,
                                 texts.internal.arg(name, QString::number(int(reason))));
}

void ZubManagerWindow::toggleControllerShown(int row, bool show)
{
    Device *device = m_deviceTableModel->deviceForRow(row);
    if (!device)
        return;
    if (show && ZubControllerWindow::isFirmwareUpdateNeeded(device->deviceData())) {
        QMessageBox box(QMessageBox::Information, tr("Firmware Update Needed"),
                        tr("In order to work with this version of %1, the firmware on \"%2\" needs an update.")
                            .arg(ZubControllerWindow::title(m_repo, device), device->name()),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        box.setTextFormat(Qt::PlainText);
        box.button(QMessageBox::Ok)->setText(tr("Update Firmware Now"));
        // The device asked about, not the row: rows move while the question is open.
        if (box.exec() != QMessageBox::Ok || !m_firmwareFlows->updateFirmwareBeforeGoingOn(device)) {
            // No window is shown, so the row's toggle must not claim one.
            if (QAction *toggle = m_deviceTableModel->actionForDevice(device, ZubDeviceOverviewModel::ControllerAction)) {
                {
                    const QSignalBlocker blocker(toggle);
                    toggle->setChecked(false);
                }
                // The blocker held back the change that the table's Controller button mirrors; only the request
                // to hide stays unsent.
                emit toggle->changed();
            }
            return;
        }
    }
    if (ConnectionPulser *pulser = m_deviceTableModel->pulserForDevice(device))
        pulser->setMonitoringPeriod(show ? ControllerMonitoringPeriod_ms : 0);

    ZubControllerWindow *window = m_controllerWindows.value(device);
    if (window) {
        if (show) {
            showAgain(window);
            window->raise();
        } else {
            window->hide();
        }
        return;
    }
    if (!show)
        return;
    window = new ZubControllerWindow(m_repo, device, m_deviceTableModel->pulserForDevice(device), m_developerMode);
    window->setStyleSheet(styleSheet());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    connect(window, &ZubControllerWindow::windowClosed, this, [this, device] {
        if (m_deviceTableModel->rowOfDevice(device) < 0)
            return;
        if (QAction *toggle = m_deviceTableModel->actionForDevice(device, ZubDeviceOverviewModel::ControllerAction))
            toggle->setChecked(false);
    });
    m_controllerWindows.insert(device, window);
}

void ZubManagerWindow::finishControllerWrites()
{
    // A value changed in a controller waits a tenth of a second for its batch; the window showed it, so the amplifier
    // must not be left without it by a quit within that time (also from a controller closed as the last window).
    QList<QPointer<SyncManager>> managers;
    for (const QPointer<ZubControllerWindow> &window : qAsConst(m_controllerWindows)) {
        if (!window)
            continue;
        window->syncManager()->sendWaitingWritesNow();
        managers.append(window->syncManager());
    }
    const auto underway = [&managers] {
        return std::any_of(managers.cbegin(), managers.cend(), [](const QPointer<SyncManager> &manager) {
            return manager && manager->hasWritesUnderway();
        });
    };
    if (!underway())
        return;
    qDebug() << "Waiting for the controllers' last changes to reach the devices...";
    const QDeadlineTimer deadline(ControllerWritesAtQuitWaitMs);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!underway() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (underway())
        qWarning() << "The last changes of a controller did not reach their device before the quit";
}

bool ZubManagerWindow::guidedFirmwareUpdate(int row)
{
    return m_firmwareFlows->guidedFirmwareUpdate(m_deviceTableModel->deviceForRow(row));
}

void ZubManagerWindow::guidedFirmwareUpload(int row)
{
    m_firmwareFlows->guidedFirmwareUpload(m_deviceTableModel->portForRow(row), m_deviceTableModel->deviceForRow(row));
}

void ZubManagerWindow::switchToFirmwareUpload(int row)
{
    m_firmwareFlows->switchToFirmwareUpload(m_deviceTableModel->portForRow(row));
}

bool ZubManagerWindow::carryOutUsbDriveFwu(const SerialPortInfo &port, const QString &path)
{
    return m_firmwareFlows->carryOutUsbDriveFwu(port, path);
}

bool ZubManagerWindow::carryOutV2Fwu(DirectlyConnectedDevice *device, const QString &path,
                                     const FirmwareVersionNumber &version)
{
    return m_firmwareFlows->carryOutV2Fwu(device, path, version);
}

void ZubManagerWindow::uploadDdd(int row)
{
    m_projectUploadFlows->uploadDdd(row);
}

void ZubManagerWindow::uploadDeveloperProject(int row)
{
    m_projectUploadFlows->uploadDeveloperProject(row);
}

void ZubManagerWindow::eraseFlash(int row)
{
    m_projectUploadFlows->eraseFlash(row);
}

std::unique_ptr<DbManager> ZubManagerWindow::openDddInternal(const QString &path)
{
    return m_projectUploadFlows->openDddInternal(path);
}

void ZubManagerWindow::switchDemoDevices(bool on)
{
    m_demoDeviceController->setActive(on);
    const QStringList &problems = m_demoDeviceController->problems();
    if (!on || problems.isEmpty() || m_demoProblemsShown)
        return;
    m_demoProblemsShown = true;
    QStringList items;
    for (const QString &problem : problems)
        items << QStringLiteral("<li>%1</li>").arg(problem.toHtmlEscaped());
    QMessageBox::warning(this, tr("Demo Devices"),
                         tr("<p>A demo device could not be built:</p><ul>%1</ul>").arg(items.join(QString())));
}

void ZubManagerWindow::createDemoDeviceFromDdd()
{
    m_projectUploadFlows->createDemoDeviceFromDdd();
}

void ZubManagerWindow::initMenus(bool developerMode)
{
    QMenu *help = menuBar()->addMenu(tr("&Help"));
    QAction *demo = help->addAction(tr("Demo Devices"));
    demo->setObjectName(QStringLiteral("demoDevicesAction"));
    demo->setCheckable(true);
    demo->setChecked(false);
    connect(demo, &QAction::toggled, this, &ZubManagerWindow::switchDemoDevices);
    help->addSeparator();
    QAction *about = help->addAction(
        tr("About %1 %2...").arg(QCoreApplication::organizationName(), applicationName()));
    about->setObjectName(QStringLiteral("aboutAction"));
    connect(about, &QAction::triggered, this, &ZubManagerWindow::showAbout);

    if (!developerMode)
        return;
    QMenu *developer = menuBar()->addMenu(tr("&Developer"));
    QAction *devTools = developer->addAction(tr("Show devtools"));
    devTools->setObjectName(QStringLiteral("showDevToolsAction"));
    devTools->setShortcut(QKeySequence(Qt::Key_F12));
    connect(devTools, &QAction::triggered, m_devTools, [this] {
        showAgain(m_devTools);
        m_devTools->raise();
        m_devTools->activateWindow();
    });
    QAction *mockDevices = developer->addAction(tr("Show Mock Device Manager"));
    mockDevices->setObjectName(QStringLiteral("showMockDevicesAction"));
    mockDevices->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F12));
    connect(mockDevices, &QAction::triggered, m_mockDeviceDialog, [this] { showAgain(m_mockDeviceDialog); });
}

void ZubManagerWindow::updateUIStructure()
{
    m_ui->leftStack->setCurrentWidget(m_ui->developerBox);
    m_ui->rightStack->setCurrentWidget(m_ui->zubSystemBox);
    m_ui->leftStack->setVisible(true);
    m_ui->rightStack->setVisible(true);
    m_ui->openDeveloperButton->setEnabled(true);
}

void ZubManagerWindow::updateProjectSummary()
{
    const int typeId = m_presetManager->currentDeviceTypeId();
    QString text;
    if (typeId != 0) {
        const ProjectSettings *settings = m_dbManager ? m_dbManager->projectSettings() : nullptr;
        const QString modelName = settings ? settings->modelName() : QString();
        text = QStringLiteral("<h3>%1</h3>").arg(modelName.toHtmlEscaped())
            + tr("%n Preset(s), based on: %1", nullptr, m_presetManager->nPresets())
                  .arg(m_repo->deviceNameByTypeId(typeId));
    } else {
        text = tr("No %1 Designer project is opened so far.").arg(applicationName());
    }
    m_ui->developerSummary->setText(text);
}

void ZubManagerWindow::openDeveloper()
{
    if (!m_developerWindow) {
        // A working project that never opened, or an unreadable one left in place by a failed dump: every change
        // made there would be lost.
        const DbManager::FileState state = m_dbManager->fileState();
        if (state == DbManager::FileState::NotOpen || state == DbManager::FileState::Invalid) {
            const QString text = m_projectInUse ? projectInUseText()
                : QFileInfo(projectFolder()).isDir()
                ? tr("The working project \"%1\" cannot be read. Please move it away and start %2 again. Until then "
                     "no project can be opened.")
                      .arg(QDir::toNativeSeparators(DbManager::standardProjectFnam()), applicationName())
                : unusableFolderText();
            QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("Project Cannot Be Opened"), text);
            return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        createMarker(QLatin1String(DeveloperMarker));
        m_developerWindow = new ZubDeveloperWindow(m_repo, m_dbManager.get(), m_presetManager, m_deviceManager,
                                                   m_developerMode);
        QApplication::restoreOverrideCursor();
    }
    if (m_developerWindow->isHidden() || m_developerWindow->isMinimized())
        showAgain(m_developerWindow);
    m_developerWindow->raise();
}

void ZubManagerWindow::showAbout()
{
    QByteArray page;
    QFile file(QStringLiteral(":/about.html"));
    if (file.open(QIODevice::ReadOnly))
        page = file.readAll();
    const int nul = page.indexOf('\0');
    if (nul >= 0)
        page.truncate(nul);
    // The page names the Qt version in use beside the application's version.
    const QString text =
        QString::fromUtf8(page).arg(QCoreApplication::applicationVersion(), QString::fromLatin1(qVersion()));
    QMessageBox::about(this, tr("About %1 %2").arg(QCoreApplication::organizationName(), applicationName()), text);
}

void ZubManagerWindow::processApplicationMessage(const QByteArray &message)
{
    qDebug() << "Received application message:" << message;
    if (message.startsWith("raise")) {
        bringToFront();
    } else if (message.startsWith("open:")) {
        QByteArray path = message.mid(5);
        const int nul = path.indexOf('\0');
        if (nul >= 0)
            path.truncate(nul);
        processFileOpenRequest(QString::fromUtf8(path));
    } else {
        qWarning() << "Message is not understood. Ignoring.";
    }
}

void ZubManagerWindow::bringToFront()
{
    // Closed while another window kept the application running, or minimised: a second start brings it back.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    activateWindow();
    raise();
}

void ZubManagerWindow::processFileOpenRequest(const QString &path)
{
    activateWindow();
    const QString suffix = QFileInfo(path).suffix().toUpper();
    qWarning().noquote() << "Unknown Filetype" << suffix << "of" << path;
    QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("Unknown Filetype"),
                                 tr("Sorry, I don't know what to do with %1-files.").arg(suffix));
}

std::unique_ptr<DbManager> ZubManagerWindow::makeDbManager()
{
    if (markerLeftBehind(QLatin1String(DeveloperMarker)))
        runRescueBeforeOpeningDb();
    // Held by another program, the database is neither damaged nor of a newer version: every statement on it would
    // wait and fail, and moving it away would take that program's work along. It stays as it is, and so does the
    // marker of a start that did not complete, for a start once it is free.
    if (SqliteFile::isLockedElsewhere(DbManager::standardProjectFnam())) {
        qCritical().noquote() << "The working project" << DbManager::standardProjectFnam()
                              << "is locked by another program";
        m_projectInUse = true;
        QelGui::showPlainTextMessage(this, QMessageBox::Critical,
                                     tr("%1 Application State In Use").arg(applicationName()), projectInUseText());
        return DbManager::makeUnopenedProjectDbManager(m_repo);
    }
    createMarker(QLatin1String(DeveloperMarker));
    std::unique_ptr<DbManager> db = DbManager::makeProjectDbManager(m_repo);
    // Without its folder there was no database to dump and none can be made afresh: a reset would only claim one.
    if (!QFileInfo(projectFolder()).isDir()) {
        qCritical().noquote() << "The data folder" << projectFolder() << "cannot be created";
        QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("%1 Data Folder Unusable").arg(applicationName()),
                                     unusableFolderText());
        return db;
    }
    if (db->fileState() != DbManager::FileState::Ok) {
        qDebug() << "Project DB couldn't be read...";
        db.reset();
        runRescueAfterOpeningDb();
        db = DbManager::makeProjectDbManager(m_repo);
    }
    return db;
}

QString ZubManagerWindow::projectFolder()
{
    return QFileInfo(DbManager::standardProjectFnam()).absolutePath();
}

QString ZubManagerWindow::unusableFolderText() const
{
    return tr("The folder \"%1\", where %2 keeps its working project, cannot be created; a file may be in its place "
              "or in that of a folder above it. Please move that file away and start %2 again. Until then no project "
              "can be opened.")
        .arg(QDir::toNativeSeparators(projectFolder()), applicationName());
}

QString ZubManagerWindow::projectInUseText() const
{
    return tr("The working project \"%1\" is in use by another program and was left as it is. Please close that "
              "program and start %2 again. Until then no project can be opened.")
        .arg(QDir::toNativeSeparators(DbManager::standardProjectFnam()), applicationName());
}

QString ZubManagerWindow::unreadableStateText(const QString &dumpName) const
{
    return tr("The application state seems to be corrupted or to come from a newer version of the software. It is "
              "reset so that %1 can start, and dumped to \"%2\" on your desktop, which may help restoring your work.")
        .arg(applicationName(), dumpName);
}

bool ZubManagerWindow::askForReset(const QString &title, const QString &resetText)
{
    QMessageBox box(QMessageBox::Critical, title,
                    tr("It seems that %1 software couldn't complete startup the last time it tried. To solve this "
                       "problem, it may be necessary to reset the application state. In this case, a rescue file is "
                       "dumped to your desktop which can help our support team in restoring your work.")
                        .arg(applicationName()),
                    QMessageBox::NoButton, this);
    QPushButton *reset = box.addButton(resetText, QMessageBox::AcceptRole);
    box.addButton(tr("Retry Starting without Reset"), QMessageBox::RejectRole);
    box.setDefaultButton(reset);
    box.exec();
    return box.clickedButton() == reset;
}

void ZubManagerWindow::runRescueBeforeOpeningDb()
{
    if (askForReset(tr("%1 Startup Problem").arg(applicationName()), tr("Reset Application State")))
        dumpRescueFile();
}

void ZubManagerWindow::runRescueAfterOpeningDb()
{
    // The name the dump gets: an earlier dump may have the plain one.
    const QString dump = dumpTarget(DbManager::workingDatabaseFiles(), QLatin1String(RescueDumpName));
    QMessageBox::critical(this, tr("%1 Application State Unreadable").arg(applicationName()),
                          unreadableStateText(QFileInfo(dump).fileName()), QMessageBox::Ok);
    dumpRescueFile();
}

void ZubManagerWindow::dumpRescueFile()
{
    // A database left in place is still the remembered project, with its unsaved changes.
    if (!dumpToDesktop(DbManager::workingDatabaseFiles(), QLatin1String(RescueDumpName)))
        return;
    // The next project start begins without a remembered project and without unsaved changes.
    QSettings settings;
    settings.remove(QStringLiteral("projectFnam"));
    settings.remove(QStringLiteral("isProjectDirty"));
}

QString ZubManagerWindow::dumpTarget(const QStringList &dbFiles, const QString &dumpName)
{
    const QDir desktop(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    const QString dbPath = dbFiles.value(0);
    // A name is free only when none of the dump's files is there: a journal left of an earlier dump would be taken
    // for this one's, and this one's would stay beside the fresh working database.
    const auto taken = [&dbFiles, &dbPath](const QString &name) {
        for (const QString &file : dbFiles) {
            if (QFileInfo::exists(name + file.mid(dbPath.size())))
                return true;
        }
        return false;
    };
    QString target = desktop.filePath(dumpName);
    for (int n = 1; taken(target); ++n)
        target = desktop.filePath(QStringLiteral("%1 (%2)").arg(dumpName).arg(n));
    return target;
}

bool ZubManagerWindow::dumpToDesktop(const QStringList &dbFiles, const QString &dumpName)
{
    // The database first, then the files SQLite keeps beside it (a dump taken mid-write is unreadable without its
    // journal); each goes under the dump's name with its own suffix.
    const QString dbPath = dbFiles.value(0);
    // Gone since the crash (removed by hand): nothing to rescue, and the state is reset all the same.
    if (!QFileInfo::exists(dbPath)) {
        qDebug() << "No working database at" << dbPath << "to dump";
        return true;
    }
    const QString desktopPath = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString target = dumpTarget(dbFiles, dumpName);
    qDebug() << "Moving" << dbPath << "to" << target;

    // Many Linux desktops have no desktop folder until something is put there.
    // A desktop on another drive takes a copy: the working database may go only once its dump is complete.
    const auto failed = [this, &target, &dbPath] {
        QelGui::showPlainTextMessage(this, QMessageBox::Warning, tr("%1 Rescue Dump Failed").arg(applicationName()),
                                     tr("The rescue file could not be written to \"%1\". The application state "
                                        "stays in \"%2\".")
                                         .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(dbPath)));
        return false;
    };
    QString error = QStringLiteral("The desktop folder cannot be made");
    const bool moved = QDir().mkpath(desktopPath) && FileSaver::move(dbPath, target, &error);
    if (!moved) {
        qWarning() << "Rescue dump failed: cannot move" << dbPath << "to" << target << ":" << error;
        return failed();
    }
    QStringList dumped {dbPath};
    for (const QString &side : dbFiles.mid(1)) {
        if (!QFileInfo::exists(side))
            continue;
        if (FileSaver::move(side, target + side.mid(dbPath.size()), &error)) {
            dumped << side;
            continue;
        }
        qWarning() << "Rescue dump failed: cannot move" << side << "along with the database:" << error;
        // A dump taken mid-write is unreadable without its journal, and the journal left here would be dropped by
        // the fresh working database: everything goes back, and the state stays as it was.
        for (const QString &file : qAsConst(dumped)) {
            if (!FileSaver::move(target + file.mid(dbPath.size()), file, &error))
                qWarning() << "Cannot move" << target + file.mid(dbPath.size()) << "back to" << file << ":" << error;
        }
        return failed();
    }
    return true;
}

std::shared_ptr<ScenarioDbManager> ZubManagerWindow::makeScenarioDbManager(QString *failure)
{
    if (markerLeftBehind(QLatin1String(ScenarioMarker)))
        runRescueBeforeOpeningScenario();
    // Held by another program: not damaged, and not to be moved away with that program's work.
    const QString working = ScenarioDbManager::standardProjectFnam();
    if (SqliteFile::isLockedElsewhere(working)) {
        const QString text = tr("The designer's working database \"%1\" is in use by another program and was left as "
                                "it is. Please close that program and try again.")
                                 .arg(QDir::toNativeSeparators(working));
        qCritical().noquote() << "Scenario DB couldn't be made:" << text;
        if (failure)
            *failure = text;
        return nullptr;
    }
    createMarker(QLatin1String(ScenarioMarker));
    auto *library = new SpeakerLibraryModel(
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)), this);
    const auto giveUp = [&](std::shared_ptr<ScenarioDbManager> &db, const QString &text) {
        qCritical().noquote() << "Scenario DB couldn't be made:" << text;
        if (failure)
            *failure = text;
        // The manager uses the library up to its end.
        db.reset();
        delete library;
        startupMarkerFile(QLatin1String(ScenarioMarker))->remove();
        return nullptr;
    };
    // A manager that stopped below stage 2 has no models: it is as unusable as an unreadable file. Speaker
    // definitions that the project uses but the library lacks leave a readable project.
    const auto readable = [](const std::shared_ptr<ScenarioDbManager> &db) {
        if (!db || db->initialisationStage() < 2)
            return false;
        const ScenarioDbManager::FileState state = db->fileState();
        return state == ScenarioDbManager::Ok || state == ScenarioDbManager::SpeakerDefinitionsMissing;
    };
    const auto reasonOf = [](const std::shared_ptr<ScenarioDbManager> &db) {
        if (!db)
            return tr("The database could not be made.");
        if (!db->failureReason().isEmpty())
            return db->failureReason();
        return tr("The database is in state %1.").arg(int(db->fileState()));
    };
    std::shared_ptr<ScenarioDbManager> db;
    // Without its folder the library can neither list nor take definitions; what is in the folder's place may be
    // the user's and stays.
    if (!library->speakerLibrary()->hasFolder())
        return giveUp(db,
                      tr("The speaker library folder \"%1\" cannot be created; a file may be in its place.\n\nThe "
                         "working project was left in place. Please move that file away.")
                          .arg(QDir::toNativeSeparators(library->speakerLibrary()->libraryFolder().path())));
    db = ScenarioDbManager::makeProjectDbManager(m_repo, library);
    // A file of the installation, not the user's work, is at fault: the working database stays where it is.
    if (db && db->isDataFileUnreadable())
        return giveUp(db,
                      tr("A data file of WEM cannot be read: %1\n\nThe working project was left in place. "
                         "Please reinstall the application.")
                          .arg(db->failureReason()));
    if (!readable(db)) {
        qDebug() << "Scenario DB couldn't be read: fileState" << (db ? db->fileState() : -1);
        db.reset();
        runRescueAfterOpeningScenario();
        db = ScenarioDbManager::makeProjectDbManager(m_repo, library);
    }
    if (!readable(db))
        return giveUp(db, tr("The designer's working database could not be opened: %1").arg(reasonOf(db)));
    if (db->fileState() == ScenarioDbManager::SpeakerDefinitionsMissing) {
        const QStringList missing = db->devicesModel()->missingDefinitions();
        qWarning().noquote() << "Scenario uses speaker definitions that are not installed:" << missing.join(", ");
        // An id per missing definition would make the box of a large project far wider than the screen, its button
        // out of reach: the first ones stand for the rest, the log names them all.
        constexpr int ShownIds = 10;
        QString ids = missing.mid(0, ShownIds).join(QStringLiteral(", "));
        if (missing.size() > ShownIds)
            ids += tr(" and %n more", nullptr, int(missing.size()) - ShownIds);
        QelGui::showPlainTextMessage(
            this, QMessageBox::Warning, tr("Speaker Definitions Missing"),
            tr("The project uses speaker systems or components whose speaker definitions are not installed: %1. These "
               "systems cannot be predicted until their definitions are installed again.")
                .arg(ids));
    }
    return db;
}

ZubSystemWindow *ZubManagerWindow::systemWindow() const
{
    return m_systemWindow.data();
}

void ZubManagerWindow::openSystemWindow()
{
    if (!m_systemWindow) {
        QString failure;
        m_scenarioDb = makeScenarioDbManager(&failure);
        if (!m_scenarioDb) {
            QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("WEM Cannot Open"), failure);
            return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_woxManager = new WoxManagerWindow(m_scenarioDb.get());
        m_systemWindow = new ZubSystemWindow(m_scenarioDb.get(), m_deviceManager, m_woxManager);
        startupMarkerFile(QLatin1String(ScenarioMarker))->remove();
        QApplication::restoreOverrideCursor();
    }
    if (m_systemWindow->isHidden() || m_systemWindow->isMinimized())
        showAgain(m_systemWindow);
    m_systemWindow->raise();
    m_systemWindow->activateWindow();
}

void ZubManagerWindow::runRescueBeforeOpeningScenario()
{
    if (askForReset(tr("WEM Startup Problem"), tr("Reset WEM State")))
        dumpScenarioRescue();
}

void ZubManagerWindow::runRescueAfterOpeningScenario()
{
    const QString dump = dumpTarget(SqliteFile::filesOf(ScenarioDbManager::standardProjectFnam()),
                                    QLatin1String(ScenarioRescueDumpName));
    QMessageBox::critical(this, tr("WEM State Unreadable"), unreadableStateText(QFileInfo(dump).fileName()),
                          QMessageBox::Ok);
    dumpScenarioRescue();
}

void ZubManagerWindow::dumpScenarioRescue()
{
    // Saving the fresh database under the remembered project's name would overwrite that file.
    if (dumpToDesktop(SqliteFile::filesOf(ScenarioDbManager::standardProjectFnam()),
                      QLatin1String(ScenarioRescueDumpName)))
        SystemProjectManagementUI::forgetRememberedProject();
}
