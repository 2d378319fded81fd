// screenshots: starts the application's main window as the application does and walks its windows as a user would,
// writing a PNG of each window and tab into a folder: the main window and its About box, the controller of each
// device in the table (its Main tab, an input and an output tab; the first one's preset list opened), the developer
// window with each pane and its plots, the signal-flow window (alone and on the whole screen), and the designer with
// each tab over the top and side views. scripts/screenshots runs it under Xvfb with a fresh home, a simulated
// amplifier, the demo device and the demo projects.
//
//   screenshots --out FOLDER [--developer FILE.zubp] [--designer FILE.wem] [--speakers FOLDER]
//               [--demo-projects FOLDER] [--windows controller,about,developer,designer]
//
// --speakers and --demo-projects name folders whose speaker definitions (*.wox) and demo devices' projects (*.ddd)
// are put where the application looks for them first. A window that cannot be reached, or a box that nobody waited
// for, is reported on standard error, and the program ends with 1 after the other pictures.

#include "modelgui/palette.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "signalflow/signalflowwindow.h"
#include "system/model/scenario.h"
#include "system/window/zubsystemwindow.h"
#include "zubcontroller/pcglassoverlay.h"
#include "zubcontroller/pctoolbar.h"
#include "zubcontroller/zubcontrollerwindow.h"
#include "zubdeveloper/window/abstractconfigurationwidget.h"
#include "zubdeveloper/window/plotgroup.h"
#include "zubdeveloper/window/projectmanagementui.h"
#include "zubdeveloper/window/zubdeveloperwindow.h"
#include "zubmanager/zubdeviceoverviewmodel.h"
#include "zubmanager/zubmanagerwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Generous bounds: the simulated amplifier, the FIR designs and the first sound-pressure map take seconds.
constexpr int DeviceTimeoutMs = 30000;
constexpr int SyncTimeoutMs = 60000;
constexpr int CurvesTimeoutMs = 120000;
// Time for layouts, deferred updates and repaints after a change, before a picture is taken.
constexpr int SettleMs = 700;

void settle(int ms = SettleMs)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        settle(50);
    }
    return true;
}

class Camera
{
public:
    explicit Camera(const QString &folder)
        : m_folder(folder)
    {
    }

    // The widget as it paints itself.
    void shoot(QWidget *widget, const QString &name)
    {
        settle();
        write(widget->grab(), name);
    }
    // The screen as the display shows it: positions, popups and what lies off the screen.
    void shootScreen(const QString &name, const QRect &area = QRect())
    {
        settle();
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect r = area.isValid() ? area.intersected(screen->geometry()) : screen->geometry();
        write(screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()), name);
    }
    void fail(const QString &what)
    {
        std::fprintf(stderr, "screenshots: %s\n", qPrintable(what));
        m_failed = true;
    }
    bool failed() const { return m_failed; }
    bool expectsModal() const { return m_expectsModal; }
    void setExpectsModal(bool expects) { m_expectsModal = expects; }

private:
    void write(const QPixmap &picture, const QString &name)
    {
        const QString path
            = QDir(m_folder).filePath(QStringLiteral("%1-%2.png").arg(++m_count, 2, 10, QLatin1Char('0')).arg(name));
        if (picture.isNull() || !picture.save(path))
            fail(QStringLiteral("cannot write %1").arg(path));
        else
            std::printf("%s\n", qPrintable(path));
    }

    QString m_folder;
    int m_count = 0;
    bool m_failed = false;
    bool m_expectsModal = false;
};

QString fileName(const QString &text)
{
    QString name = text.toLower();
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    return name;
}

// A modal box that the call opens is shot and closed once it shows.
void shootModal(Camera &camera, const QString &name, const std::function<void()> &open)
{
    camera.setExpectsModal(true);
    QTimer::singleShot(SettleMs, [&camera, name] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            camera.shoot(box, name);
            box->close();
        } else {
            camera.fail(QStringLiteral("no box for %1").arg(name));
        }
    });
    open();
    camera.setExpectsModal(false);
}

// The combo box's list opened, as the screen shows it over the window.
void shootOpenList(Camera &camera, QComboBox *box, const QString &name)
{
    if (!box || box->count() == 0) {
        camera.fail(QStringLiteral("no list for %1").arg(name));
        return;
    }
    box->showPopup();
    settle();
    const QRect list = box->view()->window()->frameGeometry();
    camera.shootScreen(name, box->window()->frameGeometry().united(list));
    box->hidePopup();
}

// The files of the folder matching the pattern, copied into the folder of that name in the application's data
// folder, where the application looks for speaker definitions and demo projects.
void install(const QString &folder, const QString &pattern, const QString &into)
{
    const QDir target(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(into));
    QDir().mkpath(target.path());
    for (const QFileInfo &file : QDir(folder).entryInfoList({pattern}, QDir::Files))
        QFile::copy(file.absoluteFilePath(), target.filePath(file.fileName()));
}

