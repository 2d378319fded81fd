#pragma once

// The plot view's tests run on the real curve computation: a default preset in a test project's context, measured
// flat (the project's built-in measurement 0) through the project database's measurement lists, and a routing
// simulation that designs FIRs on the global thread pool.

#include "presetlogic/defaultpresets.h"
#include "presetlogic/zubtestproject.h"

#include "computation/routingsimulation.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "support/eventloop.h"
#include "support/sqlfixture.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/selectedinputsource.h"

#include <QThreadPool>

#include <memory>

// The developer window's input selection, set by the test.
class FakeSelectedInput : public QObject, public SelectedInputSource
{
    Q_OBJECT
public:
    int currentlySelectedInput() const override { return input; }
    QMetaObject::Connection connectSelectedInputChanged(QObject *context, std::function<void()> changed) override
    {
        return connect(this, &FakeSelectedInput::currentlySelectedInputChanged, context, std::move(changed));
    }
    void select(int i)
    {
        input = i;
        emit currentlySelectedInputChanged();
    }

    int input = -1;

signals:
    void currentlySelectedInputChanged();
};

class PlotViewFixture : public SqlFixture
{
protected:
    static constexpr int Patience = TestSupport::WillHappenMs;

    void SetUp() override
    {
        SqlFixture::SetUp();
        QThreadPool::globalInstance()->setMaxThreadCount(2);
        openFixture(QStringLiteral("project-v5.sql"));
        settings = std::make_unique<ProjectSettings>(m_db);
        measurements = std::make_unique<DefaultFlatMeasurementListModel>(QStringLiteral("measurements"), m_db);
        extraMeasurements = std::make_unique<MeasurementListModel>(QStringLiteral("extra_measurements"), m_db);
        project.selectDevice(999);
    }

    void TearDown() override
    {
        simulation.reset();
        QThreadPool::globalInstance()->waitForDone();
        preset.reset();
        extraMeasurements.reset();
        measurements.reset();
        settings.reset();
        SqlFixture::TearDown();
    }

    // One of the embedded default presets in the project's context.
    void loadPreset(const char *name)
    {
        preset = DefaultPresets::read(DefaultPresets::resource(QString::fromLatin1(name)));
        ASSERT_NE(preset, nullptr);
        preset->setContext(&project.context);
    }

    // The input types of the inputs and then of the outputs, in order, set on the tree.
    void setInputTypes(const QStringList &inputs, const QStringList &outputs)
    {
        for (int i = 0; i < inputs.size(); ++i)
            preset->inputItem(i)->setChildDataFromVariant(TuvTags::Inputtype, inputs[i]);
        for (int o = 0; o < outputs.size(); ++o)
            preset->outputItem(o)->setChildDataFromVariant(TuvTags::Inputtype, outputs[o]);
    }

    // The first outputs' FIR crossovers active and designed anew at a small size, each from its pair of edges.
    void designCrossovers(const QList<QPair<double, double>> &edges, int taps = 128)
    {
        for (int o = 0; o < edges.size(); ++o) {
            TreeItem *crossover = preset->outputItem(o)->child(TuvTags::CrossoverFir, 0);
            crossover->setChildDataFromVariant(TuvTags::Active, true);
            crossover->setChildDataFromVariant(TuvTags::AlgorithmId, 0);
            crossover->setChildDataFromVariant(TuvTags::Taps, taps);
            crossover->child(TuvTags::Frequency, 0)->setDataFromVariant(edges[o].first);
            crossover->child(TuvTags::Frequency, 1)->setDataFromVariant(edges[o].second);
        }
    }

    void simulate() { simulation = std::make_unique<RoutingSimulation>(preset.get(), measurements.get()); }

    static FullCurveId in(Zub::CurvesId kind, int input) { return FullCurveId(kind, FullCurveId::Input, input); }
    static FullCurveId out(Zub::CurvesId kind, int output) { return FullCurveId(kind, FullCurveId::Output, output); }

    ZubTestProject project;
    std::unique_ptr<ProjectSettings> settings;
    std::unique_ptr<DefaultFlatMeasurementListModel> measurements;
    std::unique_ptr<MeasurementListModel> extraMeasurements;
    std::unique_ptr<DevicePreset> preset;
    std::unique_ptr<RoutingSimulation> simulation;
    FakeSelectedInput window;
};
