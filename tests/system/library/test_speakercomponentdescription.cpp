#include "speakerlibraryfixture.h"

#include "algo/compositeradiator.h"
#include "algo/measuredradiator.h"
#include "algo/pistonradiator.h"
#include "algo/spkreader.h"
#include "support/eventloop.h"
#include "system/library/speakercomponentdescription.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

namespace {

using namespace QelAlgo;
using W = WoxArchiveWriter;

class SpeakerComponentTest : public SpeakerLibraryFixture
{
protected:
    void SetUp() override
    {
        W writer;
        writer.addCabinet();
        writer.addSpk(QStringLiteral("w.spk"), {W::constantChannel(1.0f)});
        writer.addQuarterBalloon45(QStringLiteral("bal"));
        writer.addDat(QStringLiteral("t.dat"), W::datRows("quarter", 45), W::datColumns(45), W::DatPoints);
        path = write(writer);
        const auto gain = [](const char *id) {
            return QJsonObject {{"filter_id", id}, {"strategy", "gain_delay"}, {"gain_db", -6}, {"delay_ms", 1}};
        };
        library->addFiltersFromJson(QJsonArray {gain("f1"), gain("f2")}, path);
        library->addFiltersFromJson(QJsonArray {gain("g1")}, pathOf(QStringLiteral("other.wox")));
        library->addMeasurementsFromJson(
            QJsonObject {{"measurements",
                          QJsonArray {W::perAngleMeasurement("bal", "bal", "quarter"),
                                      W::datMeasurement("dat", "t.dat", "quarter", 45, 45),
                                      W::datMeasurement("nodat", "T.dat", "quarter", 45, 45)}}},
            path);
    }

    SpeakerComponentDescription make(const QJsonObject &entry) const
    {
        return SpeakerComponentDescription(entry, path, library.get());
    }

    // The finished radiator of a build; a test failure when the build ends cancelled.
    CompositeRadiator build(const SpeakerComponentDescription &component, int setting)
    {
        const QFuture<CompositeRadiator> future = component.buildRadiator(setting);
        if (!waitFor(future) || future.isCanceled()) {
            ADD_FAILURE() << "the build ended cancelled";
            return CompositeRadiator();
        }
        return future.result();
    }

    QString path;
};

TEST_F(SpeakerComponentTest, ReadsItsMembersAndBuildsOneRadiatorPerElementInOrder)
{
    QJsonObject entry
        = W::component("C",
                       QJsonArray {W::pistonElement("w.spk", {"bypass"}, 0.1), W::measuredElement("bal", {"bypass"}),
                                   W::pistonElement("w.spk", {"bypass"}, 0.3)},
                       {"normal"}, true);
    entry.insert("device_type_id", 12);
    const SpeakerComponentDescription component = make(entry);
    EXPECT_EQ(component.componentId(), QStringLiteral("C"));
    EXPECT_EQ(component.geometry.weight, 20.0);
    EXPECT_EQ(component.deviceTypeId, 12);
    EXPECT_EQ(component.referencePoint.z, -0.25);
    EXPECT_EQ(component.filterSettings, QStringList {"normal"});
    EXPECT_TRUE(component.isSub);
    EXPECT_EQ(component.filePath, path);
    EXPECT_EQ(component.library, library.get());

    // Even a build of pistons only completes in the event loop.
    const QFuture<CompositeRadiator> future = component.buildRadiator(0);
    EXPECT_FALSE(future.isFinished());
    ASSERT_TRUE(waitFor(future));
    const CompositeRadiator composite = future.result();
    ASSERT_EQ(composite.radiators().size(), 3u);
    const auto *first = dynamic_cast<const PistonRadiator *>(composite.radiators()[0].get());
    const auto *second = dynamic_cast<const MeasuredRadiator *>(composite.radiators()[1].get());
    const auto *third = dynamic_cast<const PistonRadiator *>(composite.radiators()[2].get());
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->radius(), 0.1);
    EXPECT_EQ(third->radius(), 0.3);
    EXPECT_EQ(first->frequencyResponse().get(), library->spkChannel(path, QStringLiteral("w.spk"), 0).get());
    ASSERT_NE(second->measurement(), nullptr);
    // The measurement is the library's, held by the radiator.
    const QFuture<SpeakerLibrary::MeasurementPtr> held = library->measurement(QStringLiteral("bal"), false);
    ASSERT_TRUE(held.isFinished());
    EXPECT_EQ(held.result().get(), second->measurement().get());
    EXPECT_EQ(composite.transformation.translation.x, 0.0);

