// designerpanes: opens the prediction benchmark's project and shows one pane of the designer's device editor in a
// window of its own, with the application's style sheet. With --screenshot it saves the window as a PNG once the
// event loop has settled, and quits. The connected-devices pane lists the amplifiers found on the ports named in
// QUORLIN_SERIAL_PORTS.
//
//   designerpanes --pane eq --add 4 --hover 2 --screenshot /tmp/eq.png
//   designerpanes --pane routing --screenshot /tmp/routing.png
//   designerpanes --pane warnings --screenshot /tmp/warnings.png
//   QUORLIN_SERIAL_PORTS=/tmp/ttyHost designerpanes --pane connected --wait 4000 --screenshot /tmp/connected.png
//   designerpanes --pane manager | adddsp | addspeaker --screenshot /tmp/dialog.png
//   QUORLIN_SERIAL_PORTS=/tmp/ttyHost designerpanes --pane addconnected | identify | editor --wait 4000 ...

#include "simulationbenchproject.h"

#include "comm/directlyconnecteddevice.h"
#include "communication/zubdevicemanager.h"
#include "editorwidgets/eqgui.h"
#include "modelgui/dynamiceqtablemodel.h"
#include "modelgui/htmldelegate.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "preset/treeitemdescription.h"
#include "system/library/dsplibrary.h"
#include "system/model/presetobject.h"
#include "system/model/virtualmatrixobject.h"
#include "system/window/addconnecteddevicesdialog.h"
#include "system/window/adddspdialog.h"
#include "system/window/addspeakersystemdialog.h"
#include "system/window/deviceeditor.h"
#include "system/window/devicemapper.h"
#include "system/window/devicewarninglistmodel.h"
#include "system/window/identifydevicedialog.h"
#include "system/window/routingeditor.h"
#include "system/window/systemconnecteddevicesmodel.h"
#include "system/window/virtualmatrixeditor.h"
#include "system/window/woxmanagerwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QHeaderView>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Builds the benchmark project, lets the branch that matches --pane fill the layout of one window,
// then shows that window and runs the event loop. What a branch sets up has to outlive it, since
// painting and device discovery only happen inside exec() at the end; the EQ model and the device
// manager are therefore declared ahead of the branches. Panes that need a connected device attach
// a slot to deviceInitialized and do the rest when the signal arrives. The exit code is 1 if the
// project cannot be built and 2 for an unknown pane.
int main(int argc, char *argv[])
{
    // Chosen before the application object exists, so that the desktop's own style is never the
    // starting point and screenshots look alike across desktops.
    QApplication::setStyle(QStringLiteral("fusion"));
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption paneOption("pane", "eq, routing, warnings or connected.", "name", "eq");
    const QCommandLineOption addOption("add", "EQs to add to the matrix.", "n", "3");
    const QCommandLineOption hoverOption("hover", "EQ marked as hovered in the plot.", "row", "-1");
    const QCommandLineOption deviceOption("device", "Id of the device the editor shows; 0 for the amplifier.", "id",
                                          "2");
    const QCommandLineOption waitOption("wait", "Milliseconds before the screenshot.", "ms", "500");
    const QCommandLineOption screenshotOption("screenshot", "Saves a PNG once settled, then quits.", "file");
    parser.addOptions({paneOption, addOption, hoverOption, deviceOption, waitOption, screenshotOption});
    // Ends the program itself on --help or an unknown option, so the code below only sees options
    // declared above.
    parser.process(app);
    app.setStyleSheet(Palette::buildApplicationStylesheet());

    // Declared before the window and so destroyed after it: the widgets keep pointers into this
    // project.
    SimulationBench::Setup project(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
    if (!project.ok) {
        qCritical("The project could not be built.");
        return 1;
    }
    DevicesModel *devices = project.manager->devicesModel();
    QWidget window;
    // The layout belongs to the window, and addWidget makes each widget a child of the window.
    // That is why the branches create widgets with new and never delete them.
    auto *layout = new QVBoxLayout(&window);
    const QString pane = parser.value(paneOption);
    DynamicEqTableModel eqModel;
    std::unique_ptr<ZubDeviceManager> deviceManager;
    if (pane == "eq") {
        // Devices are addressed by id, which rowById turns into the model's row. This branch
        // counts on id 1 being the matrix, as the warnings branch counts on id 2 being the line
        // array.
        auto *matrix = qobject_cast<VirtualMatrixObject *>(devices->deviceObject(devices->rowById(1)));
        auto *gui = new EqGui;
        auto *editor = new VirtualMatrixEditor;
        // Editor and plot share one EQ model, so an EQ added through the editor is also there for
        // the plot.
        editor->init(&eqModel, gui);
        editor->setObject(matrix);
        gui->init(&eqModel, matrix->presetObject()->preset()->itemDescriptionByTag("eqtype")->valueList());
        // Clicking the editor's button takes the same path as a user would. With --add 4 it is
        // clicked four times; zero, a negative number or text that is no number adds nothing.
        for (int i = 0; i < parser.value(addOption).toInt(); ++i)
            editor->addButton()->click();
        // Comes after the clicks, so that the row can refer to an EQ just added. The default of -1
        // matches no row.
        eqModel.setHoveredEq(parser.value(hoverOption).toInt());
        gui->setMinimumHeight(300);
        layout->addWidget(gui);
        layout->addWidget(editor);
        window.resize(600, 650);
    } else if (pane == "routing") {
        auto *editor = new RoutingEditor(project.manager.get());
        layout->addWidget(editor);
        window.resize(700, 600);
    } else if (pane == "warnings") {
        // Ten more cabinets than the frame may carry.
        auto *array = qobject_cast<LoudspeakerSystemObject *>(devices->deviceObject(devices->rowById(2)));
        // The rows are written straight to the database, past the object loaded above; device_id 2
        // ties them to that same array.
        QSqlQuery q(project.manager->database());
        for (int c = 0; c < 14; ++c)
            q.exec("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, filter_setting) "
                   "VALUES(2, 'C3', 1, 0, 0)");
        // The object did not see the inserts, so it must drop the components it holds before the
        // warning model is given the array.
        array->forgetComponents();
        auto *model = new DeviceWarningListModel(&window);
        model->setDevice(array);
        auto *view = new QListView;
        // A view does not take ownership of its delegate, hence the view as parent; the model has
        // the window as parent for the same reason.
        view->setItemDelegate(new HtmlDelegate(view));
        view->setModel(model);
        layout->addWidget(view);
        window.resize(500, 200);
    } else if (pane == "connected") {
        // Stored in the outer pointer, because devices are found only while the event loop runs.
        // The table can be empty at first, which is what a longer --wait is for.
        deviceManager = std::make_unique<ZubDeviceManager>(&ApplicationRepository::repository(), QHostAddress());
        auto *mapper = new DeviceMapper(deviceManager.get(), project.manager.get(), &window);
        auto *model = new SystemConnectedDevicesModel(mapper, &ApplicationRepository::repository(), &window);
        auto *view = new QTableView;
        view->setModel(model);
        view->verticalHeader()->hide();
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(view);
        window.resize(500, 250);
    } else if (pane == "manager" || pane == "adddsp" || pane == "addspeaker") {
        // Built for all three panes: it is the dialog shown unless a branch below replaces it, and
        // the speaker dialog takes it as an argument.
        auto *manager = new WoxManagerWindow(project.manager.get());
        QDialog *dialog = manager;
        if (pane == "adddsp") {
            const QString folder = project.home.filePath(QStringLiteral("dsp"));
            // Opening a file for writing does not create its folder, so the folder has to come
            // first.
            QDir().mkpath(folder);
            for (const char *name : {"Stage-128.zubp", "Hall-130.zubp", "Club-131.zubp"})
                QFile(folder + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly);
            // Created once the files exist. They can be empty because the device type is read from
            // the file name: "Stage-128.zubp" stands for type 128.
            auto *dsp = new DspLibrary(&ApplicationRepository::repository(), folder, &window);
            dialog = new AddDspDialog(dsp, devices);
        } else if (pane == "addspeaker") {
            dialog = new AddSpeakerSystemDialog(project.library.get(), devices, manager);
        }
        // Being added to the layout turns the dialog from a window of its own into a plain child,
        // so it appears inside this window.
        layout->addWidget(dialog);
        window.resize(dialog->size());
    } else if (pane == "addconnected" || pane == "identify" || pane == "editor") {
        deviceManager = std::make_unique<ZubDeviceManager>(&ApplicationRepository::repository(), QHostAddress());
        auto *mapper = new DeviceMapper(deviceManager.get(), project.manager.get(), &window);
        auto *model = new SystemConnectedDevicesModel(mapper, &ApplicationRepository::repository(), &window);
        // Returns the new amplifier's id, not its row; the identify and editor panes look the
        // device up by it.
        const int amp = devices->addDspAmplifier(128, 0, QStringLiteral("Simulated 51a70001"),
                                                 PresetInfoList::ActiveIndex);
        if (pane == "addconnected") {
            auto *dialog = new AddConnectedDevicesDialog(model);
            layout->addWidget(dialog);
            // No device can be there before the event loop runs, so the dialog is started by the
            // signal rather than here.
            QObject::connect(deviceManager.get(), &ZubDeviceManager::deviceInitialized, dialog,
                             [dialog] { dialog->start(); });
            window.resize(dialog->size());
        } else if (pane == "identify") {
            auto *object = devices->deviceObject(devices->rowById(amp));
            QObject::connect(deviceManager.get(), &ZubDeviceManager::deviceInitialized, &window,
                             [&window, model, object, layout] {
                                 // The signal comes once per device. A dialog added for an earlier
                                 // one is already a child of the window and is found here, so a
                                 // second is not stacked below it.
                                 if (window.findChild<IdentifyDeviceDialog *>())
                                     return;
                                 auto *dialog = new IdentifyDeviceDialog(model, object);
                                 layout->addWidget(dialog);
                             });
            // A fixed size, as the dialog that could supply one does not exist yet.
            window.resize(434, 389);
        } else {
            auto *gui = new EqGui;
            auto *editor = new DeviceEditor(project.manager.get(), &eqModel, mapper, model, nullptr,
                                            project.engine.get(), gui, {});
            // The amplifier is bound to the connected device as soon as it is there; the first array is shown.
            QObject::connect(deviceManager.get(), &ZubDeviceManager::deviceInitialized, &window,
                             [mapper, devices, amp](Device *device) {
                                 // Other kinds of device are ignored. The row is looked up when
                                 // the signal arrives, since it may have moved by then while the
                                 // id stays the same.
                                 if (auto *direct = qobject_cast<DirectlyConnectedDevice *>(device))
                                     mapper->mapDeviceToObject(direct, devices->deviceObject(devices->rowById(amp)),
                                                               DeviceMapper::DeviceToProject);
                             });
            // The default 2 selects the device with id 2; 0, a negative number or text that is no
            // number falls back to the amplifier added above.
            const int shown = parser.value(deviceOption).toInt();
            editor->selectObject(devices->deviceObject(devices->rowById(shown > 0 ? shown : amp)));
            layout->addWidget(editor);
            window.resize(420, 800);
        }
    } else {
        qCritical("Unknown pane %s", qPrintable(pane));
        return 2;
    }
    window.setWindowTitle(pane);
    window.show();
    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        // The delay only elapses within exec(). The file name is captured by value because it goes
        // out of scope before the timer fires, while the window lives until main returns.
        QTimer::singleShot(parser.value(waitOption).toInt(), &window, [&window, file] {
            window.grab().save(file);
            QApplication::quit();
        });
    }
    return app.exec();
}
