/*
 * Drives a measurement import from the file dialog through to the stored row, with scripted
 * answers in place of a user. The fixture gives each test its own project database and settings
 * plus a prompt that records what it was asked; a helper queues a path, runs the import and
 * returns the new row or -1. Success has to add a row and remember the path, while a failure or a
 * cancelled dialog has to leave both alone. The last test repeats the import in child processes
 * with capped memory.
 */
#include "algo/spkwriter.h"
#include "support/environmentguard.h"
#include "support/logcapture.h"
#include "support/scripteduserprompt.h"
#include "support/showntext.h"
#include "support/sqlfixture.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/measurementimportui.h"
#include "zubdeveloper/project/textfilecurveimportdialog.h"

#include <QComboBox>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using QelAlgo::ComplexCurve;
using QelAlgo::SamplingMetaData;

const QString PathKey = QLatin1String(MeasurementImportUI::PathSettingsKey);

// Nine comma separated rows of frequency, level and phase, from 0 to 24000 Hz in steps of 3000.
// The last frequency is half the sampling rate, which is why the route cases expect 9 bins at
// 48000 Hz.
QByteArray textTable()
{
    QByteArray text;
    for (int k = 0; k < 9; ++k)
        text += QByteArray::number(3000 * k) + ",0.5," + QByteArray::number(0.25 * k) + '\n';
    return text;
}