    const CompositeRadiator single
        = build(make(W::component("S", QJsonArray {W::pistonElement("w.spk", {"bypass"})}, {"a"})), 0);
    EXPECT_EQ(single.radiators().size(), 1u);
}

TEST_F(SpeakerComponentTest, DeviceTypeIdIsReadLeniently)
{
    const struct
    {
        QJsonValue value;
        int expected;
    } cases[] = {{QJsonValue("12"), 0}, {QJsonValue(2.5), 0}, {QJsonValue(), 0}, {QJsonValue(7), 7}};
    for (const auto &c : cases) {
        QJsonObject entry = W::component("C", QJsonArray {W::pistonElement("w.spk", {"bypass"})}, {"a"});
        entry.insert("device_type_id", c.value);
        EXPECT_EQ(make(entry).deviceTypeId, c.expected);
    }
}

TEST_F(SpeakerComponentTest, ElementsArePlacedWithTheirPowerLimitAndTheFilterOfTheSetting)
{
    QJsonObject placed = W::pistonElement("w.spk", {"bypass", "f1"});
    placed.insert("position", QJsonArray {1.0, 2.0, 3.0});
    QJsonObject twoCoordinates = W::measuredElement("bal", {"f2", "bypass"});
    twoCoordinates.insert("position", QJsonArray {1.0, 2.0});
    const QJsonObject unplaced = W::pistonElement("w.spk", {"f1", "f1"});
    const SpeakerComponentDescription component
        = make(W::component("C", QJsonArray {placed, twoCoordinates, unplaced}, {"normal", "cardioid"}));
    const auto f1 = library->filter(path, QStringLiteral("f1"));
    const auto f2 = library->filter(path, QStringLiteral("f2"));
    const struct
    {
        int setting;
        std::shared_ptr<const Filter> filters[3];
    } settings[] = {{0, {nullptr, f2, f1}}, {1, {f1, nullptr, f1}}};
    for (const auto &s : settings) {
        const CompositeRadiator composite = build(component, s.setting);
        ASSERT_EQ(composite.radiators().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const Radiator &r = *composite.radiators()[i];
            EXPECT_EQ(r.internalFilter(), s.filters[i]) << "setting " << s.setting << " element " << i;
            EXPECT_EQ(r.maxVoltageSquared, 4000.0);
        }
        const Point p = composite.radiators()[0]->transformation.translation;
        EXPECT_EQ(std::make_tuple(p.x, p.y, p.z), std::make_tuple(1.0, 2.0, 3.0));
        for (std::size_t i : {1u, 2u}) {
            const Point q = composite.radiators()[i]->transformation.translation;
            EXPECT_EQ(std::make_tuple(q.x, q.y, q.z), std::make_tuple(0.0, 0.0, 0.0));
        }
    }
}

struct ErrorCase
{
    const char *name;
    std::function<QJsonObject()> entry;
    const char *key;
    const char *reason;
};

class SpeakerComponentErrorTest : public SpeakerComponentTest, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(SpeakerComponentErrorTest, ConstructionFailsWithTheFirstFault)
{
    const ErrorCase &c = GetParam();
    EXPECT_EQ(configurationError([&] { make(c.entry()); }),
              message(QString::fromLatin1(c.key), QString::fromLatin1(c.reason)));
}

QJsonObject pistonComponent(const QStringList &filters = {"bypass", "f1"})
{
    return W::component("C", QJsonArray {W::pistonElement("w.spk", filters)}, {"a", "b"});
}

