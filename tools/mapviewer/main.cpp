// mapviewer: computes the broadband sound-pressure map of 200 x 200 points over 40 m x 30 m in front of the
// prediction benchmark's project and draws it on a plot, with the mapping progress indicator in the canvas's
// top-right corner while the map runs. With --screenshot-during and --screenshot-after it saves the window as PNG
// while the map is between 20 and 80 % and once it has finished, and quits.
//
//   mapviewer --screenshot-during /tmp/during.png --screenshot-after /tmp/after.png

#include "simulationbenchproject.h"
#include "system/prediction/mappingprogressindicator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QCommandLineParser>
#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QVBoxLayout>

#include <qwt_color_map.h>
#include <qwt_matrix_raster_data.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_spectrogram.h>

#include <algorithm>
#include <cmath>

namespace {

// The cells are 40 / 200 = 0.2 m wide and 30 / 200 = 0.15 m deep.
constexpr int Nx = 200;
constexpr int Ny = 200;
// In metres; y runs from -15 to 15, so the area lies evenly about y = 0.
constexpr double X0 = 0.0, Width = 40.0, Y0 = -15.0, Depth = 30.0;

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption during("screenshot-during", "Saves the window while the map runs.", "png");
    const QCommandLineOption after("screenshot-after", "Saves the window once the map is drawn, then quits.", "png");
    parser.addOption(during);
    parser.addOption(after);
    parser.process(app);

    SimulationBench::Setup project(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
    if (!project.ok) {
        qCritical("The project could not be built.");
        return 1;
    }
    Simulation &engine = *project.engine;
    engine.setActive(true);
    engine.setFreqBand(DinFrequencyBand::frequencyBandVector(DinFrequencyBand::Broadband, 0));

    QMainWindow window;
    auto *plot = new QwtPlot(&window);
    plot->setTitle(QStringLiteral("Broadband SPL, 1.2 m above the floor"));
    plot->setAxisScale(QwtPlot::xBottom, X0, X0 + Width);
    plot->setAxisScale(QwtPlot::yLeft, Y0, Y0 + Depth);
    window.setCentralWidget(plot);
    window.resize(900, 700);
    auto *indicator = new MappingProgressIndicator(plot->canvas());

    QVector<QVector3D> points;
    points.reserve(Nx * Ny);
    // The points go row by row with x running fastest, the order in which setValueMatrix() later
    // reads the levels. Each point is the centre of its cell: i = 0 gives x = 0.1 and i = 199
    // gives 39.9, while j = 0 gives y = -14.925.
    for (int j = 0; j < Ny; ++j) {
        for (int i = 0; i < Nx; ++i)
            points.append(QVector3D(float(X0 + Width * (i + 0.5) / Nx), float(Y0 + Depth * (j + 0.5) / Ny), 1.2f));
    }
    QFutureWatcher<double> watcher;
    // The indicator and both handlers are connected before the watcher gets its future, so that
    // they see the run from its start.
    indicator->addWatcher(&watcher);
    // Counts as saved already when no such picture is asked for, which keeps the handler below
    // idle.
    bool duringSaved = !parser.isSet(during);
    QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, [&](int value) {
        // With 40000 points the bounds are 8000 and 32000, both excluded; they mean 20 and 80 % as
        // long as progress advances by one per point. The flag lets only the first report in
        // between take the picture.
        if (!duringSaved && value > Nx * Ny / 5 && value < Nx * Ny * 4 / 5) {
            duringSaved = true;
            window.grab().save(parser.value(during));
        }
    });
    QElapsedTimer clock;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] {
        // A cancelled run may lack results, and the matrix below needs one level for every point.
        if (watcher.isCanceled())
            return;
        qInfo("%d points in %lld ms", Nx * Ny, clock.elapsed());
        QVector<double> levels = watcher.future().results().toVector();
        const auto finite = [](double v) { return std::isfinite(v); };
        // Starts below any real level; infinite and NaN values are passed over, since one of them
        // would spoil the colour range.
        double hi = -1e300;
        for (double v : levels)
            hi = finite(v) ? std::max(hi, v) : hi;
        auto *data = new QwtMatrixRasterData();
        data->setValueMatrix(levels, Nx);
        data->setInterval(Qt::XAxis, QwtInterval(X0, X0 + Width));
        data->setInterval(Qt::YAxis, QwtInterval(Y0, Y0 + Depth));
        // The colours span the top 30 dB: with a highest level of 100 dB they run from 70 to 100,
        // and anything lower gets the darkest one.
        data->setInterval(Qt::ZAxis, QwtInterval(hi - 30.0, hi));
        // The spectrogram takes over the colour map and the data, and the plot deletes its
        // attached items, so nothing here is freed by hand.
        auto *map = new QwtPlotSpectrogram();
        map->setColorMap(new QwtLinearColorMap(Qt::darkBlue, Qt::red));
        map->setData(data);
        map->attach(plot);
        plot->replot();
        if (parser.isSet(after)) {
            // Lets the event loop handle pending updates before the picture is taken.
            QTimer::singleShot(200, [&] {
                window.grab().save(parser.value(after));
                app.quit();
            });
        }
    });
    window.show();
    // Runs once the event loop has had time to show the window. The clock starts here so that the
    // wait is not measured. The handlers capture main's locals by reference, which holds because
    // those live until exec() returns.
    QTimer::singleShot(300, [&] {
        clock.start();
        watcher.setFuture(engine.computeFieldForSelectedBand(points));
    });
    return app.exec();
}
