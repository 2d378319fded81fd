/*
 * Checks how SpeakerLibrary turns a described measurement into a built object. A test writes an
 * archive with WoxArchiveWriter, registers a JSON entry under an id, asks for that id and follows
 * the returned future to a result, a cancellation or an exception thrown at the request itself.
 * Two signal spies shared through the fixture show when the library reports the start and the end
 * of loading. Builds run on the global thread pool but finish their futures through the main
 * thread's event loop, so tests must wait with the fixture's helpers before reading a result.
 * Parameterised tables cover faulty descriptions, the class chosen for a symmetry and values that
 * do not fit a float; the last test reads archive entries directly through ZipSpkGetter.
 */
#include "speakerlibraryfixture.h"

#include "algo/radiatormeasurement2d.h"
#include "algo/radiatormeasurementballoon.h"
#include "algo/radiatormeasurementdat.h"
#include "support/logcapture.h"
#include "system/library/zipspkgetter.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <cmath>
#include <complex>
#include <istream>
#include <iterator>
#include <limits>
#include <string>

namespace {

using namespace QelAlgo;
using MeasurementPtr = SpeakerLibrary::MeasurementPtr;

// Adds the two spies and short helpers for registering and building to the library fixture. Ids
// are arbitrary within a test, and most tests use "m" when a single measurement is enough.
class SpeakerMeasurementsTest : public SpeakerLibraryFixture
{
protected:
    void SetUp() override
    {
        // The spies attach to the library object, so it has to exist by now. Being new for each
        // test, their counts start at zero.
        started = std::make_unique<QSignalSpy>(library.get(), &SpeakerLibrary::startedLoadingSpeakers);
        finished = std::make_unique<QSignalSpy>(library.get(), &SpeakerLibrary::finishedLoadingSpeakers);
    }
    void TearDown() override
    {
        // The spies go before the base class takes its own state down. Resetting an already empty
        // pointer does nothing, so a test may drop them earlier itself.
        started.reset();
        finished.reset();
        SpeakerLibraryFixture::TearDown();
    }

    // Registers one entry as coming from the archive at path. The archive need not exist, because
    // nothing here opens it; a wrong path shows up when the measurement is built.
    void add(const QJsonObject &entry, const QString &path)
    {
        library->addMeasurementsFromJson(QJsonObject {{"measurements", QJsonArray {entry}}}, path);
    }

    // An archive with a coarse quarter balloon in "bal", registered as "m".
    QString quarterBalloon(const WoxArchiveWriter::AngleSpectrum &spectrum = WoxArchiveWriter::levelSpectrum())
    {
        // The archive is written at once and only its path is returned, so a test can later
        // overwrite the same path with other data.
        WoxArchiveWriter writer;
        writer.addQuarterBalloon45(QStringLiteral("bal"), spectrum);
        return write(writer);
    }

    // The finished result of a request; null (and a test failure) when it did not finish or ended cancelled.
    MeasurementPtr load(const QString &id, bool testBuild = false)
    {
        // A faulty description or an unknown id throws from this call, before there is a future to
        // wait for.
        const QFuture<MeasurementPtr> future = library->measurement(id, testBuild);
        // The result may be read only after both checks, since a cancelled future holds none. A
        // null return without a test failure is still possible: a test build of a spectra kind
        // finishes successfully with a null pointer.
        if (!waitFor(future) || future.isCanceled()) {
            ADD_FAILURE() << "the build of " << id.toStdString() << " did not finish with a result";
            return nullptr;
        }
        return future.result();
    }