QJsonObject with(QJsonObject object, const char *key, const QJsonValue &value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

QJsonObject withElement(std::initializer_list<std::pair<const char *, QJsonValue>> changes)
{
    QJsonObject element = W::pistonElement("w.spk", {"bypass", "f1"});
    for (const auto &change : changes)
        element = with(element, change.first, change.second);
    return with(pistonComponent(), "element", element);
}

const QJsonValue Missing = QJsonValue(QJsonValue::Undefined);
const char *const Element = "element (of component C)";

const ErrorCase errorCases[] = {
    {"GeometryFirst", [] { return with(pistonComponent(), "name", Missing); }, "name", "Expected a string."},
    {"ReferencePointOfTwo",
     [] {
         return with(pistonComponent(), "reference_point", QJsonArray {0.0, 1.0});
     },
     "reference_point", "Expecting an array with 3 coordinates."},
    {"FilterSettingsNoArray", [] { return with(pistonComponent(), "filter_settings", "a"); }, "filter_settings",
     "Expected an array (1)."},
    {"FilterSettingsNotTexts",
     [] {
         return with(pistonComponent(), "filter_settings", QJsonArray {"a", 1});
     },
     "filter_settings", "Expected an array of strings."},
    {"IsSubAsNumber", [] { return with(pistonComponent(), "is_sub", 0); }, "is_sub", "Expected a boolean."},
    {"NoType", [] { return with(pistonComponent(), "type", Missing); }, "type", "Expected a string."},
    {"UnsupportedType", [] { return with(pistonComponent(), "type", "line_array"); }, "type (of component C)",
     R"(type "line_array" not supported.)"},
    {"SingleWithoutElement", [] { return with(pistonComponent(), "element", QJsonArray()); }, Element,
     "Expected an object"},
    {"CompositeWithoutElements", [] { return with(pistonComponent(), "type", "composite_radiator"); }, "elements",
     "Expected an array (1)."},
    {"ElementNoObject",
     [] { return with(with(pistonComponent(), "type", "composite_radiator"), "elements", QJsonArray {3}); }, Element,
     "is not a JSON object"},
    {"EmptyElementsFailTheTestBuild",
     [] { return with(with(pistonComponent(), "type", "composite_radiator"), "elements", QJsonArray()); },
     "speaker_component", "Test build failed"},
    {"UnknownElementType",
     [] {
         return withElement({{"type", "horn"}});
     },
     Element, "Unknown type"},
    {"PistonSpectrumBeforeRadius",
     [] {
         return withElement({{"freq_resp_spk", Missing}, {"radius", Missing}});
     },
     "freq_resp_spk", "Expected a string."},
    {"PistonRadiusAsText",
     [] {
         return withElement({{"radius", "0.1"}});
     },
     "radius", "Expected a number."},
    // A piston without area is silent, whatever its measured response.
    {"PistonOfRadiusZero",
     [] {
         return withElement({{"radius", 0}});
     },
     "radius", "Expected a number above 0."},
    {"PistonOfNegativeRadius",
     [] {
         return withElement({{"radius", -0.1}});
     },
     "radius", "Expected a number above 0."},
    {"WithoutMaxPower",
     [] {
         return withElement({{"max_power_aes", Missing}});
     },
     "max_power_aes", "Expected a number."},
    {"ImpedanceAsBoolean",
     [] {
         return withElement({{"impedance", true}});
     },
     "impedance", "Expected a number."},
    // The power limit is taken the logarithm of: none or a negative one would make the prediction not a number.
    {"NoPowerRating",
     [] {
         return withElement({{"max_power_aes", 0}});
     },
     "max_power_aes", "Expected a number above 0."},
    {"NegativeImpedance",
     [] {
         return withElement({{"impedance", -8}});
     },
     "impedance", "Expected a number above 0."},
    // Each factor is a number, the power limit they make is not: infinite, it gives an infinite amplifier gain, 0 an
    // amplifier gain of minus infinity.
    {"PowerLimitBeyondNumbers",
     [] {
         return withElement({{"max_power_aes", 1e300}, {"impedance", 1e300}});
     },
     "max_power_aes", "Times the impedance beyond the range of numbers."},
    {"PowerLimitBelowNumbers",
     [] {
         return withElement({{"max_power_aes", 1e-300}, {"impedance", 1e-300}});
     },
     "max_power_aes", "Times the impedance beyond the range of numbers."},
    // The piston's field grows with the square of its radius and with the frequency.
    {"RadiusWhoseFieldIsBeyondNumbers",
     [] {
         return withElement({{"radius", 1e153}});
     },
     "radius", "The piston's field is beyond the range of numbers."},
    {"RadiusWhoseFieldIsBelowNumbers",
     [] {
         return withElement({{"radius", 1e-160}});
     },
     "radius", "The piston's field is beyond the range of numbers."},
    {"FilterNoArray",
     [] {
         return withElement({{"filter", "f1"}});
     },
     "filter", "Expected an array (1)."},
    {"ThreeFiltersForTwoSettings",
     [] {
         return pistonComponent({"bypass", "f1", "f1"});
     },
     Element, "3 filters, but 2 filter_settings"},
    {"FilterOfAnotherFile",
     [] {
         return pistonComponent({"g1", "f1"});
     },
     Element, "filter g1 is not defined"},
    {"BypassIsCaseSensitive",
     [] {
         return pistonComponent({"Bypass", "f1"});
     },
     Element, "filter Bypass is not defined"},
    {"MeasurementUnknown",
     [] {
         return W::component("C", QJsonArray {W::measuredElement("Bal", {"bypass", "f1"})}, {"a", "b"});
     },
     "measurement::Bal", "Measurement is unknown"},
    {"DatMeasurementThatCannotBeRead",
     [] {
         return W::component("C", QJsonArray {W::measuredElement("nodat", {"bypass", "f1"})}, {"a", "b"});
     },
     "speaker_component", "Test build failed"},
};

INSTANTIATE_TEST_SUITE_P(Errors, SpeakerComponentErrorTest, ::testing::ValuesIn(errorCases),
                         [](const ::testing::TestParamInfo<ErrorCase> &info) { return info.param.name; });

TEST_F(SpeakerComponentTest, UnreadablePistonResponseFailsTheConstruction)
{
    EXPECT_THROW(make(W::component("C", QJsonArray {W::pistonElement("none.spk", {"bypass"})}, {"a"})), SpkReadError);
}

TEST_F(SpeakerComponentTest, TestBuildLeavesSpectraUnreadAndBuildsDat)
{
    const SpeakerComponentDescription component = make(W::component(
        "C", QJsonArray {W::measuredElement("bal", {"bypass"}), W::measuredElement("dat", {"bypass"})}, {"a"}));
    const QFuture<CompositeRadiator> checked = component.internalBuildRadiator(0, true);
    ASSERT_TRUE(waitFor(checked));
    ASSERT_FALSE(checked.isCanceled());
    const CompositeRadiator composite = checked.result();
    ASSERT_EQ(composite.radiators().size(), 2u);
    EXPECT_EQ(dynamic_cast<const MeasuredRadiator &>(*composite.radiators()[0]).measurement(), nullptr);
    EXPECT_NE(dynamic_cast<const MeasuredRadiator &>(*composite.radiators()[1]).measurement(), nullptr);
}

TEST_F(SpeakerComponentTest, FilterSettingOutsideTheListIsRefusedWhenTheBuildStarts)
{
    // Without settings there is no test build, and nothing to build either.
    const SpeakerComponentDescription none = make(with(pistonComponent({}), "filter_settings", QJsonArray()));
    const SpeakerComponentDescription two = make(pistonComponent());
    const QJsonObject element = W::pistonElement("w.spk", {"bypass", "f1"});
    const struct
    {
        const SpeakerComponentDescription *component;
        int setting;
        int count;
    } cases[] = {{&none, 0, 0}, {&two, 2, 2}, {&two, -1, 2}};
    for (const auto &c : cases) {
        const std::string expected = message(
            "filter_setting (of component C)",
            QStringLiteral("Filter setting %1 not available, the component has %2").arg(c.setting).arg(c.count));
        EXPECT_EQ(configurationError([&] { c.component->buildRadiator(c.setting); }), expected);
        EXPECT_EQ(configurationError([&] { c.component->parseElement(element, c.setting, false); }), expected);
    }
    EXPECT_EQ(build(two, 1).radiators().size(), 1u);
}

TEST_F(SpeakerComponentTest, FailingElementCancelsTheComponentWhileAnotherStillLoads)
{
    BlockingArchive slowArchive(pathOf(QStringLiteral("slow.wox")));
    ASSERT_TRUE(slowArchive.isValid());
    W broken;
    broken.addQuarterBalloon45(QStringLiteral("bal"));
    broken.removeEntry(QStringLiteral("bal/V090H180.spk"));
    library->addMeasurementsFromJson(
        QJsonObject {{"measurements", QJsonArray {W::perAngleMeasurement("broken", "bal", "quarter")}}},
        write(broken, QStringLiteral("broken.wox")));
    // The other measurement's file is the pipe: its build waits until the test lets it go.
    library->addMeasurementsFromJson(
        QJsonObject {{"measurements", QJsonArray {W::perAngleMeasurement("slowpipe", "bal", "quarter")}}},
        pathOf(QStringLiteral("slow.wox")));
    const SpeakerComponentDescription component = make(W::component(
        "C", QJsonArray {W::measuredElement("slowpipe", {"bypass"}), W::measuredElement("broken", {"bypass"})}, {"a"}));
    const QFuture<CompositeRadiator> future = component.buildRadiator(0);
    ASSERT_TRUE(waitFor(future));
    EXPECT_TRUE(future.isCanceled());
    EXPECT_TRUE(library->hasPendingMeasurements());
    ASSERT_TRUE(slowArchive.release());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !library->hasPendingMeasurements(); }, TestSupport::WillHappenMs));
}

