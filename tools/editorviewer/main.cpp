// editorviewer: loads a preset (a preset XML file or an embedded default preset), gives it an amplifier context for a
// device type and a measurement list over a folder of SPK files, and shows one editor, named on the command line, in
// a main window with the application's style sheet. With --screenshot it saves the screen over the window (menus and
// dialogs included) as a PNG once the event loop has settled, and quits.
//
//   editorviewer --editor eq --channel device/input[0] --hover 2 --screenshot /tmp/eq.png
//   editorviewer --editor eq --channel device/output[1] --add 3 --copy-dialog --screenshot /tmp/copy.png
//   editorviewer --editor filters --channel device/output[0] --set device/output[0]/filter[1]/is-special=true
//   editorviewer --editor crossover-fir --preset default-zub-4way --channel device/output[1] --set device/xover-type=4
//   editorviewer --editor limiter --channel device/output[1] --set device/output[1]/limiter-type=Custom
//   editorviewer --editor routing --preset default-zub-4way --device-type 135
//   editorviewer --editor signal-flow --preset default-dolk --measurements /tmp/spk --children device/output[1]/filter=1
//   editorviewer --editor overlays
//   editorviewer --editor plots --project /tmp/project.zubp --check-all
//   editorviewer --editor target-plot --preset default-zub-4way --channel device/input[0]
//   editorviewer --editor speakers --device-type 135 --measurements /tmp/spk --set device/measurement-mic-distance=4
//   editorviewer --editor measurements --project /tmp/project.zubp --import /tmp/woofer.txt --dialog-set ignoreFooterBox=1
//   editorviewer --editor measurements --project /tmp/project.zubp --clean-up --answer-delay 3000

#include "computation/routingsimulation.h"
#include "editorwidgets/accordeonwidget.h"
#include "editorwidgets/configurationglassoverlay.h"
#include "editorwidgets/crossovercontrol.h"
#include "editorwidgets/crossoverfireditor.h"
#include "editorwidgets/dynamicfiltertablemodel.h"
#include "editorwidgets/eqeditor.h"
#include "editorwidgets/eqgui.h"
#include "editorwidgets/eqmarker.h"
#include "editorwidgets/glassoverlay.h"
#include "editorwidgets/limitereditor.h"
#include "editorwidgets/plusminuswidget.h"
#include "editorwidgets/prefirdelaycomponent.h"
#include "editorwidgets/zubchanneleditor.h"
#include "measurementpane.h"
#include "modelgui/developereqtablemodel.h"
#include "modelgui/palette.h"
#include "modelgui/uipresetconnector.h"
#include "preselectedfileprompt.h"
#include "preset/devicepreset.h"
#include "preset/presetxmlreader.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zubpresetcontext.h"
#include "presetlogic/zubpresethelper.h"
#include "presetlogic/zubxoverlocks.h"
#include "signalflow/signalflowwindow.h"
#include "speakersviewer.h"
#include "spkfoldermeasurements.h"
#include "spkfoldersource.h"
#include "viewerproject.h"
#include "zubdeveloper/project/extracurvepicker.h"
#include "zubdeveloper/window/basicconfigurationwidget.h"
#include "zubdeveloper/window/curvewriter.h"
#include "zubdeveloper/window/plotgroup.h"
#include "zubdeveloper/window/plotgroupcontrol.h"
#include "zubdeveloper/window/targetfrplot.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QContextMenuEvent>
#include <QCursor>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QLabel>
#include <QGridLayout>
#include <QGroupBox>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

const char *const Editors
    = "eq, room-eq, master-eq, filters, crossover-fir, crossover-controls, pre-fir-delay, limiter, routing, "
      "signal-flow, overlays, plots, target-plot, measurements";

// Prints the reason and ends the process with status 1. Because it never returns, functions with a
// result can end a failing path with it and need no return value there. std::exit does not unwind
// the stack, so a call inside a try block is not caught by the handler below it, and the local
// objects of main are not destroyed.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "editorviewer: %s\n", qPrintable(message));
    std::exit(1);
}

// "device/output[1]" with the index of the last level, which TreeItemAddress::child takes apart.
TreeItemAddress parseAddress(const QString &path)
{
    // The first group is greedy and the pattern is tied to the end, so only the last index is
    // split off: "device/output[1]/filter[2]" gives "device/output[1]/filter" and 2. A path that
    // ends in a plain tag, such as "device/measurement-mic-distance", does not match and is passed
    // on whole.
    static const QRegularExpression lastIndex(QStringLiteral("^(.*)\\[(\\d+)\\]$"));
    const QRegularExpressionMatch match = lastIndex.match(path);
    try {
        if (match.hasMatch())
            return TreeItemAddress().child(match.captured(1), match.captured(2).toInt());
        return TreeItemAddress().child(path);
    } catch (const std::exception &e) {
        fail(QStringLiteral("bad address %1: %2").arg(path, QString::fromLocal8Bit(e.what())));
    }
}