    // Counts the starts of loading. Test builds add nothing to it, and requests that overlap share
    // one start.
    std::unique_ptr<QSignalSpy> started;
    // Counts the ends of loading. A load that fails is counted here as well, so the two spies
    // agree once the library is idle.
    std::unique_ptr<QSignalSpy> finished;
};

using Quarter = RadiatorMeasurementBalloon<0, 90>;

TEST_F(SpeakerMeasurementsTest, UnknownIdIsRefusedAtOnce)
{
    // The registered id is a lower-case "m" and the request uses "M", so the test also shows that
    // ids are compared with their case.
    add(WoxArchiveWriter::perAngleMeasurement("m", "bal", "quarter"), quarterBalloon());
    EXPECT_EQ(configurationError([&] { library->measurement(QStringLiteral("M"), false); }),
              message("measurement::M", "Measurement is unknown"));
    // The refusal comes before any work is begun: neither the signal nor the pending state may
    // show a trace of it.
    EXPECT_EQ(started->count(), 0);
    EXPECT_FALSE(library->hasPendingMeasurements());
}

// One description and the error it must give. The key names the member or section that the message
// points at, and the reason is the text after it.
struct DescriptionCase
{
    const char *name;
    const char *entry; // members besides "measurement_id": "m"
    const char *key; // empty when the description is valid
    const char *reason;
};

class MeasurementDescriptionTest : public SpeakerMeasurementsTest, public ::testing::WithParamInterface<DescriptionCase>
{
};

// Asks for the same entry as a test build and as a full build, because both must judge a
// description alike. Refusal is an exception from the request, so no waiting is needed.
TEST_P(MeasurementDescriptionTest, IsRefusedAtOnceWithItsFirstFaultOrAccepted)
{
    const DescriptionCase c = GetParam();
    // Text that does not parse gives an empty object, which the next line turns into a failure.
    // Without that check a typing slip in the table could pass as an intended refusal.
    QJsonObject entry = QJsonDocument::fromJson(c.entry).object();
    ASSERT_FALSE(entry.isEmpty()) << c.entry;
    entry.insert("measurement_id", "m");
    // No archive: a valid description is started all the same, a faulty one never gets that far.
    add(entry, pathOf(QStringLiteral("none.wox")));
    for (const bool testBuild : {true, false}) {
        const std::string error = configurationError([&] { library->measurement(QStringLiteral("m"), testBuild); });
        // Tests the first character, so an empty key marks a valid description, for which no error
        // text may come back.
        if (*c.key) {
            EXPECT_EQ(error, message(QString::fromLatin1(c.key), QString::fromLatin1(c.reason)));
        } else {
            EXPECT_EQ(error, std::string());
        }
    }
    // Checked after both requests, so it covers the full build too, the one that would have
    // announced a start.
    if (*c.key) {
        EXPECT_EQ(started->count(), 0);
        EXPECT_FALSE(library->hasPendingMeasurements());
    }
}

// Both macros open no brace and end in a comma. A row supplies "{" before them and at least one
// more member after them, and the adjacent literals join into one JSON text.
#define BALLOON R"("spk_dir": "bal", "measurement_voltage": 1, )"
// A .dat description has to state its grid as counts too, which a row adds as n_v_angles and
// n_h_angles. Four points starting at index 0 keep the frequency range valid, so a row fails only
// for what it changes.
#define DAT_GRID                                                                                                       \
    R"("dat_file": "t.dat", "n_freqs": 4, "freq_index_start": 0, "freqs_per_oct": 3, "delay_offset": 0, "measurement_voltage": 1, )"
// The vertical step ends at 90 and the horizontal one at 180, so 120 is refused as a vertical step
// while 180 is a valid horizontal one.
const char *const StepV = "Expected a whole number of degrees from 1 to 90.";
const char *const StepH = "Expected a whole number of degrees from 1 to 180.";

// With a step of 10, quarter needs 90 / 10 + 1 = 10 vertical angles, right-half 180 / 10 + 1 = 19
// and full 360 / 10 = 36, as 360 degrees repeats 0; horizontally it is 180 / 10 + 1 = 19. Some
// wrong steps come with counts that fit them, such as -10 with 180 / -10 + 1 = -17, so that the
// step check alone can refuse them. A fractional 2.5 is no whole number and is refused as a step.
// Start index 2147483646 plus four points passes 2147483647.
const DescriptionCase descriptionCases[] = {
    {"QuarterBalloon", "{" BALLOON R"("symmetry": "quarter", "angle_step_v_deg": 45, "angle_step_h_deg": 45})", "", ""},
    {"BalloonNeedsNoPlaneAngle", "{" BALLOON R"("symmetry": "full", "angle_step_v_deg": 90, "angle_step_h_deg": 1})",
     "", ""},
    {"PlaneNeedsNoVerticalStep", "{" BALLOON R"("symmetry": "axial", "angle_v_deg": 0, "angle_step_h_deg": 180})", "",
     ""},
    {"DatQuarterTenByNineteen",
     "{" DAT_GRID
     R"("symmetry": "quarter", "angle_step_v_deg": 10, "angle_step_h_deg": 10, "n_v_angles": 10, "n_h_angles": 19})",
     "", ""},
    {"DatRightHalfNineteenByNineteen",
     "{" DAT_GRID
     R"("symmetry": "right-half", "angle_step_v_deg": 10, "angle_step_h_deg": 10, "n_v_angles": 19, "n_h_angles": 19})",
     "", ""},
    {"DatFullThirtySixByNineteen",
     "{" DAT_GRID
     R"("symmetry": "full", "angle_step_v_deg": 10, "angle_step_h_deg": 10, "n_v_angles": 36, "n_h_angles": 19})",
     "", ""},
    {"NoSymmetry", "{" BALLOON R"("angle_step_v_deg": 45, "angle_step_h_deg": 45})", "symmetry", "Expected a string."},
    {"SymmetryInOtherCase", "{" BALLOON R"("symmetry": "Quarter", "angle_step_v_deg": 45, "angle_step_h_deg": 45})",
     "symmetry", "Quarter is not known"},
    {"AxialWithoutSpectra", R"({"symmetry": "axial", "angle_v_deg": 0, "angle_step_h_deg": 10})", "symmetry",
     "axial is not known"},
    {"SpectraFolderNoText", R"({"symmetry": "quarter", "spk_dir": 1, "angle_step_v_deg": 45, "angle_step_h_deg": 45,
        "measurement_voltage": 1})",
     "spk_dir", "Expected a string."},
    {"BalloonWithoutVoltage",
     R"({"symmetry": "quarter", "spk_dir": "b", "angle_step_v_deg": 45, "angle_step_h_deg": 45})",
     "measurement_voltage", "Expected a number."},
    {"PlaneWithoutItsAngle", "{" BALLOON R"("symmetry": "axial", "angle_step_h_deg": 45})", "angle_v_deg",
     "Expected an integer."},
    {"DatFullThirtySeven",
     "{" DAT_GRID
     R"("symmetry": "full", "angle_step_v_deg": 10, "angle_step_h_deg": 10, "n_v_angles": 37, "n_h_angles": 19})",
     "measurements", "n_v_angles unlike expected for symmetry in m"},
    {"DatQuarterNineteen",
     "{" DAT_GRID
     R"("symmetry": "quarter", "angle_step_v_deg": 10, "angle_step_h_deg": 10, "n_v_angles": 19, "n_h_angles": 19})",
     "measurements", "n_v_angles unlike expected for symmetry in m"},
    {"DatHorizontalTen",
     "{" DAT_GRID
     R"("symmetry": "right-half", "angle_step_v_deg": 10, "angle_step_h_deg": 10, "n_v_angles": 19, "n_h_angles": 10})",
     "measurements", "n_h_angles unlike expected in m"},
    {"DatBothCountsWrongNamesVertical",
     "{" DAT_GRID
     R"("symmetry": "full", "angle_step_v_deg": 10, "angle_step_h_deg": 10, "n_v_angles": 19, "n_h_angles": 36})",
     "measurements", "n_v_angles unlike expected for symmetry in m"},
    // Steps the classes would divide by or loop on for ever.
    {"DatVerticalStepZero",
     "{" DAT_GRID
     R"("symmetry": "full", "angle_step_v_deg": 0, "angle_step_h_deg": 10, "n_v_angles": 36, "n_h_angles": 19})",
     "angle_step_v_deg", StepV},
    {"DatHorizontalStepNegative",
     "{" DAT_GRID
     R"("symmetry": "quarter", "angle_step_v_deg": 10, "angle_step_h_deg": -10, "n_v_angles": 10, "n_h_angles": -17})",
     "angle_step_h_deg", StepH},
    {"DatFractionalStepReadsAsZero",
     "{" DAT_GRID
     R"("symmetry": "quarter", "angle_step_v_deg": 2.5, "angle_step_h_deg": 10, "n_v_angles": 37, "n_h_angles": 19})",
     "angle_step_v_deg", StepV},
    {"BalloonVerticalStepZero", "{" BALLOON R"("symmetry": "quarter", "angle_step_v_deg": 0, "angle_step_h_deg": 45})",
     "angle_step_v_deg", StepV},
    {"BalloonVerticalStepAboveNinety",
     "{" BALLOON R"("symmetry": "full", "angle_step_v_deg": 120, "angle_step_h_deg": 45})", "angle_step_v_deg", StepV},
    {"BalloonHorizontalStepAboveHalfCircle",
     "{" BALLOON R"("symmetry": "right-half", "angle_step_v_deg": 10, "angle_step_h_deg": 181})", "angle_step_h_deg",
     StepH},
    {"PlaneHorizontalStepZero", "{" BALLOON R"("symmetry": "axial", "angle_v_deg": 0, "angle_step_h_deg": 0})",
     "angle_step_h_deg", StepH},
    {"DatNoPointsPerOctave",
     "{"
     R"("dat_file": "t.dat", "n_freqs": 4, "freq_index_start": 0, "freqs_per_oct": 0, "delay_offset": 0,
        "measurement_voltage": 1, "symmetry": "quarter", "angle_step_v_deg": 10, "angle_step_h_deg": 10,
        "n_v_angles": 10, "n_h_angles": 19})",
     "freqs_per_oct", "Expected at least 1."},
    {"DatPointsBeyondTheIntegerRange",
     "{"
     R"("dat_file": "t.dat", "n_freqs": 4, "freq_index_start": 2147483646, "freqs_per_oct": 3, "delay_offset": 0,
        "measurement_voltage": 1, "symmetry": "quarter", "angle_step_v_deg": 10, "angle_step_h_deg": 10,
        "n_v_angles": 10, "n_h_angles": 19})",
     "freq_index_start", "The frequency points run beyond the integer range."},
    // The measured magnitudes are divided by the voltage.
    {"BalloonOfVoltageZero",
     R"({"symmetry": "quarter", "spk_dir": "b", "angle_step_v_deg": 45, "angle_step_h_deg": 45,
        "measurement_voltage": 0})",
     "measurement_voltage", "Expected a number above 0."},
    {"PlaneOfNegativeVoltage",
     R"({"symmetry": "axial", "spk_dir": "b", "angle_v_deg": 0, "angle_step_h_deg": 45, "measurement_voltage": -2})",
     "measurement_voltage", "Expected a number above 0."},
    {"DatOfVoltageZero",
     R"({"dat_file": "t.dat", "n_freqs": 4, "freq_index_start": 0, "freqs_per_oct": 3, "delay_offset": 0,
        "measurement_voltage": 0, "symmetry": "quarter", "angle_step_v_deg": 10, "angle_step_h_deg": 10,
        "n_v_angles": 10, "n_h_angles": 19})",
     "measurement_voltage", "Expected a number above 0."},
    {"DatWithoutTable",
     R"({"n_freqs": 4, "freq_index_start": 0, "freqs_per_oct": 3, "delay_offset": 0, "measurement_voltage": 1,
        "symmetry": "quarter", "angle_step_v_deg": 10, "angle_step_h_deg": 10, "n_v_angles": 10, "n_h_angles": 19})",
     "dat_file", "Expected a string."},
};

