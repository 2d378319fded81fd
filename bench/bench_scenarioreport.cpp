// The designer's PDF report of 1, 5 and 20 line arrays of 12 cabinets each, with the PDF's size and the number of
// pictures it embeds as counters. The floor in the same run is a lower bound of that work: the same pictures drawn
// (the rigging plot's), then a PDF of a page per system with its picture and the report's text drawn line by line
// (no markup, no layout, no tables). The ratio of the report to that floor is the figure to watch. A picture handed
// to the document as an image would be embedded again on every page it floats over; as a pixmap it is embedded once.
#include "benchlifetime.h"
#include "presetlogic/applicationrepository.h"
#include "support/woxarchivewriter.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"
#include "system/views/riggingpicture.h"
#include "system/window/scenarioreportgenerator.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

using W = WoxArchiveWriter;
constexpr int Cabinets = 12;

QJsonObject document()
{
    QJsonArray angles;
    for (int a = 0; a <= 10; ++a)
        angles.append(a);
    const QJsonObject toBox {{"to", "box"}, {"allowed_angles", angles}};
    QJsonObject box = W::component("box", QJsonArray {W::pistonElement("w.spk", {"gain"})}, {"normal"});
    box.insert("name", "Box");
    box.insert("weight", 40.0);
    box.insert("gravity_centre", QJsonArray {0.1, 0.0, -0.2});
    box.insert("next_pivot", QJsonArray {0.0, 0.0, -0.35});
    box.insert("connections", QJsonArray {toBox});
    QJsonObject frame = W::frame("frame");
    frame.insert("name", "Frame");
    frame.insert("weight", 30.0);
    frame.insert("gravity_centre", QJsonArray {0.0, 0.0, -0.05});
    frame.insert("next_pivot", QJsonArray {0.0, 0.0, -0.1});
    frame.insert("pin_points", QJsonArray {QJsonArray {-0.2, 0.0, 0.0}, QJsonArray {0.2, 0.0, 0.0}});
    frame.insert("connections", QJsonArray {toBox});
    const QJsonObject system {{"speaker_system_id", "line"}, {"name", "Line"}, {"manufacturer", "Maker"},
                              {"system_category", 0},        {"n_max_components", Cabinets + 1},
                              {"n_default_components", Cabinets}, {"frame_ids", QJsonArray {"frame"}},
                              {"component_ids", QJsonArray {"box"}}};
    const QJsonObject gain {{"filter_id", "gain"}, {"strategy", "gain_delay"}, {"gain_db", -6}, {"delay_ms", 1}};
    QJsonObject d = W::definition("B", QJsonArray {box}, QJsonArray {gain}, QJsonArray {}, QJsonArray {frame},
                                  QJsonArray {system});
    d.insert("vendor_id", 1);
    return d;
}

// A working project of n line arrays in a temporary home.
class ReportProject
{
public:
    explicit ReportProject(int systems)
        : m_oldHome(qgetenv("HOME"))
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        Scenario::setExcitationSpectraFolder(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
        const QString folder = m_home.filePath(QStringLiteral("library/speaker_library"));
        QDir().mkpath(folder);
        W writer;
        writer.setDocument(document());
        writer.addCabinet();
        writer.addSpk(QStringLiteral("w.spk"), {W::constantChannel(1.0f)});
        writer.write(QDir(folder).filePath(QStringLiteral("B.wox")));
        m_library = std::make_unique<SpeakerLibraryModel>(QDir(m_home.filePath(QStringLiteral("library"))));
        project = ScenarioDbManager::makeProjectDbManager(&ApplicationRepository::repository(), m_library.get());
        for (int i = 0; i < systems; ++i)
            project->devicesModel()->addSpeakerSystem(QStringLiteral("line"), QStringLiteral("Hang %1").arg(i + 1));
        QThreadPool::globalInstance()->waitForDone();
    }
    ~ReportProject()
    {
        project.reset();
        QThreadPool::globalInstance()->waitForDone();
        Scenario::setExcitationSpectraFolder(QString());
        qputenv("HOME", m_oldHome);
    }

    QString file(const QString &name) const { return m_home.filePath(name); }
    std::vector<LoudspeakerSystemObject *> systems() const { return project->devicesModel()->speakerSystems(); }

    ScenarioDbManager::ScenarioDbPtr project {nullptr, nullptr};

private:
    QByteArray m_oldHome;
    QTemporaryDir m_home;
    std::unique_ptr<SpeakerLibraryModel> m_library;
};

ReportProject &projectOf(int systems)
{
    static auto &projects = keptUntilBenchExit<std::map<int, std::unique_ptr<ReportProject>>>();
    auto &p = projects[systems];
    if (!p)
        p = std::make_unique<ReportProject>(systems);
    return *p;
}

double seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The systems' pictures drawn, then a PDF with a page per system holding its picture and the lines spread over the
// pages as plain text.
void drawFloorPdf(const std::vector<LoudspeakerSystemObject *> &systems, const QStringList &lines,
                  const QString &fileName)
{
    QList<QPixmap> pictures;
    for (LoudspeakerSystemObject *system : systems) {
        pictures.append(QPixmap::fromImage(RiggingPicture::draw(
            system, QSize(ScenarioReportGenerator::PictureWidth, ScenarioReportGenerator::PictureHeight))));
    }
    QPdfWriter writer(fileName);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    const int lineHeight = painter.fontMetrics().height();
    const int height = painter.viewport().height();
    const int linesPerPage = std::max(1, (height - ScenarioReportGenerator::PictureHeight) / lineHeight);
    const int pages = std::max(int(pictures.size()), (int(lines.size()) + linesPerPage - 1) / linesPerPage);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        if (page < pictures.size())
            painter.drawPixmap(0, 0, pictures.at(page));
        for (int l = 0; l < linesPerPage && page * linesPerPage + l < lines.size(); ++l) {
            painter.drawText(0, ScenarioReportGenerator::PictureHeight + (l + 1) * lineHeight,
                             lines.at(page * linesPerPage + l));
        }
    }
}

void BM_GeneratePdf(benchmark::State &state)
{
    const int n = int(state.range(0));
    ReportProject &project = projectOf(n);
    if (int(project.systems().size()) != n) {
        state.SkipWithError("project not built");
        return;
    }
    const QString file = project.file(QStringLiteral("report.pdf"));
    ScenarioReportGenerator generator(project.project.get());
    double ours = 0;
    for (auto _ : state) {
        ours += seconds([&] {
            if (!generator.generatePdf(file))
                state.SkipWithError("report failed");
        });
    }
    ours /= double(state.iterations());

    QFile pdf(file);
    pdf.open(QIODevice::ReadOnly);
    const QByteArray bytes = pdf.readAll();
    state.counters["pdf_bytes"] = double(bytes.size());
    state.counters["pictures"] = double(bytes.count("/Subtype /Image"));

    // The floor: the report's text as plain lines, made untimed.
    QTextDocument report;
    generator.buildDocument(&report);
    const QStringList lines = report.toPlainText().split(QLatin1Char('\n'));
    const QString floorFile = project.file(QStringLiteral("floor.pdf"));
    const int rounds = 3;
    double floor = 0;
    for (int r = 0; r < rounds; ++r)
        floor += seconds([&] { drawFloorPdf(project.systems(), lines, floorFile); });
    floor /= rounds;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio_to_floor"] = ours / floor;
}

BENCHMARK(BM_GeneratePdf)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace QUORLIN_BENCH_FILE
} // namespace