std::unique_ptr<DevicePreset> loadPreset(const QString &name, const ZUBDeviceConfigRepo &repository)
{
    // An existing file wins over an embedded preset of the same name. "default-zub-2way" with no
    // such file in the working directory becomes "://resources/presets/default-zub-2way.xml".
    const QString path = QFile::exists(name) ? name : QStringLiteral("://resources/presets/%1.xml").arg(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot open preset %1").arg(name));
    try {
        // The reader returns a plain pointer; it is wrapped at once so that the caller owns the
        // preset. An exception from the reader ends the program with the preset's name in the
        // message.
        return std::unique_ptr<DevicePreset>(PresetXmlReader::buildPreset(&file, &repository));
    } catch (const std::exception &e) {
        fail(QStringLiteral("cannot read preset %1: %2").arg(name, QString::fromLocal8Bit(e.what())));
    }
}

void saveScreenshot(QMainWindow *window, const QString &path)
{
    // The screen, not the window, so that an open menu or dialog is in the picture.
    QRect area = window->frameGeometry();
    // The union of the rectangles, so the picture grows to hold a menu or dialog that reaches
    // beyond the window's frame.
    if (QWidget *popup = QApplication::activePopupWidget())
        area |= popup->frameGeometry();
    if (QWidget *modal = QApplication::activeModalWidget())
        area |= modal->frameGeometry();
    // Window id 0 stands for the whole screen, which is why the rectangle is in screen
    // coordinates. Some platforms do not let a program read the screen and give a null picture;
    // the window then draws itself, without its frame and without any menu or dialog above it.
    QPixmap picture = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (picture.isNull())
        picture = window->grab();
    // The image format follows from the suffix of the path, so a name without a known suffix ends
    // in the error.
    if (!picture.save(path))
        fail(QStringLiteral("cannot write %1").arg(path));
    std::printf("%s\n", qPrintable(path));
}

// The FIR editor of the channel's output, the crossover controls of every crossover lock, or the pre-FIR delay of each
// output under its name, as the developer window's crossover and speaker panes hold them; none for an EQ editor.
QWidget *buildCrossoverEditor(const QString &name, DevicePreset *preset, const TreeItemAddress &channel,
                              QWidget *parent)
{
    if (name == QLatin1String("crossover-fir")) {
        // Only the index of the address goes to the editor. Without this check "device/input[1]"
        // would quietly open the FIR editor of output 1.
        if (channel.lastTag() != TuvTags::Output)
            fail(QStringLiteral("the FIR editor needs an output channel, not %1").arg(channel.toString()));
        auto *editor = new CrossoverFirEditor(nullptr, preset, channel.lastIndex(), parent);
        editor->reload();
        return editor;
    }
    auto *page = new QWidget(parent);
    if (name == QLatin1String("crossover-controls")) {
        auto *grid = new QGridLayout(page);
        // The developer window's crossover pane has five.
        for (int k = 0; k < 5; ++k) {
            auto *control = new CrossoverControl(preset, k, page);
            control->reload();
            // Three controls to a row: control 4 lands in row 1, column 1.
            grid->addWidget(control, k / 3, k % 3);
        }
        return page;
    }
    if (name == QLatin1String("pre-fir-delay")) {
        auto *column = new QVBoxLayout(page);
        auto *connector = new UiPresetConnector(preset);
        // The boxes below are added with addresses that start at the output, since the device
        // level comes from this base address.
        connector->setBaseAddr(deviceAddress());
        for (int output = 0; output < nPresetOutputs(preset); ++output) {
            column->addWidget(new QLabel(Zub::nameForOutput(preset, output), page));
            auto *delay = new PreFirDelayComponent(page);
            connector->addBox(delay, TreeItemAddress {TuvTags::Output, output, TuvTags::PreFirDelay});
            connector->initBoxRange(delay);
            column->addWidget(delay);
        }
        column->addStretch();
        // Filled in last, when every delay box has been added and has its range.
        connector->updateUiFromPreset();
        return page;
    }
    // main calls this function first for every editor name, and null tells it to go on to its
    // other branches. The page has to be deleted, or it would stay behind as an empty child of the
    // window.
    delete page;
    return nullptr;
}

// A pane that keeps one overlay covering it, as the developer window and its configuration panes do.
class OverlayHost : public QGroupBox
{
public:
    OverlayHost(const QString &title, QWidget *parent) : QGroupBox(title, parent) {}
    // Null until the pane has been given its overlay, which is created with the pane as its parent
    // and therefore after it. resizeEvent has to allow for that.
    QWidget *overlay = nullptr;

protected:
    // The overlay is not in the pane's layout, so nothing else would make it follow the pane's
    // size. The fixed size set here makes it cover the whole group box, title included.
    void resizeEvent(QResizeEvent *event) override
    {
        QGroupBox::resizeEvent(event);
        if (overlay)
            overlay->setFixedSize(event->size());
    }
};

// The small editor widgets side by side: the busy overlay over a pane, a configuration pane blocked by its overlay,
// output tabs with the plus and minus buttons (minus disabled), and the plot accordion with "Phase" collapsed.
QWidget *buildOverlayPanes(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *grid = new QGridLayout(page);
    auto *busyPane = new OverlayHost(QStringLiteral("Developer window"), page);
    (new QVBoxLayout(busyPane))->addWidget(new QLabel(QStringLiteral("Preset editors"), busyPane));
    // Created after the label, because Qt stacks a newer child above its older siblings. It is
    // left out of the layout on purpose: there it would get a place beside the label instead of
    // covering it.
    auto *busy = new GlassOverlay(busyPane);
    busyPane->overlay = busy;
    busy->beginBlockingForFirComputation(QStringLiteral("X"));
    grid->addWidget(busyPane, 0, 0);

    auto *configurationPane = new OverlayHost(QStringLiteral("Crossover"), page);
    (new QVBoxLayout(configurationPane))->addWidget(new QLabel(QStringLiteral("Crossover settings"), configurationPane));
    auto *blocked = new ConfigurationGlassOverlay(configurationPane);
    configurationPane->overlay = blocked;
    blocked->block(Zub::OlderVersion);
    grid->addWidget(configurationPane, 0, 1);

    auto *tabs = new QTabWidget(page);
    for (int output = 1; output <= 2; ++output)
        tabs->addTab(new QLabel(QStringLiteral("Output %1").arg(output)), QStringLiteral("Output %1").arg(output));
    auto *plusMinus = new PlusMinusWidget(tabs);
    plusMinus->setMinusEnabled(false);
    tabs->setCornerWidget(plusMinus);
    grid->addWidget(tabs, 1, 0);

    auto *accordeon = new AccordeonWidget(page);
    const char *sections[] = {"Amplitude", "Phase", "Group Delay", "FIR Coeffs"};
    for (int i = 0; i < 4; ++i) {
        auto *plot = new QLabel(QStringLiteral("%1 plot").arg(QLatin1String(sections[i])));
        plot->setMinimumHeight(40);
        plot->setFrameShape(QFrame::Box);
        accordeon->addWidget(plot, QLatin1String(sections[i]), i == 0 ? 1 : 0);
        // Index 1 is "Phase". It is closed after it has been added because the accordion finds the
        // section by its plot widget.
        if (i == 1)
            accordeon->setWidgetOpen(plot, false);
    }
    grid->addWidget(accordeon, 1, 1);
    // An overlay outside the layout does not ask for room, and the single labels need little, so
    // the panes are given a size at which the overlays can be seen in full.
    for (QWidget *pane : {static_cast<QWidget *>(busyPane), static_cast<QWidget *>(configurationPane)})
        pane->setMinimumSize(420, 300);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

// "device/output[1]/filter=2": the number of children of a tag below an address, set through the resize rule.
void resizeChildren(DevicePreset *preset, const QString &request)
{
    // Cuts the request at its equals sign and at the last slash before it. In
    // "device/output[1]/filter=2" these are at 23 and 16, so the parent is "device/output[1]", the
    // tag is the six characters "filter" and the count is 2.
    const int equals = request.indexOf(QLatin1Char('='));
    const int slash = request.lastIndexOf(QLatin1Char('/'), equals);
    if (equals < 0 || slash < 0)
        fail(QStringLiteral("--children needs address/tag=count: %1").arg(request));
    const TreeItemAddress parent = parseAddress(request.left(slash));
    try {
        // Checked first so that an unknown parent is reported by its address. Errors thrown by the
        // resize itself, or by the check, are reported with the whole request.
        if (!preset->hasAddress(parent))
            fail(QStringLiteral("the preset has no %1").arg(parent.toString()));
        preset->setNChildren(parent, request.mid(slash + 1, equals - slash - 1), request.mid(equals + 1).toInt());
    } catch (const std::exception &e) {
        fail(QStringLiteral("cannot resize %1: %2").arg(request, QString::fromLocal8Bit(e.what())));
    }
}

// "address=value" pairs written through the preset's rules.
void writeAssignments(DevicePreset *preset, const QStringList &assignments)
{
    // The pairs are written in the order given, so a later one meets the preset as the earlier
    // ones left it, and the last of two writes to one address wins. The first error ends the
    // program.
    for (const QString &assignment : assignments) {
        // The first equals sign separates the two parts, so the value may contain others.
        // "device/output[1]/limiter-type=Custom" gives the address "device/output[1]/limiter-type"
        // and the text "Custom".
        const int equals = assignment.indexOf(QLatin1Char('='));
        if (equals < 0)
            fail(QStringLiteral("--set needs address=value: %1").arg(assignment));
        const TreeItemAddress address = parseAddress(assignment.left(equals));
        try {
            if (!preset->hasAddress(address))
                fail(QStringLiteral("the preset has no %1").arg(address.toString()));
            preset->writeValue(address, assignment.mid(equals + 1));
        } catch (const std::exception &e) {
            fail(QStringLiteral("cannot write %1: %2").arg(assignment, QString::fromLocal8Bit(e.what())));
        }
    }
}

// The crossover pane's target plot of one input: every output's FIR crossover target, shown while the input feeds
// the output and its crossover is active.
QWidget *buildTargetPlot(DevicePreset *preset, const TreeItemAddress &channel, QWidget *parent)
{
    // The input type is read below this address, and an output has a child of the same tag.
    // Without the check an output channel would be taken for an input and give a misleading plot.
    if (channel.lastTag() != TuvTags::Input)
        fail(QStringLiteral("the target plot needs an input channel, not %1").arg(channel.toString()));
    auto *plot = new TargetFrPlot(parent);
    const int inputType = preset->readValue(channel.child(TuvTags::Inputtype)).toInt();
    // Worked out once for the chosen input: the input types of outputs that need it. Each output's
    // own input type is then looked up in this set to decide whether the input feeds it.
    const QSet<Zub::HardwareInput> fed = Zub::outputItypesRequiringInputItype(Zub::HardwareInput(inputType));
    // The plot has a fixed number of curves, so a preset with more outputs shows only the first
    // NOutputs.
    for (int output = 0; output < std::min(nPresetOutputs(preset), int(TargetFrPlot::NOutputs)); ++output) {
        const TreeItemAddress address = outputAddress(output);
        const bool active = preset->readValue(address.child(TuvTags::CrossoverFir).child(TuvTags::Active)).toBool();
        const bool feeds = fed.contains(Zub::HardwareInput(preset->readValue(address.child(TuvTags::Inputtype)).toInt()));
        try {
            plot->replotOutput(output, Zub::buildChannelCrossoverTarget(preset, output));
        } catch (const std::exception &e) {
            fail(QStringLiteral("no crossover target of output %1: %2").arg(output).arg(QString::fromLocal8Bit(e.what())));
        }
        // The curve is computed for hidden outputs too, so a target that cannot be built ends the
        // program even when its crossover is inactive. Visibility needs both conditions: an active
        // crossover fed by another input stays hidden.
        plot->setOutputVisible(active && feeds, output);
    }
    plot->setMinimumHeight(220);
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(QStringLiteral("Target Responses"), page));
    column->addWidget(plot);
    column->addStretch();
    return page;
}

// The developer window's command "Export Curves as spks...": a folder name, then the curve writer with the plot
// view's overlay up while it waits and writes.
void addCurveExport(QMainWindow *window, PlotGroup *group, RoutingSimulation *simulation)
{
    // The writer works on the simulation the plots show and announces the start and end of its
    // work by signals. Those two connections raise and lower the busy overlay; the menu action
    // below only starts the export.
    auto *writer = new CurveWriter(simulation, group);
    QObject::connect(writer, &CurveWriter::savingCurves, group, [group] { group->setBusy(true); });
    QObject::connect(writer, &CurveWriter::finishedSavingCurves, group, [group] { group->setBusy(false); });
    QMenu *developer = window->menuBar()->addMenu(QStringLiteral("&Developer"));
    developer->addAction(QStringLiteral("Export Curves as spks..."), window, [window, writer] {
        const QString path = QFileDialog::getSaveFileName(window, QStringLiteral("Export Curves as spks"));
        // A cancelled file dialog returns an empty string.
        if (path.isEmpty())
            return;
        // The writer may still wait for curves when this call returns, so the result comes through
        // one of two callbacks. Only a failure is shown in a message box; success is just logged.
        writer->saveAllCurves(
            path, [] { qDebug() << "Curve export successful."; },
            [window](const QString &message) {
                qDebug() << "Curve export failed:" << message;
                QMessageBox::warning(window, QStringLiteral("Export Curves as spks"), message);
            });
    });
}

// "name=value" on a widget of the open dialog: a combo box's index, a spin box's value, a check box's state.
void setDialogWidget(const QString &assignment)
{
    // Finds the dialog that is open at this moment, so it has to run from inside that dialog's own
    // event loop. main arranges this with a timer started before the dialog opens; called with no
    // dialog open, it ends the program.
    QWidget *dialog = QApplication::activeModalWidget();
    const int equals = assignment.indexOf(QLatin1Char('='));
    if (!dialog || equals < 0)
        fail(QStringLiteral("--dialog-set needs an open dialog and name=value: %1").arg(assignment));
    const QString name = assignment.left(equals);
    const QString value = assignment.mid(equals + 1);
    // Widgets are looked up by object name at any depth of the dialog, and by type in this order.
    // "ignoreFooterBox=1" matches no combo box or spin box of that name, reaches the check box and
    // ticks it; a value of 0 clears it. For a combo box the number is the row, counted from 0.
    if (auto *combo = dialog->findChild<QComboBox *>(name))
        combo->setCurrentIndex(value.toInt());
    else if (auto *spin = dialog->findChild<QSpinBox *>(name))
        spin->setValue(value.toInt());
    else if (auto *check = dialog->findChild<QCheckBox *>(name))
        check->setChecked(value.toInt() != 0);
    else
        fail(QStringLiteral("the dialog has no combo, spin or check box %1").arg(name));
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt reads this attribute while the application object is built, so it has to be set before
    // that. With scaling off, window sizes and positions are in screen pixels, and a screenshot
    // has the same size whatever scale factor the desktop uses.
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QApplication::setStyle(QStringLiteral("fusion"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorlin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows one preset editor over a preset."));
    parser.addHelpOption();
    const QCommandLineOption editorOption(QStringLiteral("editor"), QStringLiteral("Editor: %1.").arg(Editors),
                                          QStringLiteral("name"), QStringLiteral("eq"));
    const QCommandLineOption presetOption(QStringLiteral("preset"),
                                          QStringLiteral("Preset XML file or embedded default preset name."),
                                          QStringLiteral("preset"), QStringLiteral("default-zub-2way"));
    const QCommandLineOption deviceOption(QStringLiteral("device-type"), QStringLiteral("Device type id."),
                                          QStringLiteral("id"), QStringLiteral("128"));
    const QCommandLineOption measurementsOption(
        QStringLiteral("measurements"), QStringLiteral("Folder of SPK measurement files."), QStringLiteral("folder"));
    const QCommandLineOption channelOption(QStringLiteral("channel"), QStringLiteral("Address of the edited channel."),
                                           QStringLiteral("address"));
    // Repeatable: all its values are read, in the order of the command line. Options read with
    // value() instead of values() use the last one given.
    const QCommandLineOption setOption(QStringLiteral("set"), QStringLiteral("Preset value written first."),
                                       QStringLiteral("address=value"));
    const QCommandLineOption hoverOption(QStringLiteral("hover"), QStringLiteral("Points at EQ marker n (from 1)."),
                                         QStringLiteral("n"));
    const QCommandLineOption menuOption(QStringLiteral("menu"), QStringLiteral("Opens EQ marker n's menu."),
                                        QStringLiteral("n"));
    const QCommandLineOption editOption(QStringLiteral("edit"), QStringLiteral("Opens the editor of a table cell."),
                                        QStringLiteral("row,column"));
    const QCommandLineOption addOption(QStringLiteral("add"), QStringLiteral("Clicks the add button n times."),
                                       QStringLiteral("n"));
    const QCommandLineOption copyOption(QStringLiteral("copy-dialog"), QStringLiteral("Opens the copy dialog."));
    const QCommandLineOption childrenOption(QStringLiteral("children"),
                                            QStringLiteral("Number of children set first (repeatable)."),
                                            QStringLiteral("address/tag=count"));
    const QCommandLineOption projectOption(QStringLiteral("project"),
                                           QStringLiteral("Developer project database (SQLite) for the plots."),
                                           QStringLiteral("file"));
    const QCommandLineOption checkAllOption(QStringLiteral("check-all"), QStringLiteral("Ticks every offered curve."));
    const QCommandLineOption busyOption(QStringLiteral("busy"),
                                        QStringLiteral("Shows the plots' busy overlay instead of waiting."));
    const QCommandLineOption importOption(QStringLiteral("import"),
                                          QStringLiteral("Runs \"New\" (in the plots the extra curve's \"+\") on "
                                                         "the file (repeatable)."),
                                          QStringLiteral("file"));
    const QCommandLineOption dialogSetOption(QStringLiteral("dialog-set"),
                                             QStringLiteral("Sets a widget of the open dialog (repeatable)."),
                                             QStringLiteral("name=value"));
    const QCommandLineOption cleanUpOption(QStringLiteral("clean-up"), QStringLiteral("Clicks \"Clean Up\"."));
    const QCommandLineOption answerDelayOption(
        QStringLiteral("answer-delay"), QStringLiteral("Milliseconds until the unused measurements are known."),
        QStringLiteral("ms"), QStringLiteral("-1"));
    const QCommandLineOption selectOption(QStringLiteral("select"), QStringLiteral("Picks a measurement row."),
                                          QStringLiteral("row"));
    const QCommandLineOption distanceOption(QStringLiteral("distance"),
                                            QStringLiteral("Microphone distance in ms."), QStringLiteral("ms"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"), QStringLiteral("Saves a PNG once settled, then quits."), QStringLiteral("file"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("WxH"),
                                        QStringLiteral("720x640"));
    // An option counts only once it is in this list. The parser takes one that was declared above
    // but not added for an unknown option and ends the program, so a new option needs both places.
    for (const QCommandLineOption &option :
         {editorOption, presetOption, deviceOption, measurementsOption, channelOption, setOption, hoverOption,
          menuOption, editOption, addOption, copyOption, childrenOption, projectOption, checkAllOption, busyOption,
          importOption, dialogSetOption, cleanUpOption, answerDelayOption, selectOption, distanceOption,
          screenshotOption, sizeOption})
        parser.addOption(option);
    // Handles --help and unknown options itself by ending the process, so everything after this
    // line can rely on a command line that was understood. It does not check values; numbers are
    // converted where they are used.
    parser.process(app);

    Palette::initQelPalette();
    app.setStyleSheet(Palette::buildApplicationStylesheet());

    // The repository, source, context and preset build on one another: each is given a pointer to
    // an earlier one. Being declared in this order, they are destroyed in reverse, so the preset
    // goes before the context it was given. Keep the order when adding to them.
    const ZUBDeviceConfigRepo repository(QStringLiteral(":/config"), QStringLiteral(":/vk5config"),
                                         QStringLiteral(":/dolkconfig"), QStringLiteral(":/userconfig"),
                                         QStringLiteral(":/vmconfig"));
    const SpkFolderSource source(parser.value(deviceOption).toInt(), parser.value(measurementsOption), &repository);
    ZubPresetContext context(&source);
    std::unique_ptr<DevicePreset> preset = loadPreset(parser.value(presetOption), repository);
    // Set before the writes below, because those go through the preset's rules and not straight
    // into its values.
    preset->setContext(&context);

    // The speakers pane applies them to its own working preset.
    if (parser.value(editorOption) != QLatin1String("speakers")) {
        // Sizes come before values, since writeAssignments refuses an address the preset does not
        // have. With "--children device/output[1]/filter=2" a "--set" on
        // "device/output[1]/filter[1]" finds its filter even if the preset file had only one.
        for (const QString &request : parser.values(childrenOption))
            resizeChildren(preset.get(), request);
        writeAssignments(preset.get(), parser.values(setOption));
    }

    const QString editorName = parser.value(editorOption);
    // These four names share the last branch of the chain below and differ in the table model, the
    // filter and the default channel.
    const bool eqEditor = editorName == QLatin1String("eq") || editorName == QLatin1String("filters")
        || editorName == QLatin1String("room-eq") || editorName == QLatin1String("master-eq");
    // The last branch below builds an EqEditor without testing the name, so names are checked
    // here, before any window exists. A new editor needs its name in this condition as well as a
    // branch of its own.
    if (!eqEditor && editorName != QLatin1String("limiter") && editorName != QLatin1String("routing")
        && !editorName.startsWith(QLatin1String("crossover-")) && editorName != QLatin1String("pre-fir-delay")
        && editorName != QLatin1String("signal-flow") && editorName != QLatin1String("overlays")
        && editorName != QLatin1String("plots") && editorName != QLatin1String("target-plot")
        && editorName != QLatin1String("measurements") && editorName != QLatin1String("speakers"))
        fail(QStringLiteral("unknown editor %1 (one of %2)").arg(editorName, QLatin1String(Editors)));
    EqEditor::EqFilter filter = EqEditor::AllEqs;
    QString defaultChannel = QStringLiteral("device/output[0]");
    // Room and master EQs are shown for an input, so both the filter and the default channel
    // change. The default only matters without --channel.
    if (editorName == QLatin1String("room-eq") || editorName == QLatin1String("master-eq")) {
        filter = editorName == QLatin1String("room-eq") ? EqEditor::RoomEqs : EqEditor::MasterEqs;
        defaultChannel = QStringLiteral("device/input[0]");
    }
    if (editorName == QLatin1String("target-plot"))
        defaultChannel = QStringLiteral("device/input[0]");
    const TreeItemAddress channel
        = parseAddress(parser.isSet(channelOption) ? parser.value(channelOption) : defaultChannel);
    // The sizes from --children have been applied by now, so a channel that they created is
    // accepted. For the speakers editor it is the loaded preset that is asked, although the pane
    // then works on its own.
    if (!preset->hasAddress(channel))
        fail(QStringLiteral("the preset has no %1").arg(channel.toString()));

    QMainWindow window;
    // The window that is shown and photographed. Only the signal-flow editor points it elsewhere;
    // the main window then stays hidden but still serves as the context object of the timers
    // below.
    QMainWindow *shown = &window;
    // Stays null unless one of the EQ editors is built. Like the plots and measurementPane
    // pointers further down, it tells the option checks and the delayed steps which editor is
    // running.
    EqEditor *editor = nullptr;
    SpkFolderMeasurements measurements(source.files());
    // Declared before the signal-flow window, which is given a pointer to it and so has to be
    // destroyed first. It stays empty for editors that draw no simulated curves, and the
    // screenshot timer tests for that.
    std::unique_ptr<RoutingSimulation> simulation;
    std::unique_ptr<SignalFlowWindow> signalFlow;
    std::unique_ptr<ViewerProject> project;
    PlotGroup *plots = nullptr;
    MeasurementPane *measurementPane = nullptr;
    std::unique_ptr<SpeakersViewer> speakers;
    // The files of --import answer the first file dialogs.
    PreselectedFilePrompt prompt(parser.values(importOption));
    // Tried first for every name; a null result means the name is not one of the crossover or
    // delay editors, and the chain goes on.
    if (QWidget *crossover = buildCrossoverEditor(editorName, preset.get(), channel, &window)) {
        window.setCentralWidget(crossover);
    } else if (editorName == QLatin1String("limiter")) {
        // As the developer window's limiter pane shows one output.
        auto *limiter = new LimiterEditor(source.amplifierCharacteristic(), preset.get(), channel.lastIndex(), &window);
        limiter->reload();
        window.setCentralWidget(limiter);
    } else if (editorName == QLatin1String("signal-flow")) {
        // The tool window itself, as the developer window's Window menu opens it.
        simulation = std::make_unique<RoutingSimulation>(preset.get(), &measurements);
        signalFlow = std::make_unique<SignalFlowWindow>(simulation.get(), preset.get());
        shown = signalFlow.get();
    } else if (editorName == QLatin1String("plots")) {
        // The developer window's plot view over the preset's routing simulation and a project's tables.
        if (!parser.isSet(projectOption))
            fail(QStringLiteral("the plots need --project (a developer project database)"));
        QString error;
        project = ViewerProject::open(parser.value(projectOption), &error);
        if (!project)
            fail(error);
        // The curves come from the loaded preset and the SPK folder, as for the signal flow; the
        // project adds only its settings and extra measurements.
        simulation = std::make_unique<RoutingSimulation>(preset.get(), &measurements);
        plots = new PlotGroup(simulation.get(), project->settings(), project->extraMeasurements(), nullptr, &window);
        window.setCentralWidget(plots);
        addCurveExport(&window, plots, simulation.get());
        if (parser.isSet(checkAllOption)) {
            // Each check box carries the id of its curve in the property "curveId". The ids are
            // gathered first and handed over as one set, so the choice changes once and not box by
            // box.
            QSet<FullCurveId> all;
            for (const QCheckBox *box : plots->control()->checkBoxes())
                all.insert(box->property("curveId").value<FullCurveId>());
            plots->control()->setCheckedCurves(all);
        }
    } else if (editorName == QLatin1String("target-plot")) {
        window.setCentralWidget(buildTargetPlot(preset.get(), channel, &window));
    } else if (editorName == QLatin1String("measurements")) {
        // The speakers pane's measurement choice with its import, clean-up and info panel, and the extra curve.
        if (!parser.isSet(projectOption))
            fail(QStringLiteral("the measurements need --project (a developer project database)"));
        QString error;
        project = ViewerProject::open(parser.value(projectOption), &error);
        if (!project)
            fail(error);
        measurementPane = new MeasurementPane(project->measurements(), project->extraMeasurements(), preset.get(),
                                              parser.value(answerDelayOption).toInt(), &window);
        window.setCentralWidget(measurementPane);
        // Applied to the finished pane through its own widgets, so the pane reacts as it would to
        // a user's choice. The row is chosen before the distance is set, in that order whatever
        // the order on the command line.
        if (parser.isSet(selectOption))
            measurementPane->measurementBox()->setCurrentIndex(parser.value(selectOption).toInt());
        if (parser.isSet(distanceOption))
            measurementPane->distanceBox()->setValue(parser.value(distanceOption).toDouble());
    } else if (editorName == QLatin1String("speakers")) {
        // The "Speakers" pane over a working project: --project opens a project file into it, otherwise it is a new
        // project of --device-type; the --measurements files are imported, and --set writes the working preset.
        QString error;
        speakers = SpeakersViewer::open(
            parser.value(projectOption), parser.value(deviceOption).toInt(), source.files(),
            [&](DevicePreset *working) {
                // Run on the pane's working preset, as the loaded one is not what this editor
                // shows. The sizes again come before the values, for the same reason as above.
                for (const QString &request : parser.values(childrenOption))
                    resizeChildren(working, request);
                writeAssignments(working, parser.values(setOption));
            },
            &error);
        if (!speakers)
            fail(error);
        window.setCentralWidget(speakers->pane());
        // Only the index of the channel is used; without --channel it is output 0.
        speakers->pane()->goToOutput(channel.lastIndex());
    } else if (editorName == QLatin1String("overlays")) {
        window.setCentralWidget(buildOverlayPanes(&window));
    } else if (editorName == QLatin1String("routing")) {
        auto *box = new QGroupBox(QStringLiteral("Output Routing"), &window);
        auto *routing = new ZubChannelEditor(box);
        (new QVBoxLayout(box))->addWidget(routing);
        routing->init(preset.get());
        window.setCentralWidget(box);
    } else {
        editor = new EqEditor(&window);
        // The table model decides what the editor lists: filters get the dynamic filter model, and
        // the three EQ names share the other one.
        AbstractTreeTableModel *model = nullptr;
        if (editorName == QLatin1String("filters"))
            model = new DynamicFilterTableModel(editor);
        else
            model = new DeveloperEqTableModel(editor);
        editor->init(preset.get(), model,
                     editorName == QLatin1String("filters") ? QStringLiteral("IIR Filter") : QStringLiteral("EQ"),
                     channel, true);
        // room-eq and master-eq narrow the list of the same model; eq leaves all EQs in it.
        if (filter != EqEditor::AllEqs)
            editor->setFilter(filter);
        if (editorName != QLatin1String("filters"))
            editor->setColumnWidths({0.08, 0.26, 0.2, 0.16, 0.16, 0.08});
        window.setCentralWidget(editor);
        // Clicks the real button, so each addition takes the path of a user's click. Without --add
        // the value is an empty string, which converts to 0, and the loop does not run.
        for (int i = parser.value(addOption).toInt(); i > 0; --i)
            editor->addButton()->click();
    }
    // The clean-up step below calls measurementPane without testing it, inside a block the plots
    // enter as well. This check is what guarantees that the pointer is set there.
    if (!measurementPane
        && (parser.isSet(cleanUpOption) || parser.isSet(selectOption) || parser.isSet(distanceOption)))
        fail(QStringLiteral("--clean-up, --select and --distance are for the measurements"));
    // The step that opens dialogs runs only for these two editors, so with another one the options
    // would be ignored without a word.
    if (!measurementPane && !plots && (parser.isSet(importOption) || parser.isSet(dialogSetOption)))
        fail(QStringLiteral("--import and --dialog-set are for the measurements and the plots"));
    // The delayed steps and the marker lookup use the editor pointer without testing it, so these
    // options have to be refused here when it is null.
    if (!editor && (parser.isSet(editOption) || parser.isSet(hoverOption) || parser.isSet(menuOption)
                    || parser.isSet(addOption) || parser.isSet(copyOption)))
        fail(QStringLiteral("--edit, --hover, --menu, --add and --copy-dialog are for the EQ editors"));
    // The developer window's additions to the application's style sheet.
    window.setStyleSheet(Palette::ZubDeveloperStyleSheet);
    window.setWindowTitle(QStringLiteral("%1 - %2").arg(editorName, channel.toString()));
    // Each half falls back on its own: "900x700" gives 900 by 700, "900" gives 900 by 640, and
    // text or a number below 1 gives the default for that half. The size applies to the main
    // window only; the signal-flow window keeps its own.
    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    window.resize(size.value(0).toInt() > 0 ? size.value(0).toInt() : 720,
                  size.value(1).toInt() > 0 ? size.value(1).toInt() : 640);
    window.move(20, 20);
    if (shown != &window)
        shown->move(20, 20);
    shown->show();

    // Turns the marker number of --hover or --menu into the widget. Numbers start at 1, so 3 gives
    // markers[2]. Text converts to 0 and is refused like a number beyond the list. A hidden marker
    // is refused too, since pointing at it would show nothing.
    auto marker = [editor](const QCommandLineOption &option, const QCommandLineParser &p) -> EqMarker * {
        const int n = p.value(option).toInt();
        const auto &markers = editor->eqGui()->markers();
        if (n < 1 || n > int(markers.size()) || !markers[n - 1]->isVisible())
            fail(QStringLiteral("no visible EQ marker %1").arg(p.value(option)));
        return markers[n - 1];
    };
    // Steps run in order once the window is up; each gives the event loop time to draw.
    QTimer::singleShot(300, &window, [&] {
        if (parser.isSet(editOption)) {
            // Row and column count from 0: "2,1" is the third row's second cell. An absent column
            // reads as 0.
            const QStringList cell = parser.value(editOption).split(QLatin1Char(','));
            QTableView *table = editor->tableView();
            table->edit(table->model()->index(cell.value(0).toInt(), cell.value(1).toInt()));
        }
        if (parser.isSet(hoverOption)) {
            EqMarker *hovered = marker(hoverOption, parser);
            const QPoint centre = hovered->mapToGlobal(hovered->relativeCentre());
            // Moves the real pointer and then also delivers an enter event by hand, because not
            // every platform produces one for a pointer moved by the program. sendEvent handles
            // the event before it returns, so it can live on the stack.
            QCursor::setPos(centre);
            QEnterEvent enter(hovered->relativeCentre(), hovered->relativeCentre(), centre);
            QApplication::sendEvent(hovered, &enter);
        }
        if (parser.isSet(menuOption)) {
            EqMarker *target = marker(menuOption, parser);
            const QPoint local = target->relativeCentre();
            // Posted, not sent: an open menu runs its own event loop, and a direct call would hold
            // up the steps that follow until it closed. The queue deletes a posted event after
            // delivery, hence the allocation with new.
            QApplication::postEvent(target,
                                    new QContextMenuEvent(QContextMenuEvent::Mouse, local, target->mapToGlobal(local)));
        }
        // Started from the event loop for the same reason: the copy dialog would otherwise keep
        // this function from finishing.
        if (parser.isSet(copyOption))
            QTimer::singleShot(0, editor, &EqEditor::copyEqsToSiblings);
        if (measurementPane || plots) {
            // The dialog's widgets are set once it is open; "New", "+" and "Clean Up" run their dialogs modally.
            if (parser.isSet(dialogSetOption)) {
                // Started before the loop below, because importing does not return while its
                // dialog is open. The timer then fires inside the dialog's event loop, 300 ms
                // later, and setDialogWidget finds it as the active modal widget. Started
                // afterwards, it would find the dialog closed.
                QTimer::singleShot(300, &window, [&] {
                    for (const QString &assignment : parser.values(dialogSetOption))
                        setDialogWidget(assignment);
                });
            }
            // One round for each --import file. The prompt created above supplies the file names,
            // so no file dialog waits for a user, but each import may still open its own dialog
            // and block until that closes.
            for (int i = parser.values(importOption).size(); i > 0; --i) {
                if (measurementPane)
                    measurementPane->importMeasurement();
                else
                    plots->extraCurvePicker()->newButton()->click();
            }
            if (parser.isSet(cleanUpOption))
                measurementPane->cleanUpMeasurements();
        }
    });
    if (parser.isSet(screenshotOption)) {
        // The signal-flow pictures wait for the curves, the FIR designs included (at most half a minute).
        QElapsedTimer settling;
        settling.start();
        // Polls instead of waiting in place, so the event loop keeps running and the window can
        // draw. Timers also fire inside the loop of an open menu or dialog, which is how the
        // picture can include one.
        auto *settled = new QTimer(&window);
        settled->setInterval(200);
        settled->start();
        QObject::connect(settled, &QTimer::timeout, &window, [&, settled] {
            if (settling.elapsed() < 30000) {
                // With --busy the overlay is what the picture is for, so there is no waiting for
                // it to go.
                if (plots && !parser.isSet(busyOption) && plots->isBusy())
                    return;
                // Tested for every editor with a simulation, that is the signal flow and the
                // plots; the others go straight on.
                if (simulation && !simulation->allFirsComplete())
                    return;
            }
            // The overlay as the view shows it while curves are recomputed, also when they were quicker.
            if (plots && parser.isSet(busyOption) && !plots->isBusy())
                plots->setBusy(true);
            // Stopped before the pause below. The event loop runs during that second, and further
            // ticks would each schedule another picture.
            settled->stop();
            QTimer::singleShot(1000, &window, [&] {
            // Work that ended during the pause may have taken the overlay down, so it is raised
            // again. The pending events are then processed so that the overlay is painted before
            // the screen is read.
            if (plots && parser.isSet(busyOption) && !plots->isBusy()) {
                plots->setBusy(true);
                QApplication::processEvents();
            }
            saveScreenshot(shown, parser.value(screenshotOption));
            // Menus and dialogs run their own loops; closing them lets the main loop end.
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            // Queued, so that quitting begins only after this function has returned to the loop
            // that called it.
            QTimer::singleShot(0, &app, &QApplication::quit);
            });
        });
    }
    // Without --screenshot the window stays open for use, and the loop ends when the last window
    // is closed, as is Qt's default.
    return app.exec();
}