#undef BALLOON
#undef DAT_GRID

// GoogleTest builds the test names from these, so a row's name must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Descriptions, MeasurementDescriptionTest, ::testing::ValuesIn(descriptionCases),
                         [](const ::testing::TestParamInfo<DescriptionCase> &info) { return info.param.name; });

// Every kind, built in full from its archive: the class the symmetry selects, reading the entries its grid names.
struct KindCase
{
    const char *name;
    // Decides both what the archive is filled with and which class the check expects.
    const char *symmetry;
    // True writes one spectrum entry per pair of angles, false a single .dat table for the whole
    // grid.
    bool perAngle;
    // Receives the finished measurement and looks at its concrete type and chosen magnitudes. A
    // failed ASSERT inside leaves only this function, which is harmless because the test body ends
    // with the call.
    std::function<void(const RadiatorMeasurement &)> check;
};

class MeasurementKindTest : public SpeakerMeasurementsTest, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(MeasurementKindTest, BuildsTheClassOfItsSymmetry)
{
    // The reference stays valid because the parameter outlives the test body.
    const KindCase &c = GetParam();
    const QString symmetry = QString::fromLatin1(c.symmetry);
    WoxArchiveWriter writer;
    if (c.perAngle) {
        // The range follows the symmetry: quarter 0 to 90, right-half -90 to 90, full 0 to 360,
        // and axial a single plane at 0. It covers the grid that the description names, so no
        // spectrum is missing.
        const int vMin = symmetry == "right-half" ? -90 : 0;
        const int vMax = symmetry == "full" ? 360 : (symmetry == "axial" ? 0 : 90);
        writer.addPerAngleSpectra(QStringLiteral("spectra/"), vMin, vMax, 45, 45);
        // For axial the first number is the angle of the plane, for the balloons it is the
        // vertical step. A zero step would be refused, hence the choice. The voltage of 2 makes a
        // forgotten division visible as doubled magnitudes.
        add(WoxArchiveWriter::perAngleMeasurement("m", "spectra/", symmetry, symmetry == "axial" ? 0 : 45, 45, 2.0),
            write(writer));
    } else {
        // Row and column counts come from the same helpers and step as the description, since a
        // mismatch would be refused before the table is opened.
        writer.addDat(QStringLiteral("t.dat"), WoxArchiveWriter::datRows(symmetry, 45),
                      WoxArchiveWriter::datColumns(45), WoxArchiveWriter::DatPoints);
        add(WoxArchiveWriter::datMeasurement("m", "t.dat", symmetry, 45, 45, 2.0), write(writer));
    }
    const MeasurementPtr m = load(QStringLiteral("m"));
    ASSERT_NE(m, nullptr);
    c.check(*m);
}

// Magnitude of the level spectrum at (v, h), divided by the voltage 2.
float level(int v, int h)
{
    // At (45, 90) this gives (1 + 0.045 + 0.0009) / 2 = 0.52295. A step of 45 degrees in v adds
    // 0.045 while h adds at most 0.0018, so swapped or shifted angles cannot give the same value.
    return (1.0f + float(v) / 1000 + float(h) / 100000) / 2;
}