// Writes the value in the machine's own byte order and grows the array when it is too short. Bytes
// added in front of the offset are not set, so callers write without gaps, as at 0, 4 and 8, or
// start from an array that already covers them.
template<typename T> void put(QByteArray &bytes, int offset, T value)
{
    if (bytes.size() < offset + int(sizeof value))
        bytes.resize(offset + int(sizeof value));
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// How a route stores what it read: the name and the grid of the new row.
struct RouteCase
{
    const char *fileName;
    const char *fixture; // tests/data/algo file copied under fileName; the text table or a spectrum file when null
    const char *storedName;
    std::uint64_t bins;
    double rate;
    const char *debugLine; // the reader's log line, or null
};

std::ostream &operator<<(std::ostream &os, const RouteCase &c)
{
    return os << c.fileName;
}

// The ending is matched whatever its case and only the last one counts: "curve.spk.txt" is read as
// text, and "a.frq.backup.frq" loses just its final ".frq". Text tables keep their whole file
// name, as do names with no ending or an unknown one.
const RouteCase RouteCases[] = {
    {"Curve.SPK", nullptr, "Curve", 513, 44100, nullptr},
    {"Curve.Frq", "tiny.frq", "Curve", 5, 96000, "Importing MLSSA file, 5 samples, sample rate: 96000"},
    {"front 0deg.frq", "tiny.frq", "front 0deg", 5, 96000, nullptr},
    {"a.frq.backup.frq", "tiny.frq", "a.frq.backup", 5, 96000, nullptr},
    {"woofer.MLS", "tiny.mls", "woofer", 9, 48000, "Importing CLIO mls file, 9 samples, sample rate: 48000"},
    {"pocket.Crp", "tiny.crp", "pocket", 17, 48000, "Importing CLIO crp file, 17 samples, sample rate: 48000 17"},
    {"curve.dat", nullptr, "curve.dat", 9, 48000, nullptr},
    {"curve", nullptr, "curve", 9, 48000, nullptr},
    {"curve.csv", nullptr, "curve.csv", 9, 48000, nullptr},
    {"front 0deg.txt", nullptr, "front 0deg.txt", 9, 48000, nullptr},
    {"curve.spk.txt", nullptr, "curve.spk.txt", 9, 48000, nullptr},
};

// The base class is built first, so its temporary directory exists when the two guards point HOME
// and XDG_CONFIG_HOME into it. Both must be in place before the first QSettings is created, or the
// tests would touch the real settings.
class MeasurementImportTest : public SqlFixture
{
protected:
    // The settings live in the test's own home, so parallel tests do not share them.
    MeasurementImportTest()
        : home("HOME", QFile::encodeName(m_dir.path()))
        , config("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral(".config"))))
    {
    }

    // The project starts with a single row, so the first import that succeeds lands in row 1.
    void SetUp() override
    {
        SqlFixture::SetUp();
        openFixture(QStringLiteral("project-v5.sql"));
        QSettings().remove(PathKey);
        model = std::make_unique<DefaultFlatMeasurementListModel>(QStringLiteral("measurements"), m_db);
        // Text dialogs are accepted as they open unless a test says otherwise.
        prompt.dialogs = [](QDialog *) { return int(QDialog::Accepted); };
    }

    void TearDown() override
    {
        // The model works on the base class's database, so it has to go before that is torn down.
        model.reset();
        SqlFixture::TearDown();
    }

    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    // Each bin has magnitude 1 and a phase 0.1 rad below the one before, so bin 4 has -0.4 rad.
    QString writeSpk(const QString &name, std::uint64_t bins = 513, double rate = 44100)
    {
        const QString path = m_dir.filePath(name);
        QelAlgo::ComplexFloatVector values(static_cast<int>(bins));
        for (int k = 0; k < values.size(); ++k)
            values[k] = std::polar(1.0f, -0.1f * float(k));
        SpkWriter writer(path, SamplingMetaData(rate, bins), 1);
        writer.write(values);
        EXPECT_TRUE(writer.close());
        return path;
    }

    QString copyFixture(const char *fixture, const QString &name)
    {
        QFile source(testDataPath("/algo/") + QLatin1String(fixture));
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        return write(name, source.readAll());
    }

    // Queues the path as the answer to the file dialog and runs the whole import. With an empty
    // path nothing is queued and the import ends as if cancelled. A failure gives -1 as well, so
    // tests look at the recorded prompts to tell the two apart.
    int import(const QString &path)
    {
        if (!path.isEmpty())
            prompt.files << path;
        return MeasurementImportUI::importMeasurementFromUserFile(QStringLiteral("Import Measurement"), model.get(),
                                                                  &parent);
    }

    QString remembered() const { return QSettings().value(PathKey).toString(); }

    EnvironmentGuard home;
    EnvironmentGuard config;
    ScriptedUserPrompt prompt;
    QWidget parent;
    std::unique_ptr<MeasurementListModel> model;
};

class MeasurementImportRoutes : public MeasurementImportTest, public ::testing::WithParamInterface<RouteCase>
{
};

TEST_P(MeasurementImportRoutes, TheEndingChoosesTheRouteAndTheStoredName)
{
    const RouteCase &c = GetParam();
    const QString name = QLatin1String(c.fileName);
    QString path;
    // The comparison with ".SPK" is case-sensitive, so only the upper-case name gets a spectrum;
    // "curve.spk.txt" receives the text table.
    if (c.fixture)
        path = copyFixture(c.fixture, name);
    else if (name.endsWith(QLatin1String(".SPK")))
        path = writeSpk(name);
    else
        path = write(name, textTable());
    LogCapture log;

    const int row = import(path);

    ASSERT_EQ(row, 1);
    const int id = model->data(model->index(row, 0)).toInt();
    EXPECT_EQ(model->nameById(id), QLatin1String(c.storedName));
    const ComplexCurve stored = model->curveForId(id);
    EXPECT_EQ(stored.second.nSamples(), c.bins);
    EXPECT_EQ(stored.second.sampleRate, c.rate);
    EXPECT_EQ(remembered(), path);
    // Only text tables are shown in their dialog, and nothing failed.
    const bool text = !c.fixture && !name.endsWith(QLatin1String(".SPK"));
    EXPECT_EQ(prompt.of(ScriptedUserPrompt::Dialog).size(), text ? 1 : 0);
    EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Tell).isEmpty());
    if (text) {
        EXPECT_EQ(prompt.of(ScriptedUserPrompt::Dialog).first().parent, &parent);
    }
    if (c.debugLine) {
        EXPECT_TRUE(log.contains(QtDebugMsg, QLatin1String(c.debugLine))) << log.texts().join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MeasurementImportRoutes, ::testing::ValuesIn(RouteCases));

TEST_F(MeasurementImportTest, TheFileDialogOffersEveryKindAndStartsAtTheLastImport)
{
    EXPECT_EQ(import(QString()), -1);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_EQ(prompt.shown.size(), 1);
    const ScriptedUserPrompt::Shown dialog = prompt.shown.first();
    EXPECT_EQ(dialog.kind, ScriptedUserPrompt::File);
    EXPECT_EQ(dialog.title, QStringLiteral("Import Measurement"));
    EXPECT_EQ(dialog.parent, &parent);
    EXPECT_EQ(dialog.startPath, documents);
    EXPECT_EQ(dialog.filter,
              QStringLiteral("SPK files (*.spk);;MLSSA frequency domain files (*.frq);;CLIO mls files (*.mls);;CLIO "
                             "Pocket crp files (*.crp);;Text files (*.txt *.csv);;All files (*)"));
    EXPECT_FALSE(QSettings().contains(PathKey));
    EXPECT_EQ(model->rowCount(), 1);

    // From here the dialog must start at first.frq and no longer at the documents directory. The
    // cancelled imports only serve to open the dialog and record its start path.
    const QString first = copyFixture("tiny.frq", QStringLiteral("first.frq"));
    ASSERT_EQ(import(first), 1);
    EXPECT_EQ(import(QString()), -1);
    EXPECT_EQ(prompt.shown.last().startPath, first);
    // A failed import leaves the start where the last success left it.
    EXPECT_EQ(import(write(QStringLiteral("broken.frq"), "not a measurement")), -1);
    EXPECT_EQ(import(QString()), -1);
    EXPECT_EQ(prompt.shown.last().startPath, first);
    EXPECT_EQ(remembered(), first);
}

TEST_F(MeasurementImportTest, EveryFailureShowsItsImportErrorAndKeepsThePath)
{
    QSettings().setValue(PathKey, QStringLiteral("/earlier/import.spk"));
    // The header announces 16 samples, which make 9 bins. At 28 bytes a bin, as in the huge.mls
    // case further down, the data from byte 956 would take 252 bytes, but 1000 - 956 leaves only
    // 44.
    QByteArray shortMls(1000, '\0');
    put(shortMls, 808, std::uint32_t(16));
    put(shortMls, 812, std::uint16_t(48000));
    // A readable header followed by values that are no numbers (all bits set is a NaN).
    const auto withNaNsFrom = [this](const char *fixture, int offset, const QString &name) {
        // The header and the length stay as they were, so the file can still be parsed and is
        // turned down for its values, as the "Refusing measurement" warning shows.
        const QString path = copyFixture(fixture, name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.seek(offset));
        file.write(QByteArray(int(file.size()) - offset, '\xff'));
        return path;
    };
    QelAlgo::ComplexFloatVector infinite(9, std::complex<float>(1.0f, 0.0f));
    infinite[4] = std::complex<float>(INFINITY, 0.0f);
    const QString infiniteSpk = m_dir.filePath(QStringLiteral("infinite.spk"));
    {
        SpkWriter writer(infiniteSpk, SamplingMetaData(48000, 9), 1);
        writer.write(infinite);
        EXPECT_TRUE(writer.close());
    }
    // All paths are evaluated while the array is initialised, so the files exist before the first
    // import. The warning is only a part of the expected log line.
    const struct
    {
        QString path;
        const char *message;
        const char *warning;
    } cases[] = {
        {write(QStringLiteral("broken.spk"), "not a spectrum"),
         "The measurements in %1 could not be correctly imported.", "Failed to read spk:"},
        {write(QStringLiteral("broken.frq"), QByteArray(12, '\x01')), "The MLSSA file %1 could not be read.",
         "Importing MLSSA file failed:"},
        {infiniteSpk, "The measurements in %1 could not be correctly imported.", "Failed to read spk:"},
        {withNaNsFrom("tiny.frq", 12, QStringLiteral("nan.frq")), "The MLSSA file %1 could not be read.",
         "Refusing measurement"},
        {withNaNsFrom("tiny.mls", 956, QStringLiteral("nan.mls")), "The CLIO file %1 could not be read.",
         "Refusing measurement"},
        {m_dir.filePath(QStringLiteral("missing.frq")), "The MLSSA file %1 could not be read.",
         "Importing MLSSA file failed:"},
        {write(QStringLiteral("short.mls"), shortMls), "The CLIO file %1 could not be read.",
         "Importing CLIO file failed:"},
        {write(QStringLiteral("broken.crp"), QByteArray(100, '\0')), "The CLIO Pocket file %1 could not be read.",
         "Importing CLIO Pocket file failed:"},
        {write(QStringLiteral("empty.txt"), QByteArray()), "The file %1 could not be read.",
         "Importing text file failed: File read failed."},
        {m_dir.filePath(QStringLiteral("missing.csv")), "The file %1 could not be read.",
         "Importing text file failed: File open failed."},
        // A file name may look like markup: the box names the file as it is.
        {write(QStringLiteral("<b>mic & <A>.spk"), "not a spectrum"),
         "The measurements in %1 could not be correctly imported.", "Failed to read spk:"},
        {write(QStringLiteral("<b>mic & <A>.frq"), QByteArray(12, '\x01')), "The MLSSA file %1 could not be read.",
         "Importing MLSSA file failed:"},
        {write(QStringLiteral("<b>mic & <A>.txt"), QByteArray()), "The file %1 could not be read.",
         "Importing text file failed: File read failed."},
    };
    for (const auto &c : cases) {
        // The prompt keeps what earlier imports showed, so it is emptied to count this case's box
        // alone.
        prompt.shown.clear();
        LogCapture log;
        EXPECT_EQ(import(c.path), -1) << c.path.toStdString();
        const QList<ScriptedUserPrompt::Shown> boxes = prompt.of(ScriptedUserPrompt::Tell);
        ASSERT_EQ(boxes.size(), 1) << c.path.toStdString();
        EXPECT_EQ(boxes.first().title, QStringLiteral("Import Error"));
        // Compares what the user would read, as the raw box text may hold escapes for names that
        // look like markup.
        EXPECT_EQ(TestSupport::shownText(boxes.first().text), QString::fromLatin1(c.message).arg(c.path));
        EXPECT_EQ(boxes.first().icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.first().parent, &parent);
        EXPECT_TRUE(log.contains(QtWarningMsg, QLatin1String(c.warning))) << log.texts().join('\n').toStdString();
        EXPECT_EQ(model->rowCount(), 1);
        EXPECT_EQ(remembered(), QStringLiteral("/earlier/import.spk"));
    }
}

// Cancelling is a choice and no error: the result is -1 as for a failure, but no box appears and
// no path is remembered.
TEST_F(MeasurementImportTest, ACancelledTextDialogImportsNothingAndSaysNothing)
{
    prompt.dialogs = [](QDialog *) { return int(QDialog::Rejected); };
    EXPECT_EQ(import(write(QStringLiteral("table.txt"), textTable())), -1);
    EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Tell).isEmpty());
    EXPECT_EQ(prompt.of(ScriptedUserPrompt::Dialog).size(), 1);
    EXPECT_EQ(prompt.of(ScriptedUserPrompt::Dialog).first().title,
              QStringLiteral("Importing Curve from Text File ..."));
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_FALSE(QSettings().contains(PathKey));
}