// The controller of the table's row: its Main tab, and the first input and output tab that its preset uses. True
// when it showed an output tab.
bool shootController(Camera &camera, ZubManagerWindow &window, int row, const QString &name, bool withList)
{
    Device *device = window.deviceTableModel()->deviceForRow(row);
    window.toggleControllerShown(row, true);
    ZubControllerWindow *controller = window.controllerWindow(device);
    if (!controller || !waitUntil([controller] { return !controller->glassOverlay()->isVisible(); }, SyncTimeoutMs)) {
        camera.fail(QStringLiteral("the controller of row %1 did not open or synchronise").arg(row));
        return false;
    }
    QTabWidget *tabs = controller->tabWidget();
    camera.shoot(controller, name + QStringLiteral("-main"));
    if (withList)
        shootOpenList(camera, controller->toolbar()->presetSelector(), name + QStringLiteral("-preset-list"));
    bool output = false;
    for (const QString &prefix : {QStringLiteral("In "), QStringLiteral("Out ")}) {
        for (int tab = 0; tab < tabs->count(); ++tab) {
            if (tabs->tabText(tab).startsWith(prefix) && tabs->isTabEnabled(tab)) {
                tabs->setCurrentIndex(tab);
                camera.shoot(controller, name + QLatin1Char('-') + fileName(tabs->tabText(tab)));
                output = output || prefix == QLatin1String("Out ");
                break;
            }
        }
    }
    controller->close();
    return output;
}

// The main window with the simulated amplifier and the demo device in its table, and their controllers: the
// simulated amplifier's presets use no output, the demo device's do.
void shootDevices(Camera &camera, ZubManagerWindow &window)
{
    ZubDeviceOverviewModel *table = window.deviceTableModel();
    if (!waitUntil([table] { return table->rowCount() > 0 && table->deviceForRow(0); }, DeviceTimeoutMs)) {
        camera.fail(QStringLiteral("no device in the table"));
        return;
    }
    if (auto *demo = window.findChild<QAction *>(QStringLiteral("demoDevicesAction")))
        demo->setChecked(true);
    waitUntil([table] { return table->rowCount() > 1 && table->deviceForRow(1); }, DeviceTimeoutMs);
    // The rows fill in as the devices answer.
    settle(3000);
    camera.shoot(&window, QStringLiteral("main-window"));
    bool output = false;
    for (int row = 0; row < table->rowCount(); ++row)
        output = shootController(camera, window, row, QStringLiteral("controller-%1").arg(row + 1), row == 0) || output;
    if (!output)
        camera.fail(QStringLiteral("no controller showed an output tab"));
}

void shootDeveloper(Camera &camera, ZubManagerWindow &window, const QString &project)
{
    window.openDeveloper();
    ZubDeveloperWindow *developer = window.developerWindow();
    if (!project.isEmpty() && developer->projectManagement()->tryOpenFile(project) != ProjectManagementUI::Opened)
        camera.fail(QStringLiteral("cannot open %1").arg(project));
    QTabWidget *panes = developer->presetEditor();
    PlotGroup *plots = developer->plotGroup();
    for (int i = 0; i < panes->count(); ++i) {
        panes->setCurrentIndex(i);
        if (i == ZubDeveloperWindow::CrossoverTab || i == ZubDeveloperWindow::LimiterTab) {
            // The demo presets come with crossover and limiters off: switch the shown ones on, as a developer would.
            for (QComboBox *box : developer->pane(i)->findChildren<QComboBox *>()) {
                if (!box->isVisible() || box->currentText() != QLatin1String("Off"))
                    continue;
                for (int entry = 0; entry < box->count(); ++entry) {
                    if (box->itemText(entry) != QLatin1String("Off")) {
                        box->setCurrentIndex(entry);
                        break;
                    }
                }
            }
        }
        // A switched crossover starts its FIR designs a moment later; the plots are disabled while they run.
        settle();
        if (!waitUntil([plots] { return plots->allCurvesComplete() && plots->isEnabled(); }, CurvesTimeoutMs))
            camera.fail(QStringLiteral("the curves of %1 did not complete").arg(panes->tabText(i)));
        camera.shoot(developer, QStringLiteral("developer-") + fileName(panes->tabText(i)));
    }
    panes->setCurrentIndex(0);

    developer->action(ZubDeveloperWindow::tr("Signal Flow"))->setChecked(true);
    SignalFlowWindow *flow = developer->signalFlowWindow();
    if (!waitUntil([flow] { return flow->isVisible(); }, SyncTimeoutMs)) {
        camera.fail(QStringLiteral("the signal flow did not open"));
        return;
    }
    camera.shoot(flow, QStringLiteral("signal-flow"));
    camera.shootScreen(QStringLiteral("signal-flow-on-screen"));
    flow->close();
}