// Casts to the expected class and throws when the symmetry selected another one, which the test
// framework reports as a failure. The reference is valid only as long as the measurement passed
// in.
template<typename M> const M &as(const RadiatorMeasurement &m)
{
    // Balloons and .dat tables with different angle ranges are separate template instances, so the
    // cast tells quarter, right-half and full apart.
    const auto *typed = dynamic_cast<const M *>(&m);
    if (!typed)
        throw std::runtime_error("unexpected measurement class");
    return *typed;
}

const KindCase kindCases[] = {
    {"Plane", "axial", true,
     [](const RadiatorMeasurement &m) {
         // Horizontal angles from 0 to 180 in steps of 45 make five spectra; index 2 is 90
         // degrees.
         const auto &plane = as<RadiatorMeasurement2D>(m);
         ASSERT_EQ(plane.magnitudes().size(), 5u);
         EXPECT_FLOAT_EQ(plane.magnitudes()[2][0], level(0, 90));
     }},
    {"QuarterBalloon", "quarter", true,
     [](const RadiatorMeasurement &m) {
         // Vertical angles 0, 45 and 90 make three rows. Index 1 is 45 degrees up, and horizontal
         // index 2 is 90.
         const auto &balloon = as<RadiatorMeasurementBalloon<0, 90>>(m);
         ASSERT_EQ(balloon.magnitudes().size(), 3u);
         EXPECT_FLOAT_EQ(balloon.magnitudes()[1][2][0], level(45, 90));
     }},
    {"RightHalfBalloonReadsMinus90As270", "right-half", true,
     [](const RadiatorMeasurement &m) {
         // Five rows run from -90 to 90. Row 0 is -90, whose entry is stored under 270, and
         // horizontal index 4 is 180. Row 3 is -90 + 3 * 45 = 45, which needs no such mapping.
         const auto &balloon = as<RadiatorMeasurementBalloon<-90, 90>>(m);
         ASSERT_EQ(balloon.magnitudes().size(), 5u);
         EXPECT_FLOAT_EQ(balloon.magnitudes()[0][4][0], level(270, 180));
         EXPECT_FLOAT_EQ(balloon.magnitudes()[3][1][0], level(45, 45));
     }},
    {"FullBalloonReads360As0", "full", true,
     [](const RadiatorMeasurement &m) {
         // Nine rows run from 0 to 360 inclusive. Row 8 is 360 and has to carry the data of 0,
         // while row 6 is 270 and keeps its own; column 3 is 135 degrees.
         const auto &balloon = as<RadiatorMeasurementBalloon<0, 360>>(m);
         ASSERT_EQ(balloon.magnitudes().size(), 9u);
         EXPECT_FLOAT_EQ(balloon.magnitudes()[8][3][0], level(0, 135));
         EXPECT_FLOAT_EQ(balloon.magnitudes()[6][3][0], level(270, 135));
     }},
    {"QuarterDat", "quarter", false,
     [](const RadiatorMeasurement &m) {
         // The value expected in row 2, column 1 is 1.201 / 2 = 0.6005, which shows that the table
         // is read in the right order and divided by the voltage.
         const auto &dat = as<RadiatorMeasurementDat<0, 90>>(m);
         ASSERT_EQ(dat.magnitudes().size(), 3u);
         EXPECT_FLOAT_EQ(dat.magnitudes()[2][1][3], (1.0f + 0.2f + 0.001f) / 2);
     }},
    {"RightHalfDat", "right-half", false,
     [](const RadiatorMeasurement &m) {
         // The rows are -90, -45, 0, 45 and 90.
         const auto &dat = as<RadiatorMeasurementDat<-90, 90>>(m);
         EXPECT_EQ(dat.magnitudes().size(), 5u);
     }},
    {"FullDatRepeatsItsFirstRow", "full", false,
     [](const RadiatorMeasurement &m) {
         // The file holds eight rows, 0 to 315 degrees; the ninth is added when the measurement is
         // built, so that the circle closes.
         const auto &dat = as<RadiatorMeasurementDat<0, 360>>(m);
         ASSERT_EQ(dat.magnitudes().size(), 9u);
         EXPECT_EQ(dat.magnitudes()[8], dat.magnitudes()[0]);
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, MeasurementKindTest, ::testing::ValuesIn(kindCases),
                         [](const ::testing::TestParamInfo<KindCase> &info) { return info.param.name; });

// The rows that the definition's count admits: 0 to 280 degrees, the circle closed by the first row.
TEST_F(SpeakerMeasurementsTest, FullDatWhoseStepDoesNotDivide360IsBuilt)
{
    WoxArchiveWriter writer;
    writer.addDat(QStringLiteral("t.dat"), WoxArchiveWriter::datRows("full", 70), WoxArchiveWriter::datColumns(45),
                  WoxArchiveWriter::DatPoints);
    add(WoxArchiveWriter::datMeasurement("m", "t.dat", "full", 70, 45, 2.0), write(writer));
    const MeasurementPtr m = load(QStringLiteral("m"));
    ASSERT_NE(m, nullptr);
    const auto &dat = as<RadiatorMeasurementDat<0, 360>>(*m);
    // 360 / 70 leaves five whole steps, so the file has the rows 0, 70, 140, 210 and 280. The
    // sixth row in memory is the copy of the first.
    ASSERT_EQ(dat.magnitudes().size(), 6u);
    EXPECT_EQ(dat.magnitudes()[5], dat.magnitudes()[0]);
}

TEST_F(SpeakerMeasurementsTest, TwoRequestsStartOneBuildAndGetOneObject)
{
    // The second request comes while the first build is still pending and has to join it instead
    // of reading the archive again.
    add(WoxArchiveWriter::perAngleMeasurement("m", "bal", "quarter"), quarterBalloon());
    const QFuture<MeasurementPtr> first = library->measurement(QStringLiteral("m"), false);
    const QFuture<MeasurementPtr> second = library->measurement(QStringLiteral("m"), false);
    // This cannot fail on a fast machine: a finished build still has to be reported through the
    // event loop, which has not run since the request.
    EXPECT_FALSE(first.isFinished());
    EXPECT_FALSE(second.isFinished());
    EXPECT_TRUE(library->hasPendingMeasurements());
    EXPECT_EQ(started->count(), 1);
    ASSERT_TRUE(waitFor(first) && waitFor(second));
    ASSERT_NE(first.result(), nullptr);
    // Comparing addresses rather than contents proves that there was one build, not two equal
    // ones.
    EXPECT_EQ(first.result().get(), second.result().get());
    EXPECT_FALSE(library->hasPendingMeasurements());
    EXPECT_EQ(started->count(), 1);
    EXPECT_EQ(finished->count(), 1);
}

TEST_F(SpeakerMeasurementsTest, HeldMeasurementComesBackAtOnceAndReleasedOneIsReadAgain)
{
    const QString path = quarterBalloon();
    add(WoxArchiveWriter::perAngleMeasurement("m", "bal", "quarter"), path);
    // This pointer is what keeps the measurement available. The library itself does not own it for
    // good, as the second half of the test shows.
    MeasurementPtr held = load(QStringLiteral("m"));
    ASSERT_NE(held, nullptr);
    // The archive changes under the held measurement: requests go on getting the one in hand.
    WoxArchiveWriter changed;
    // A constant 7 differs from the default spectrum, so the magnitude read later tells which
    // version of the archive was used.
    changed.addQuarterBalloon45(QStringLiteral("bal"), [](int, int, int) { return std::complex<float>(7.0f); });
    ASSERT_TRUE(changed.write(path));
    // A test build gets the held object as well, although on its own it would finish with null for
    // this kind.
    for (const bool testBuild : {false, true}) {
        const QFuture<MeasurementPtr> again = library->measurement(QStringLiteral("m"), testBuild);
        ASSERT_TRUE(again.isFinished());
        EXPECT_EQ(again.result().get(), held.get());
    }
    EXPECT_EQ(started->count(), 1);
    EXPECT_FALSE(library->hasPendingMeasurements());

    // A weak pointer watches the object without keeping it alive.
    const std::weak_ptr<const RadiatorMeasurement> old = held;
    held.reset();
    // The build's last holders go with the worker's task and the event loop's deferred deletes.
    QThreadPool::globalInstance()->waitForDone();
    TestSupport::drainDeferredDeletes();
    // An owner left over would make the next request return the old object at once, and the test
    // would then say nothing about reading again.
    ASSERT_TRUE(old.expired());
    const QFuture<MeasurementPtr> fresh = library->measurement(QStringLiteral("m"), false);
    // Not being finished at once shows that a new build was begun.
    EXPECT_FALSE(fresh.isFinished());
    ASSERT_TRUE(waitFor(fresh));
    EXPECT_FLOAT_EQ(as<Quarter>(*fresh.result()).magnitudes()[0][0][0], 7.0f);
    EXPECT_EQ(started->count(), 2);
    EXPECT_EQ(finished->count(), 2);
}

// Forgetting a file must cover both a measurement somebody still holds and a build that has
// already read the old data. Here "m" is the first and "n" the second.
TEST_F(SpeakerMeasurementsTest, AForgottenFileIsReadAgainAndItsBuildInFlightIsNeitherFollowedNorKept)
{
    const QString path = quarterBalloon();
    add(WoxArchiveWriter::perAngleMeasurement("m", "bal", "quarter"), path);
    MeasurementPtr held = load(QStringLiteral("m"));
    ASSERT_NE(held, nullptr);
    // A build in flight that has read the file as it was; its end has not reached the main thread yet.
    add(WoxArchiveWriter::perAngleMeasurement("n", "bal", "quarter"), path);
    const QFuture<MeasurementPtr> old = library->measurement(QStringLiteral("n"), false);
    // Waits for the worker without running the event loop. The old data are thus certainly read
    // before the file is replaced, yet the future stays unfinished.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_FALSE(old.isFinished());

    WoxArchiveWriter replaced;
    replaced.addQuarterBalloon45(QStringLiteral("bal"), [](int, int, int) { return std::complex<float>(7.0f); });
    ASSERT_TRUE(replaced.write(path));
    // Has to follow the rewriting of the file; the requests below must then see the new contents.
    library->forgetFile(path);
    // Keeps the new measurements alive, because the last check needs "n" to be still in hand.
    std::vector<MeasurementPtr> fresh;
    for (const char *id : {"m", "n"}) {
        // For "m" the old object is still held, and for "n" the old build is still pending, so
        // without the forgetting both would lead back to the old data.
        const QFuture<MeasurementPtr> again = library->measurement(QString::fromLatin1(id), false);
        ASSERT_TRUE(waitFor(again)) << id;
        ASSERT_FALSE(again.isCanceled()) << id;
        fresh.push_back(again.result());
        EXPECT_FLOAT_EQ(as<Quarter>(*fresh.back()).magnitudes()[0][0][0], 7.0f) << id;
    }
    // The future handed out before the forgetting must still come to an end, or whoever waits on
    // it would hang.
    ASSERT_TRUE(waitFor(old));
    // The end of the old build has to be behind us before the next check, which is to show that it
    // did not replace the newer "n".
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !library->hasPendingMeasurements(); }, TestSupport::WillHappenMs));
    const QFuture<MeasurementPtr> kept = library->measurement(QStringLiteral("n"), false);
    ASSERT_TRUE(kept.isFinished());
    EXPECT_EQ(kept.result().get(), fresh.back().get());
    // Every load started pairs with one end, the forgotten build's included.
    EXPECT_EQ(started->count(), finished->count());
}