TEST_F(MeasurementImportTest, TheTextDialogsSettingsDecideWhatIsStored)
{
    // Semicolons and levels in dB: unusable as the dialog opens, usable once the user has chosen.
    QByteArray text = "Hz;dB;deg\n";
    for (int k = 0; k < 9; ++k)
        text += QByteArray::number(3000 * k) + ";94;90\n";
    prompt.dialogs = [](QDialog *dialog) {
        auto *textDialog = qobject_cast<TextFileCurveImportDialog *>(dialog);
        if (!textDialog)
            return int(QDialog::Rejected);
        // One header line skips "Hz;dB;deg". The two indexes pick the semicolon and the level
        // columns by position, so they depend on the order of the entries in the dialog's boxes.
        textDialog->headerLinesSpinBox()->setValue(1);
        textDialog->columnSeparatorBox()->setCurrentIndex(1);
        textDialog->columnsBox()->setCurrentIndex(2);
        return int(QDialog::Accepted);
    };
    const int row = import(write(QStringLiteral("levels.csv"), text));
    ASSERT_EQ(row, 1);
    const ComplexCurve stored = model->curveForId(model->data(model->index(row, 0)).toInt());
    ASSERT_EQ(stored.first.size(), 9);
    // The level is relative to 20 µPa: 20e-6 * 10^(94/20) = 1.0024. At 90 degrees all of it lies
    // on the imaginary axis, which leaves a real part of 0.
    EXPECT_NEAR(stored.first[4].real(), 0.0, 1e-6);
    EXPECT_NEAR(stored.first[4].imag(), 1.0024, 1e-4);
    EXPECT_EQ(model->measurementVoltageForId(model->data(model->index(row, 0)).toInt()), 2.83);
}