void shootDesigner(Camera &camera, ZubManagerWindow &window, const QString &project)
{
    window.openSystemWindow();
    ZubSystemWindow *designer = window.systemWindow();
    if (!designer) {
        camera.fail(QStringLiteral("the designer did not open"));
        return;
    }
    if (!project.isEmpty() && !designer->tryOpenProject(project))
        camera.fail(QStringLiteral("cannot open %1").arg(project));
    auto *signal = designer->findChild<QComboBox *>(QStringLiteral("signalBox"));
    const int on = signal ? signal->findText(ZubSystemWindow::tr("Simulation On")) : -1;
    if (on < 0) {
        camera.fail(QStringLiteral("no simulation selector"));
    } else {
        signal->setCurrentIndex(on);
        shootOpenList(camera, signal, QStringLiteral("designer-simulation-list"));
    }
    // The first map is computed on the thread pool.
    settle(5000);
    auto *editors = designer->findChild<QTabWidget *>(QStringLiteral("editorTabs"));
    auto *views = designer->findChild<QTabWidget *>(QStringLiteral("viewTabs"));
    if (!editors || !views) {
        camera.fail(QStringLiteral("no designer tabs"));
        return;
    }
    // The device pane shows the line array and its rigging, rather than the virtual matrix.
    if (auto *devices = designer->findChild<QWidget *>(QStringLiteral("deviceEditor"))) {
        if (auto *selector = devices->findChild<QComboBox *>(QStringLiteral("objectSelector"))) {
            for (int i = 0; i < selector->count(); ++i) {
                if (selector->itemText(i) != QLatin1String("Virtual Matrix"))
                    selector->setCurrentIndex(i);
            }
        }
    }
    for (int v = views->count() - 1; v >= 0; --v) {
        views->setCurrentIndex(v);
        for (int e = 0; e < editors->count(); ++e) {
            editors->setCurrentIndex(e);
            settle(1500);
            camera.shoot(
                designer,
                QStringLiteral("designer-%1-%2").arg(fileName(editors->tabText(e)), fileName(views->tabText(v))));
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // As the application starts, but without its instance lock: a Quorlin that runs elsewhere does not matter.
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QApplication::setStyle(QStringLiteral("fusion"));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZENK"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorlin"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.1"));
    QSettings::setDefaultFormat(QSettings::IniFormat);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder of the pictures."),
                                 QStringLiteral("folder"));
    const QCommandLineOption developer(QStringLiteral("developer"), QStringLiteral("Developer project to open."),
                                       QStringLiteral("zubp"));
    const QCommandLineOption designer(QStringLiteral("designer"), QStringLiteral("Designer project to open."),
                                      QStringLiteral("wem"));
    const QCommandLineOption speakers(QStringLiteral("speakers"),
                                      QStringLiteral("Folder of speaker definitions to install first."),
                                      QStringLiteral("folder"));
    const QCommandLineOption demoProjects(QStringLiteral("demo-projects"),
                                          QStringLiteral("Folder of the demo devices' projects (*.ddd)."),
                                          QStringLiteral("folder"));
    const QCommandLineOption only(QStringLiteral("windows"), QStringLiteral("Windows to walk, by comma."),
                                  QStringLiteral("list"), QStringLiteral("controller,about,developer,designer"));
    parser.addOptions({out, developer, designer, speakers, demoProjects, only});
    parser.process(app);
    if (!parser.isSet(out) || !QDir().mkpath(parser.value(out))) {
        std::fputs("screenshots: --out names no folder that can be made\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("SCREENSHOTS_DEBUG"))
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // Beside the application; this program lives in a folder of its own.
    Scenario::setExcitationSpectraFolder(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
    if (parser.isSet(speakers))
        install(parser.value(speakers), QStringLiteral("*.wox"), QStringLiteral("speaker_library"));
    if (parser.isSet(demoProjects))
        install(parser.value(demoProjects), QStringLiteral("*.ddd"), QStringLiteral("demo-projects"));

    ZUBDeviceConfigRepo repo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"), QStringLiteral(":/dolkconfig"),
                             QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"));
    Palette::initQelPalette();
    ZubManagerWindow window(&repo, 16, QHostAddress(), false);
    window.show();

    Camera camera(parser.value(out));
    // A box nobody waits for (a question, a failure) would stop the walk: it is shot, reported and closed.
    QTimer unexpected;
    QObject::connect(&unexpected, &QTimer::timeout, [&camera, &unexpected] {
        QWidget *box = QApplication::activeModalWidget();
        if (camera.expectsModal() || !box)
            return;
        unexpected.stop();
        camera.fail(QStringLiteral("a box opened: %1").arg(box->windowTitle()));
        camera.shoot(box, QStringLiteral("unexpected-box"));
        box->close();
        unexpected.start();
    });
    unexpected.start(1000);
    const QStringList windows = parser.value(only).split(QLatin1Char(','));
    int result = 0;
    QTimer::singleShot(0, [&] {
        if (windows.contains(QLatin1String("controller")))
            shootDevices(camera, window);
        if (windows.contains(QLatin1String("about")))
            shootModal(camera, QStringLiteral("about"), [&window] { window.showAbout(); });
        if (windows.contains(QLatin1String("developer")))
            shootDeveloper(camera, window, parser.value(developer));
        if (windows.contains(QLatin1String("designer")))
            shootDesigner(camera, window, parser.value(designer));
        result = camera.failed() ? 1 : 0;
        app.quit();
    });
    app.exec();
    return result;
}