TEST_F(SpeakerMeasurementsTest, TestBuildChecksSpectraWithoutOpeningTheArchiveButBuildsDat)
{
    // No archive at all: the spectra kinds are not read in a test build.
    const QString none = pathOf(QStringLiteral("none.wox"));
    add(WoxArchiveWriter::perAngleMeasurement("plane", "p", "axial", 0, 10), none);
    add(WoxArchiveWriter::perAngleMeasurement("quarter", "q", "quarter"), none);
    add(WoxArchiveWriter::perAngleMeasurement("half", "h", "right-half"), none);
    add(WoxArchiveWriter::perAngleMeasurement("full", "f", "full"), none);
    LogCapture log;
    for (const char *id : {"plane", "quarter", "half", "full"}) {
        const QFuture<MeasurementPtr> checked = library->measurement(QString::fromLatin1(id), true);
        ASSERT_TRUE(waitFor(checked));
        EXPECT_FALSE(checked.isCanceled()) << id;
        // An accepted check is a finished future with a null pointer. Callers therefore tell
        // success from failure by the cancelled state and not by the pointer.
        EXPECT_EQ(checked.result(), nullptr) << id;
    }
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("json for 2D measurement")));
    // That text is logged when a spectrum is missing from the archive, so its absence shows that
    // none was looked for.
    EXPECT_FALSE(log.contains(QStringLiteral("spk @ angles")));

    WoxArchiveWriter writer;
    writer.addDat(QStringLiteral("t.dat"), WoxArchiveWriter::datRows("quarter", 45), WoxArchiveWriter::datColumns(45),
                  WoxArchiveWriter::DatPoints);
    // The same description is registered twice, once with an archive and once without, so the two
    // outcomes differ by the file alone.
    add(WoxArchiveWriter::datMeasurement("dat", "t.dat", "quarter", 45, 45), write(writer));
    add(WoxArchiveWriter::datMeasurement("nodat", "t.dat", "quarter", 45, 45), none);
    // Unlike the spectra kinds, a .dat test build delivers a real object, and it fails when the
    // table cannot be read.
    const MeasurementPtr dat = load(QStringLiteral("dat"), true);
    EXPECT_NE(dat, nullptr);
    const QFuture<MeasurementPtr> unreadable = library->measurement(QStringLiteral("nodat"), true);
    ASSERT_TRUE(waitFor(unreadable));
    EXPECT_TRUE(unreadable.isCanceled());
    // Test builds are no loading.
    EXPECT_EQ(started->count(), 0);
    EXPECT_EQ(finished->count(), 0);
    // A measurement a test build made is held like any other.
    const QFuture<MeasurementPtr> held = library->measurement(QStringLiteral("dat"), false);
    ASSERT_TRUE(held.isFinished());
    EXPECT_EQ(held.result().get(), dat.get());
}