// Caps this process's address space a little above what it uses now, so that any larger allocation fails.
bool limitAddressSpace(std::size_t margin)
{
    // The first number in statm is the size of the address space in pages, the quantity that
    // RLIMIT_AS bounds.
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (!statm || std::fscanf(statm, "%lu", &pages) != 1) {
        if (statm)
            std::fclose(statm);
        return false;
    }
    std::fclose(statm);
    rlimit limit {};
    // The limits are read first so that the hard one is passed back unchanged. With 50000 pages of
    // 4096 bytes and a margin of 16 MiB, the soft limit becomes 204800000 + 16777216 = 221577216
    // bytes.
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + margin;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// A file of the given header, made as long as the data it announces without writing them (zeros).
QString sparseFile(const QString &path, const QByteArray &header, qint64 size)
{
    // Returns a null string when any step fails. The caller has to check for it before importing,
    // because an empty path would stand for a cancelled dialog.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(header) != header.size()
        || !file.resize(size))
        return QString();
    return path;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the sanitizer, while Clang answers through __has_feature. That query is
// nested because a compiler without it could not parse it in the same condition.
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

TEST_F(MeasurementImportTest, AnAllocationFailureInAnyRouteEndsInItsImportErrorBox)
{
    if (AddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
    // Each file is valid as far as its header goes and announces more data than the capped process can hold.
    QByteArray spk;
    {
        // Takes a genuine header from a small file and replaces only the count at its start:
        // 10000000 bins of 8 bytes are the 80000000 bytes that follow the 256 byte header below.
        const QString small = writeSpk(QStringLiteral("small.spk"), 9, 48000);
        QFile file(small);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        spk = file.read(256);
        put(spk, 0, std::uint32_t(10000000));
    }
    QByteArray frq;
    put(frq, 0, std::int32_t(-17186));
    put(frq, 4, 0.0048f);
    put(frq, 8, std::int32_t(10000000));
    // 2 * (8 << 20) samples give (8 << 20) + 1 bins, and at 28 bytes each these take 234881052
    // bytes.
    QByteArray mls(956, '\0');
    put(mls, 808, std::uint32_t(2 * (8 << 20)));
    put(mls, 812, std::uint16_t(48000));
    QByteArray crp(1110, '\0');
    put(crp, 828, std::uint32_t(16 << 20));
    put(crp, 832, std::uint32_t(48000));
    put(crp, 841, std::uint32_t(16 << 20));
    // The lengths match the announced data, so a reader cannot refuse a file as too short before
    // it tries to allocate. The text file announces nothing; its 30 MiB exceed the 16 MiB margin
    // by themselves.
    const struct
    {
        QString path;
        const char *message;
    } cases[] = {
        {sparseFile(m_dir.filePath(QStringLiteral("huge.spk")), spk, 256 + 80000000LL),
         "The measurements in %1 could not be correctly imported."},
        {sparseFile(m_dir.filePath(QStringLiteral("huge.frq")), frq, 12 + 80000000LL),
         "The MLSSA file %1 could not be read."},
        {sparseFile(m_dir.filePath(QStringLiteral("huge.mls")), mls, 956 + 28LL * ((8 << 20) + 1)),
         "The CLIO file %1 could not be read."},
        {sparseFile(m_dir.filePath(QStringLiteral("huge.crp")), crp, 1110 + 4LL * (16 << 20)),
         "The CLIO Pocket file %1 could not be read."},
        {sparseFile(m_dir.filePath(QStringLiteral("huge.txt")), textTable(), 30 << 20),
         "The file %1 could not be read."},
    };
    // The child exits with 0 when the import returned -1, showed exactly one matching box and
    // added no row, with 2 for another outcome and with 3 when the limit could not be set. It
    // leaves through _Exit, so no destructors or exit handlers run under the cap. The parent
    // process does not import, so each child starts with no recorded prompts.
    for (const auto &c : cases) {
        ASSERT_FALSE(c.path.isEmpty());
        // In a child process: the limit must not reach the other tests.
        EXPECT_EXIT(
            {
                if (!limitAddressSpace(16 << 20))
                    std::_Exit(3);
                const int row = import(c.path);
                const QList<ScriptedUserPrompt::Shown> boxes = prompt.of(ScriptedUserPrompt::Tell);
                const bool shown = boxes.size() == 1 && boxes.first().title == QLatin1String("Import Error")
                    && boxes.first().text == QString::fromLatin1(c.message).arg(c.path);
                std::_Exit(row == -1 && shown && model->rowCount() == 1 ? 0 : 2);
            },
            ::testing::ExitedWithCode(0), "")
            << c.path.toStdString();
    }
}

} // namespace