TEST_F(SpeakerComponentTest, TestBuildWaitsForWorkersWithoutSpinning)
{
    const QString pipe = pathOf(QStringLiteral("pipe.wox"));
    BlockingArchive blocking(pipe);
    ASSERT_TRUE(blocking.isValid());
    library->addMeasurementsFromJson(
        QJsonObject {{"measurements", QJsonArray {W::datMeasurement("piped", "t.dat", "quarter", 45, 45)}}}, pipe);
    int blockedWaits = 0;
    const auto counter = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                          [&] { ++blockedWaits; });
    // The worker holds on until the main thread lets it go from a timer: the test build must let the timer run,
    // by waiting for events rather than polling them.
    bool released = false;
    QTimer::singleShot(20, [&] { released = blocking.release(); });
    EXPECT_EQ(configurationError(
                  [&] { make(W::component("C", QJsonArray {W::measuredElement("piped", {"bypass"})}, {"a"})); }),
              message("speaker_component", "Test build failed"));
    QObject::disconnect(counter);
    EXPECT_TRUE(released);
    EXPECT_GT(blockedWaits, 0);
}

TEST_F(SpeakerComponentTest, LibraryKeepsComponentsAndPrefersTheirGeometryOverFrames)
{
    library->addComponentsFromJson(
        QJsonArray {W::component("X", QJsonArray {W::pistonElement("w.spk", {"bypass"})}, {"a"}),
                    W::component("A", QJsonArray {W::pistonElement("w.spk", {"bypass"})}, {"a"})},
        path);
    library->addFramesFromJson(QJsonArray {W::frame("X"), W::frame("F")}, path);
    EXPECT_EQ(library->componentIds(), QStringList({"A", "X"}));
    EXPECT_EQ(library->componentDescription(QStringLiteral("X")).filterSettings, QStringList {"a"});
    EXPECT_EQ(library->geometryForId(QStringLiteral("X")).weight, 20.0);
    EXPECT_EQ(library->geometryForId(QStringLiteral("F")).weight, 10.0);
    const SystemComponentGeometry none = library->geometryForId(QStringLiteral("x"));
    EXPECT_TRUE(none.componentId.isEmpty());
    EXPECT_EQ(none.cabinet, nullptr);
    const SpeakerComponentDescription unknown = library->componentDescription(QStringLiteral("Y"));
    EXPECT_EQ(unknown.library, nullptr);
    EXPECT_TRUE(unknown.filterSettings.isEmpty());
    // A faulty component stops the section; those before it stay.
    EXPECT_EQ(configurationError([&] {
                  library->addComponentsFromJson(
                      QJsonArray {W::component("B", QJsonArray {W::pistonElement("w.spk", {"bypass"})}, {"a"}),
                                  with(pistonComponent(), "component_id", 5)},
                      path);
              }),
              message("component_id", "Expected a string."));
    EXPECT_EQ(library->componentIds(), QStringList({"A", "B", "X"}));
}

} // namespace