TEST_F(SpeakerMeasurementsTest, TwoIdsLoadingTogetherGiveOneStartAndOneFinish)
{
    const QString path = quarterBalloon();
    add(WoxArchiveWriter::perAngleMeasurement("a", "bal", "quarter"), path);
    // The voltage differs from that of "a", though both read the same spectra. Sharing an archive
    // must not merge two ids into one object.
    add(WoxArchiveWriter::perAngleMeasurement("b", "bal", "quarter", 45, 45, 2.0), path);
    const QFuture<MeasurementPtr> a = library->measurement(QStringLiteral("a"), false);
    const QFuture<MeasurementPtr> b = library->measurement(QStringLiteral("b"), false);
    // The library was already busy with "a", so the second id does not announce another start.
    EXPECT_EQ(started->count(), 1);
    std::vector<bool> bothDoneAtFinish;
    // Records the pending state at the very moment of the signal; afterwards it would be too late
    // to see whether the signal came early.
    QObject::connect(library.get(), &SpeakerLibrary::finishedLoadingSpeakers,
                     [&] { bothDoneAtFinish.push_back(!library->hasPendingMeasurements()); });
    ASSERT_TRUE(waitFor(a) && waitFor(b));
    EXPECT_NE(a.result().get(), b.result().get());
    EXPECT_EQ(started->count(), 1);
    EXPECT_EQ(finished->count(), 1);
    // One element means one signal, and its value means that nothing was pending any more when it
    // was sent.
    EXPECT_EQ(bothDoneAtFinish, std::vector<bool> {true});
}

TEST_F(SpeakerMeasurementsTest, MissingSpectrumLogsItsAnglesAndFailedLoadCanBeAskedAgain)
{
    WoxArchiveWriter writer;
    writer.addQuarterBalloon45(QStringLiteral("bal"));
    // One entry out of the grid is enough to fail the build, as no level can be read for 45
    // degrees vertical and 90 horizontal.
    writer.removeEntry(QStringLiteral("bal/V045H090.spk"));
    const QString path = write(writer);
    add(WoxArchiveWriter::perAngleMeasurement("m", "bal", "quarter"), path);
    LogCapture log;
    // The description is valid, so the request is accepted; the missing data surface later as a
    // cancelled future.
    const QFuture<MeasurementPtr> failed = library->measurement(QStringLiteral("m"), false);
    ASSERT_TRUE(waitFor(failed));
    EXPECT_TRUE(failed.isCanceled());
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("spk @ angles 45 90 is missing")));
    // The failed load is over: the busy state ends and the id loads anew once its data are there.
    EXPECT_FALSE(library->hasPendingMeasurements());
    EXPECT_EQ(started->count(), 1);
    EXPECT_EQ(finished->count(), 1);
    // Adding the balloon again puts the removed entry back, and the archive is rewritten under the
    // same path, so the id need not be registered again.
    writer.addQuarterBalloon45(QStringLiteral("bal"));
    ASSERT_TRUE(writer.write(path));
    const MeasurementPtr loaded = load(QStringLiteral("m"));
    EXPECT_NE(loaded, nullptr);
    EXPECT_EQ(started->count(), 2);
    EXPECT_EQ(finished->count(), 2);
}

TEST_F(SpeakerMeasurementsTest, DatTableShorterThanItsCountsIsRefusedBeforeItIsRead)
{
    WoxArchiveWriter writer;
    // A quarter grid in steps of 45 has 3 rows and 5 columns.
    const int rows = WoxArchiveWriter::datRows("quarter", 45);
    const int columns = WoxArchiveWriter::datColumns(45);
    // One point fewer than the description counts: the smallest shortage the size check has to
    // notice.
    writer.addDat(QStringLiteral("short.dat"), rows, columns, WoxArchiveWriter::DatPoints - 1);
    writer.addDat(QStringLiteral("t.dat"), rows, columns, WoxArchiveWriter::DatPoints);
    const QString path = write(writer);
    add(WoxArchiveWriter::datMeasurement("short", "short.dat", "quarter", 45, 45), path);
    QJsonObject huge = WoxArchiveWriter::datMeasurement("huge", "t.dat", "quarter", 45, 45);
    // The count itself fits an integer, so the description is accepted. The table would need 3 * 5
    // * 2000000000 = 30000000000 points, which no longer fits 32 bits, so the size has to be
    // compared without overflow and before memory is reserved.
    huge.insert("n_freqs", 2000000000);
    add(huge, path);
    // The archive holds "t.dat" only; entry names are matched with their case, so this one counts
    // as missing.
    add(WoxArchiveWriter::datMeasurement("missing", "T.dat", "quarter", 45, 45), path);
    for (const char *id : {"short", "huge", "missing"}) {
        // A fresh capture for each id keeps the warning of an earlier one from being counted for
        // the next.
        LogCapture log;
        const QFuture<MeasurementPtr> build = library->measurement(QString::fromLatin1(id), false);
        ASSERT_TRUE(waitFor(build));
        EXPECT_TRUE(build.isCanceled()) << id;
        // A table that is there but too short is named; a missing one is just not there.
        EXPECT_EQ(log.contains(QtWarningMsg, QStringLiteral("its counts need")), std::string(id) != "missing") << id;
    }
    EXPECT_FALSE(library->hasPendingMeasurements());
}

