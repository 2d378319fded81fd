// sideviewer: the designer's side view, rigging plot and loudspeaker-system panes, each in a window of its own over
// a small project: a hanging array of eight cabinets at z = 8 aimed at a 20 m audience area whose floor lies at
// 1.5 m, a listener position 3 m beside the section, a cluster and a single speaker. With --screenshot it saves the
// window as PNG once it is drawn (the side view once its raster is in), and quits.
//
//   sideviewer [--show sideview|plot|plot-oblique|rigging|dialog|cluster|single] --screenshot /tmp/x.png

#include "sideviewbenchproject.h"
#include "system/prediction/dinfrequencyband.h"
#include "system/views/autosplayalgorithm.h"
#include "system/views/autosplaydialog.h"
#include "system/views/clustercomponenteditor.h"
#include "system/views/riggingplot.h"
#include "system/views/riggingplotcontrol.h"
#include "system/views/riggingsubeditor.h"
#include "system/views/sideviewwidget.h"
#include "system/views/singlespeakereditor.h"

#include <qwt_interval.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption show("show", "What to show: sideview (default), plot, plot-oblique, rigging, dialog, "
                                          "cluster or single.", "what", "sideview");
    const QCommandLineOption screenshot("screenshot", "Saves the window once it is drawn, then quits.", "png");
    parser.addOption(show);
    parser.addOption(screenshot);
    parser.process(app);
    const QString what = parser.value(show);

    SideViewBench::Setup project(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR), 24);
    project.addArray(2, 0.0, 0.0, 8.0, 0.0, 8, 2.0);
    project.addSystem(3, QStringLiteral("CL"), 2, 4.0, 6.0, 3.0);
    project.addSystem(4, QStringLiteral("SG"), 1, 4.0, -6.0, 2.0);
    project.addListener(10, 1, 8.0, -8.0, 28.0, 8.0, 1.5);
    project.addListener(11, 0, 15.0, 3.0, 15.0, 3.0, 1.2);
    project.manager->reloadModels();
    project.engine->setActive(true);
    project.engine->setFreqBand(DinFrequencyBand::frequencyBandVector(DinFrequencyBand::Broadband, 0));
    AutoSplayAlgorithm autoSplay(project.manager.get());
    LoudspeakerSystemObject *array = project.system(2);

    QMainWindow window;
    SideViewWidget *view = nullptr;
    QDialog *dialog = nullptr;
    if (what == QLatin1String("sideview")) {
        view = new SideViewWidget(project.manager.get(), project.engine.get(), &window);
        view->setSplLimits(QwtInterval(70, 110));
        view->setCurrentObject(array);
        window.setCentralWidget(view);
        window.resize(1000, 450);
    } else if (what.startsWith(QLatin1String("plot"))) {
        auto *plot = new RiggingPlot(&window);
        auto *control = new RiggingPlotControl(plot);
        plot->setSpeakerObject(array);
        if (what == QLatin1String("plot-oblique"))
            control->findChild<QComboBox *>()->setCurrentIndex(RiggingPlot::Oblique);
        window.setCentralWidget(plot);
        window.resize(300, 600);
    } else if (what == QLatin1String("rigging")) {
        auto *editor = new RiggingSubEditor(&window);
        editor->init(&autoSplay, project.manager.get());
        editor->setObject(array);
        window.setCentralWidget(editor);
        window.resize(420, 640);
    } else if (what == QLatin1String("cluster")) {
        auto *editor = new ClusterComponentEditor(&window);
        editor->setObject(project.system(3));
        window.setCentralWidget(editor);
        window.resize(420, 200);
    } else if (what == QLatin1String("single")) {
        auto *editor = new SingleSpeakerEditor(&window);
        editor->setObject(project.system(4));
        window.setCentralWidget(editor);
        window.resize(420, 120);
    } else if (what == QLatin1String("dialog")) {
        project.addListener(12, 1, 35.0, -8.0, 45.0, 8.0, 3.0);
        project.manager->listenerObjectsModel()->reload();
        dialog = new AutoSplayDialog(project.manager.get(), array, &window);
    } else {
        qCritical("Unknown --show value.");
        return 1;
    }
    QWidget *shown = dialog ? static_cast<QWidget *>(dialog) : &window;
    shown->setWindowTitle(what);
    shown->show();

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        const auto save = [&app, shown, file] {
            QTimer::singleShot(300, shown, [&app, shown, file] {
                shown->grab().save(file);
                app.quit();
            });
        };
        if (view) {
            // Cancelled requests finish too: wait for a raster that was put in place.
            QObject::connect(view->matrixWatcher(), &QFutureWatcherBase::finished, &window, [view, save] {
                if (!view->matrixWatcher()->isCanceled())
                    save();
            });
        } else {
            save();
        }
        QTimer::singleShot(240000, &app, [&] { app.quit(); });
    }
    return app.exec();
}
