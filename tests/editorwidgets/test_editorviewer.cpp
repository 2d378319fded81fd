/*
 * Runs the editor viewer as a separate program, once for each row of a parameter list, and judges
 * it from outside by exit code, error text and saved picture. A row supplies the arguments; the
 * one test body appends a screenshot path in a temporary directory, waits for the program to end
 * and then takes one of two branches. Exit code 0 calls for a picture of a plausible size, any
 * other code for a given piece of text on the error stream.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString Viewer = QStringLiteral(QUORLIN_TOOLS_BIN_DIR "/editorviewer/editorviewer");

struct ViewerCase
{
    // Becomes the last part of the test's name, so it must be unique in the list and hold nothing
    // but letters, digits and underscores, as gtest demands.
    const char *name;
    QStringList arguments;
    int exitCode;
    // Looked for as a substring of the error output, so a fragment such as "are for the EQ
    // editors" is enough; rows with exit code 0 leave it empty because it isn't read for them.
    const char *message;
};

class EditorViewerTest : public testing::TestWithParam<ViewerCase>
{
};

// The viewer shows each editor over the 2-way default preset and saves a picture; bad requests end with a message.
TEST_P(EditorViewerTest, ShowsTheEditorOrSaysWhyNot)
{
    const ViewerCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("editor.png"));
    QProcess viewer;
    viewer.start(Viewer, QStringList(c.arguments) << QStringLiteral("--screenshot") << picture);
    // False also when the program couldn't be started, so a missing binary ends the test here,
    // before the checks below.
    ASSERT_TRUE(viewer.waitForFinished(120000)) << c.name;
    const QString errors = QString::fromLocal8Bit(viewer.readAllStandardError());
    EXPECT_EQ(viewer.exitCode(), c.exitCode) << c.name << qPrintable(errors);
    if (c.exitCode == 0) {
        // A file that is missing or can't be decoded gives a null image of width and height 0, so
        // the size checks also cover a picture that was not written.
        const QImage image(picture);
        EXPECT_GT(image.width(), 300) << c.name;
        EXPECT_GT(image.height(), 200) << c.name;
    } else {
        EXPECT_TRUE(errors.contains(QLatin1String(c.message))) << c.name << qPrintable(errors);
    }
}

// The crossover-fir editor on device/input[0], for example, must exit with 1 and ask for an output
// channel, while the same editor on device/output[1] must save a picture.
INSTANTIATE_TEST_SUITE_P(
    Editors, EditorViewerTest,
    testing::Values(
        ViewerCase {"eq",
                    {"--editor", "eq", "--channel", "device/input[0]", "--set", "device/input[0]/eq[2]/active=true",
                     "--hover", "3", "--edit", "2,3"},
                    0,
                    ""},
        ViewerCase {"copy", {"--editor", "eq", "--add", "2", "--copy-dialog"}, 0, ""},
        ViewerCase {"filters", {"--editor", "filters", "--set", "device/output[0]/filter[1]/is-special=true"}, 0, ""},
        ViewerCase {"roomeq", {"--editor", "room-eq"}, 0, ""},
        ViewerCase {"crossoverfir",
                    {"--editor", "crossover-fir", "--preset", "default-zub-4way", "--channel", "device/output[1]",
                     "--set", "device/xover-type=4"},
                    0,
                    ""},
        ViewerCase {"crossovercontrols",
                    {"--editor", "crossover-controls", "--preset", "default-zub-4way", "--set",
                     "device/xover-lock[1]/overlap-active=true"},
                    0,
                    ""},
        ViewerCase {"prefirdelay", {"--editor", "pre-fir-delay", "--set", "device/output[1]/pre-fir-delay=480"}, 0, ""},
        ViewerCase {"fironinput",
                    {"--editor", "crossover-fir", "--channel", "device/input[0]"},
                    1,
                    "the FIR editor needs an output channel"},
        ViewerCase {"limiter",
                    {"--editor", "limiter", "--channel", "device/output[1]", "--set", "device/output[1]/limiter-type=2"},
                    0,
                    ""},
        ViewerCase {"limiterSimpleMarked",
                    {"--editor", "limiter", "--set", "device/output[0]/limiter-type=0", "--set",
                     "device/output[0]/band-peaklimiter[0]/powerthreshold=5000"},
                    0,
                    ""},
        ViewerCase {"limiterOff", {"--editor", "limiter", "--set", "device/output[0]/limiter-type=3"}, 0, ""},
        ViewerCase {"routing", {"--editor", "routing", "--preset", "default-zub-4way", "--device-type", "135"}, 0, ""},
        ViewerCase {"signalflow",
                    {"--editor", "signal-flow", "--preset", "default-dolk", "--device-type", "999", "--children",
                     "device/output[1]/filter=1", "--set", "device/output[1]/filter[0]/active=true", "--set",
                     "device/output[0]/crossover-fir/active=true"},
                    0,
                    ""},
        ViewerCase {"overlays", {"--editor", "overlays"}, 0, ""},
        ViewerCase {"childrenWithoutCount",
                    {"--editor", "signal-flow", "--children", "device/output[1]/filter"},
                    1,
                    "--children needs address/tag=count"},
        ViewerCase {"eqOptionOnLimiter", {"--editor", "limiter", "--hover", "1"}, 1, "are for the EQ editors"},
        ViewerCase {"unknown", {"--editor", "compressor"}, 1, "unknown editor compressor"},
        ViewerCase {"nochannel", {"--channel", "device/output[7]"}, 1, "the preset has no"},
        ViewerCase {"nopreset", {"--preset", "no-such-preset"}, 1, "cannot open preset no-such-preset"}),
    [](const testing::TestParamInfo<ViewerCase> &info) { return std::string(info.param.name); });

} // namespace