// A value that is not a number would make the levels interpolated from it not numbers either.
TEST_F(SpeakerMeasurementsTest, DataThatAreNotNumbersEndTheBuildCancelled)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    WoxArchiveWriter writer;
    // A single bad imaginary part in one bin of one spectrum must be enough, so a check of the
    // first values alone would not pass.
    writer.addQuarterBalloon45(QStringLiteral("bal"), [nan](int v, int h, int bin) {
        return v == 45 && h == 90 && bin == 3 ? std::complex<float>(1.0f, nan) : std::complex<float>(1.0f, 0.0f);
    });
    const int rows = WoxArchiveWriter::datRows("quarter", 45);
    const int columns = WoxArchiveWriter::datColumns(45);
    // Infinity in the magnitudes, in the middle row and at a point inside the range.
    writer.addDat(QStringLiteral("mag.dat"), rows, columns, WoxArchiveWriter::DatPoints,
                  [inf](int row, int, int point) { return row == 1 && point == 2 ? inf : 1.0f; });
    // The magnitudes are sound here and the phases are not, in the last column, which is 180
    // degrees. This proves that the phases are checked on their own.
    writer.addDat(QStringLiteral("phase.dat"), rows, columns, WoxArchiveWriter::DatPoints, WoxArchiveWriter::datLevel(),
                  [nan](int, int column, int) { return column == 4 ? nan : 0.0f; });
    const QString path = write(writer);
    add(WoxArchiveWriter::perAngleMeasurement("balloon", "bal", "quarter"), path);
    add(WoxArchiveWriter::datMeasurement("magnitude", "mag.dat", "quarter", 45, 45), path);
    add(WoxArchiveWriter::datMeasurement("phase", "phase.dat", "quarter", 45, 45), path);
    for (const char *id : {"balloon", "magnitude", "phase"}) {
        const QFuture<MeasurementPtr> build = library->measurement(QString::fromLatin1(id), false);
        ASSERT_TRUE(waitFor(build)) << id;
        EXPECT_TRUE(build.isCanceled()) << id;
    }
    EXPECT_FALSE(library->hasPendingMeasurements());
}

// Magnitudes are divided by the voltage and .dat phases lose the delay offset before they are stored as floats: a
// value that does not fit would make every level interpolated from it not a number.
struct StoredValueCase
{
    const char *name;
    // Fills the writer it is given and returns the matching entry, so that data and description of
    // a case stand together.
    std::function<QJsonObject(WoxArchiveWriter &)> measurement;
    // True when the build must succeed, false when it must end cancelled.
    bool kept;
};

class StoredValueTest : public SpeakerMeasurementsTest, public ::testing::WithParamInterface<StoredValueCase>
{
};

TEST_P(StoredValueTest, BuildIsCancelledWhenAStoredValueIsNotFinite)
{
    WoxArchiveWriter writer;
    // Has to come before the archive is written, because this call is what puts the data into the
    // writer.
    const QJsonObject entry = GetParam().measurement(writer);
    add(entry, write(writer));
    const QFuture<MeasurementPtr> build = library->measurement(entry.value("measurement_id").toString(), false);
    ASSERT_TRUE(waitFor(build));
    EXPECT_FALSE(library->hasPendingMeasurements());
    // An ASSERT and not an EXPECT: going on with a cancelled build would mean reading a result
    // that does not exist.
    ASSERT_EQ(build.isCanceled(), !GetParam().kept);
    if (GetParam().kept) {
        // Beyond being kept, the measurement has to give a finite field when it is evaluated,
        // since that is where an unfit stored value would do its harm.
        const std::complex<double> value = build.result()->fieldAtAngle(2000.0, 0.3, 0.2);
        EXPECT_TRUE(std::isfinite(value.real()) && std::isfinite(value.imag())) << value;
    }
}

WoxArchiveWriter::AngleSpectrum constantSpectrum(std::complex<float> value)
{
    return [value](int, int, int) { return value; };
}

// Writes a quarter table and returns its entry under "m", with the voltage and delay offset as the
// two values a case can push to extremes.
QJsonObject datOf(WoxArchiveWriter &writer, double voltage, double delayOffset,
                  const WoxArchiveWriter::DatValue &magnitude = WoxArchiveWriter::datLevel())
{
    writer.addDat(QStringLiteral("t.dat"), WoxArchiveWriter::datRows("quarter", 45), WoxArchiveWriter::datColumns(45),
                  WoxArchiveWriter::DatPoints, magnitude);
    QJsonObject entry = WoxArchiveWriter::datMeasurement("m", "t.dat", "quarter", 45, 45, voltage);
    // Inserting under an existing key replaces its value, so the offset given here is the one that
    // counts.
    entry.insert("delay_offset", delayOffset);
    return entry;
}

// The largest float is about 3.4e38. In the .dat rows, 3e38 / 0.5 = 6e38 passes it, and a
// magnitude near 1 divided by 1e-300 does so by far. A delay offset of 1e300 leaves a phase beyond
// floats in either sign, while one of 1e20 is absurdly long but still fits and is kept.
const StoredValueCase storedValueCases[] = {
    {"BalloonOfTinyVoltage",
     [](WoxArchiveWriter &w) {
         w.addQuarterBalloon45(QStringLiteral("bal"));
         return WoxArchiveWriter::perAngleMeasurement("m", "bal", "quarter", 45, 45, 1e-300);
     },
     false},
    {"PlaneOfTinyVoltage",
     [](WoxArchiveWriter &w) {
         w.addPerAngleSpectra(QStringLiteral("bal"), 0, 0, 45, 45);
         // A magnitude near 1 divided by 1e-40 is about 1e40, too large for a float although the
         // voltage is above 0 and so passes the description check.
         return WoxArchiveWriter::perAngleMeasurement("m", "bal", "axial", 0, 45, 1e-40);
     },
     false},
    {"BalloonWhoseMagnitudeExceedsFloats",
     [](WoxArchiveWriter &w) {
         // The magnitude is 3e38 * sqrt(2), about 4.2e38: both parts fit a float and their
         // magnitude does not.
         w.addQuarterBalloon45(QStringLiteral("bal"), constantSpectrum({3e38f, 3e38f}));
         return WoxArchiveWriter::perAngleMeasurement("m", "bal", "quarter");
     },
     false},
    // The magnitude of (3e38, 3e38) is beyond floats, its half is not.
    {"BalloonNearTheFloatMaximumHalvedByItsVoltage",
     [](WoxArchiveWriter &w) {
         w.addQuarterBalloon45(QStringLiteral("bal"), constantSpectrum({3e38f, 3e38f}));
         // Half of 4.2e38 is 2.1e38, which fits. The magnitude must therefore be formed and
         // divided in a wider type before it is stored, or this case would be lost.
         return WoxArchiveWriter::perAngleMeasurement("m", "bal", "quarter", 45, 45, 2.0);
     },
     true},
    {"DatOfTinyVoltage", [](WoxArchiveWriter &w) { return datOf(w, 1e-300, 0.0); }, false},
    {"DatNearTheFloatMaximumBelowOneVolt",
     [](WoxArchiveWriter &w) { return datOf(w, 0.5, 0.0, [](int, int, int) { return 3e38f; }); }, false},
    {"DatOfHugeDelayOffset", [](WoxArchiveWriter &w) { return datOf(w, 1.0, 1e300); }, false},
    {"DatOfHugeNegativeDelayOffset", [](WoxArchiveWriter &w) { return datOf(w, 1.0, -1e300); }, false},
    {"DatOfLongButFiniteDelayOffset", [](WoxArchiveWriter &w) { return datOf(w, 1.0, 1e20); }, true},
};

INSTANTIATE_TEST_SUITE_P(StoredValues, StoredValueTest, ::testing::ValuesIn(storedValueCases),
                         [](const ::testing::TestParamInfo<StoredValueCase> &info) { return info.param.name; });

// A test build and a full build of the same id overlap. The full one must announce its start and
// end even though the id was already being built, and the test build must add no signal of its
// own.
TEST_F(SpeakerMeasurementsTest, TestBuildBesideAFullBuildLeavesTheLoadingToTheFullOne)
{
    WoxArchiveWriter writer;
    writer.addDat(QStringLiteral("t.dat"), WoxArchiveWriter::datRows("full", 45), WoxArchiveWriter::datColumns(45),
                  WoxArchiveWriter::DatPoints);
    add(WoxArchiveWriter::datMeasurement("m", "t.dat", "full", 45, 45), write(writer));
    // The order matters: with the test build first, a full request that merely joined it could
    // lose its start signal.
    const QFuture<MeasurementPtr> checked = library->measurement(QStringLiteral("m"), true);
    const QFuture<MeasurementPtr> loaded = library->measurement(QStringLiteral("m"), false);
    ASSERT_TRUE(waitFor(checked) && waitFor(loaded));
    EXPECT_NE(loaded.result(), nullptr);
    EXPECT_FALSE(library->hasPendingMeasurements());
    EXPECT_EQ(started->count(), 1);
    EXPECT_EQ(finished->count(), 1);
}

TEST_F(SpeakerMeasurementsTest, BuildOutlivesItsLibrary)
{
    // Holds the build at its archive until released, which guarantees that it is still running
    // when the library is destroyed.
    BlockingArchive blocking(pathOf(QStringLiteral("pipe.wox")));
    ASSERT_TRUE(blocking.isValid());
    add(WoxArchiveWriter::perAngleMeasurement("m", "bal", "quarter"), pathOf(QStringLiteral("pipe.wox")));
    const QFuture<MeasurementPtr> build = library->measurement(QStringLiteral("m"), false);
    started.reset();
    finished.reset();
    // The worker must not need the library from here on, and the future held by the test has to
    // stay usable.
    library.reset();
    ASSERT_TRUE(blocking.release());
    ASSERT_TRUE(waitFor(build));
    // The future ends cancelled instead of staying open, so a caller that outlives the library is
    // not left waiting.
    EXPECT_TRUE(build.isCanceled());
}

TEST(ZipSpkGetter, ReadsTheEntryOfTheAnglesInItsFolder)
{
    // Both angles are padded with zeros to three digits, so 10 becomes 010 and 0 becomes 000.
    EXPECT_EQ(ZipSpkGetter::entryName(10, 90), QStringLiteral("V010H090.spk"));
    EXPECT_EQ(ZipSpkGetter::entryName(0, 0), QStringLiteral("V000H000.spk"));
    EXPECT_EQ(ZipSpkGetter::entryName(270, 180), QStringLiteral("V270H180.spk"));
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("a.wox"));
    WoxArchiveWriter writer;
    // The same entry name exists in the folder and at the top with different contents, so the text
    // that comes back tells which one was opened.
    writer.addEntry(QStringLiteral("bal/V010H090.spk"), "ten-ninety");
    writer.addEntry(QStringLiteral("V010H090.spk"), "top");
    ASSERT_TRUE(writer.write(path));
    // Takes over the stream and reads it to its end. It is dereferenced unchecked, so the getter
    // has to return a stream even when there is nothing to read.
    const auto contents = [](std::unique_ptr<std::istream> in) {
        return std::string(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
    };
    // One separator between folder and name, a trailing one of the folder included.
    EXPECT_EQ(contents(ZipSpkGetter(QDir(QStringLiteral("bal/")), path)(10, 90)), "ten-ninety");
    EXPECT_EQ(contents(ZipSpkGetter(QDir(QStringLiteral("bal")), path)(10, 90)), "ten-ninety");
    // The folder differs from "bal" in case alone and must not be found.
    const ZipSpkGetter getter(QDir(QStringLiteral("Bal")), path);
    LogCapture log;
    // Asked twice through the same object: a missing entry gives an empty stream again, and the
    // first miss leaves nothing behind that changes the second.
    EXPECT_EQ(contents(getter(10, 90)), "");
    EXPECT_EQ(contents(getter(10, 90)), "");
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("spk @ angles 10 90 is missing")));
    // An archive that does not exist behaves like a missing entry and gives an empty stream, not
    // an exception.
    EXPECT_EQ(contents(ZipSpkGetter(QDir(QStringLiteral("bal")), path + "x")(10, 90)), "");
}

} // namespace
