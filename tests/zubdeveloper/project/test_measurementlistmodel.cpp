/*
 * Checks how a measurement list backed by an SQL table takes in spectra, keeps them as spk blobs
 * and answers curve, delay and voltage for them. Spectra come from delayedImpulse, are spoiled by
 * withBadBin where a refusal is wanted, and enter through addMeasurement, through files made by
 * writeSpk, or through a second database. The results are then compared with the raw blob, the
 * captured log, the signals and the SQL statements counted. A row is a position in the list and an
 * id is the database key, so a test reads column 0 of a row before it asks anything by id.
 */
#include "algo/spkreader.h"
#include "algo/spkwriter.h"
#include "support/colourcontrast.h"
#include "support/desktoppalette.h"
#include "support/logcapture.h"
#include "support/sqlfixture.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QSignalSpy>
#include <QSqlQuery>

#include <cmath>
#include <limits>

namespace {

using QelAlgo::ComplexCurve;
using QelAlgo::ComplexFloatVector;
using QelAlgo::SamplingMetaData;
using cf = std::complex<float>;

// The spectrum of a unit impulse delayed by the given number of samples (on a grid of 2*(bins-1) samples).
ComplexCurve delayedImpulse(int delaySamples, std::uint64_t bins = 513, double rate = 48000.0)
{
    // With the default 513 bins the grid has 2 * 512 = 1024 samples. Every bin has magnitude 1 and
    // the delay lives in the phase alone: 48 samples at 48000 Hz turn bin k by -2 pi k * 48 /
    // 1024, which is a delay of 1 ms.
    const SamplingMetaData meta(rate, bins);
    const double n = double(2 * (bins - 1));
    ComplexFloatVector values(static_cast<int>(bins));
    for (int k = 0; k < int(bins); ++k)
        values[k] = std::polar(1.0f, float(-2.0 * M_PI * k * delaySamples / n));
    return {values, meta};
}

// The impulse's spectrum with one bin that is no number, as a damaged or hand-made file may hold.
ComplexCurve withBadBin(ComplexCurve curve, cf bad)
{
    // The bad value goes in the middle, bin 256 of 513, so a check of the first or last value
    // alone would miss it. The curve is taken by value, so the caller's curve keeps its good
    // values.
    curve.first[curve.first.size() / 2] = bad;
    return curve;
}

// Gives each test a fresh project database and the helpers to put spk files on disk and to look at
// the stored blobs past the model.
class MeasurementListTest : public SqlFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run before the fixture is opened, as openFixture builds on what
        // the base class prepares.
        SqlFixture::SetUp();
        openFixture("project-v5.sql");
    }

    // Writes the channels to a file in the test's directory and returns its path. Passing cutBytes
    // shortens the finished file from its end, which gives a file whose header promises more data
    // than follows.
    QString writeSpk(const QString &name, const QList<ComplexCurve> &channels, qint64 cutBytes = 0)
    {
        const QString path = m_dir.filePath(name);
        // One header serves the whole file, so the first channel's sampling stands for all of
        // them. An empty list has no first channel and takes the default sampling instead.
        const SamplingMetaData meta = channels.isEmpty() ? SamplingMetaData() : channels.first().second;
        {
            // The writer lives in its own block, so it is closed and gone before the same file is
            // opened again to be cut. The channel count is narrowed to eight bits, which limits a
            // test file to 255 channels.
            SpkWriter writer(path, meta, std::uint8_t(channels.size()));
            for (const ComplexCurve &c : channels)
                writer.write(c.first);
            EXPECT_TRUE(writer.close());
        }
        if (cutBytes > 0) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadWrite));
            // The cut is counted from the end of the file, so a test needs no knowledge of the
            // header's length: 513 bins of 8 bytes make 4104 bytes, and cutting that much removes
            // exactly one channel.
            EXPECT_TRUE(file.resize(file.size() - cutBytes));
        }
        return path;
    }

    // Reads the blob with a query of its own, so that a comparison does not depend on the model's
    // decoding or on what it has kept in memory. A missing row and a failed query both give an
    // empty array.
    QByteArray storedSpk(int id, const char *table = "measurements")
    {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("SELECT spk FROM %1 WHERE id=%2").arg(table).arg(id));
        return q.next() ? q.value(0).toByteArray() : QByteArray();
    }

    // Collects column 1 in row order. Comparing the whole list shows in one step that no row was
    // added, lost or moved.
    QStringList names(const MeasurementListModel &model)
    {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.data(model.index(r, 1)).toString();
        return out;
    }
};

TEST_F(MeasurementListTest, AddedSpectrumReadsBackWithItsDelayAndVoltage)
{
    // The table is a constructor argument, so this test runs the model on another table than the
    // rest do.
    MeasurementListModel model("extra_measurements", m_db);
    EXPECT_EQ(model.rowCount(), 0);
    const ComplexCurve curve = delayedImpulse(48);
    const int row = model.addMeasurement("Woofer", curve);
    ASSERT_EQ(row, 0);
    const int id = model.data(model.index(row, 0)).toInt();
    EXPECT_EQ(model.rowById(id), 0);
    EXPECT_EQ(model.nameById(id), "Woofer");
    const ComplexCurve back = model.curveForId(id);
    // Exact equality is meant: the floats go into the blob and come back without any calculation
    // in between.
    EXPECT_EQ(back.first, curve.first);
    EXPECT_EQ(back.second.sampleRate, 48000.0);
    EXPECT_EQ(back.second.nSamples(), 513u);
    // 48 samples at 48000 Hz are 1 ms. The delay is found by analysing the spectrum, hence the
    // tolerance, unlike the values above that are merely read back.
    EXPECT_NEAR(model.computedDelayForId(id), 1.0, 0.05);
    EXPECT_NEAR(model.computedImpulseStartForId(id), 1.0, 0.05);
    EXPECT_DOUBLE_EQ(model.measurementVoltageForId(id), 2.83);
}

TEST_F(MeasurementListTest, RefusesSpectraWithoutAUsableGrid)
{
    struct Case
    {
        const char *name;
        ComplexCurve curve;
    };
    // The grid cases use 9 bins with valid values, so that the rate alone is at fault. In the last
    // case the values are fine too, but there are 5 of them for a grid that announces 9.
    const Case cases[] = {
        {"rate zero", {ComplexFloatVector(9, cf(1)), SamplingMetaData(0.0, 9)}},
        {"rate negative", {ComplexFloatVector(9, cf(1)), SamplingMetaData(-48000.0, 9)}},
        {"rate NaN", {ComplexFloatVector(9, cf(1)), SamplingMetaData(std::nan(""), 9)}},
        {"rate infinite", {ComplexFloatVector(9, cf(1)), SamplingMetaData(INFINITY, 9)}},
        {"one bin", {ComplexFloatVector(1, cf(1)), SamplingMetaData(48000.0, 1)}},
        {"values not matching the grid", {ComplexFloatVector(5, cf(1)), SamplingMetaData(48000.0, 9)}},
    };
    MeasurementListModel model("measurements", m_db);
    // A good row goes in first. The count must then stay at 1, which also shows that a refusal
    // leaves the existing row alone.
    model.addMeasurement("good", delayedImpulse(0));
    for (const Case &c : cases) {
        EXPECT_EQ(model.addMeasurement(c.name, c.curve), -1) << c.name;
        EXPECT_EQ(model.rowCount(), 1) << c.name;
    }
}

TEST_F(MeasurementListTest, RefusesSpectraWithValuesThatAreNoNumbers)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case spoils one part of the complex value, so a check that looks at the real part
    // alone, or for NaN alone, fails here.
    const struct
    {
        const char *name;
        cf bad;
    } cases[] = {
        {"real NaN", {nan, 0.0f}},
        {"imaginary NaN", {1.0f, nan}},
        {"real infinite", {inf, 0.0f}},
        {"imaginary minus infinite", {0.0f, -inf}},
    };
    MeasurementListModel model("measurements", m_db);
    model.addMeasurement("good", delayedImpulse(0));
    for (const auto &c : cases) {
        LogCapture log;
        // The curve is a normal delayed impulse except for the one bin, so the refusal can come
        // from nothing else.
        EXPECT_EQ(model.addMeasurement(c.name, withBadBin(delayedImpulse(4), c.bad)), -1) << c.name;
        EXPECT_EQ(names(model), QStringList {"good"}) << c.name;
    }
}

TEST_F(MeasurementListTest, AFailedInsertAddsNoRowAndAnswersMinusOne)
{
    MeasurementListModel model("measurements", m_db);
    model.addMeasurement("kept", delayedImpulse(0));
    // The trigger makes SQLite refuse each insert from here on, so it has to be created after the
    // row that is meant to stay.
    QSqlQuery(m_db).exec("CREATE TRIGGER refuse BEFORE INSERT ON measurements BEGIN SELECT RAISE(ABORT, 'full'); END;");
    LogCapture log;
    EXPECT_EQ(model.addMeasurement("lost", delayedImpulse(3)), -1);
    // The file import reaches the same table by another way and has to report the failure just as
    // the direct call does.
    EXPECT_EQ(model.importMeasurementFromSpkFile(writeSpk("a.spk", {delayedImpulse(2)})), -1);
    EXPECT_EQ(names(model), QStringList {"kept"});
}

TEST_F(MeasurementListTest, AChannelThatCannotBeStoredTakesTheOthersOfItsFileWithIt)
{
    MeasurementListModel model("measurements", m_db);
    model.addMeasurement("kept", delayedImpulse(0));
    // Only the second channel's insert is refused. The first one is accepted by the database, so
    // it has to be taken back for the list to end up unchanged.
    QSqlQuery(m_db).exec("CREATE TRIGGER refuse BEFORE INSERT ON measurements WHEN NEW.name LIKE '%(Ch. 2)' "
                         "BEGIN SELECT RAISE(ABORT, 'full'); END;");
    // The spy is attached after the first row was added, so the signal for that one is not counted
    // and zero means that the failed import announced nothing.
    QSignalSpy written(&model, &MeasurementListModel::measurementsWritten);
    LogCapture log;
    EXPECT_EQ(model.importMeasurementFromSpkFile(writeSpk("two.spk", {delayedImpulse(1), delayedImpulse(2)})), -1);
    EXPECT_EQ(names(model), QStringList {"kept"});
    EXPECT_EQ(written.count(), 0);
}

TEST_F(MeasurementListTest, OneChannelFileIsStoredByteForByte)
{
    MeasurementListModel model("measurements", m_db);
    // The suffix is in capitals on purpose: the row must still be called "Woofer", without it. A
    // single channel also gets no "(Ch. 1)" in its name.
    const QString path = writeSpk("Woofer.SPK", {delayedImpulse(24)});
    const int row = model.importMeasurementFromSpkFile(path);
    ASSERT_EQ(row, 0);
    EXPECT_EQ(names(model), QStringList {"Woofer"});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is compared as a whole, header included, so a blob that was decoded and written
    // anew with any difference would show up.
    EXPECT_EQ(storedSpk(model.data(model.index(0, 0)).toInt()), file.readAll());
}

// Bytes after the last channel are no part of the measurement: kept in the blob they would go into every project
// file and DDD export made from the project.
TEST_F(MeasurementListTest, BytesAfterTheChannelsAreNotStored)
{
    struct Case
    {
        const char *name;
        QByteArray tail;
    };
    const Case cases[] = {
        {"text", QByteArrayLiteral("saved by hand\n")},
        {"one byte", QByteArray(1, '\x7f')},
        // A channel beyond the header's count: it is not read, so it is not stored either.
        {"extra channel", QByteArray(513 * 8, '\x01')},
    };
    for (const Case &c : cases) {
        // Each case starts from an empty table, as the import is expected to land in row 0 and
        // that holds for the first row alone.
        openFixture("project-v5.sql");
        {
            // The model sits in a block of its own so that it is destroyed before TearDown is
            // called on the database it uses.
            MeasurementListModel model("measurements", m_db);
            const QString path = writeSpk("Woofer.spk", {delayedImpulse(24)});
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Reading to the end does two jobs: it keeps the content as it was before the tail,
            // and it leaves the file position at the end, so that the write below appends.
            const QByteArray content = file.readAll();
            ASSERT_EQ(file.write(c.tail), c.tail.size());
            // Closing flushes the tail to disk. Without it the import could read the file before
            // the extra bytes have arrived.
            file.close();
            LogCapture log;
            ASSERT_EQ(model.importMeasurementFromSpkFile(path), 0) << c.name;
            const int id = model.data(model.index(0, 0)).toInt();
            EXPECT_EQ(storedSpk(id), content) << c.name;
            EXPECT_EQ(model.curveForId(id).first, delayedImpulse(24).first) << c.name;
            // The import succeeds, yet it leaves a warning, so the user can learn that part of the
            // file was not taken over.
            EXPECT_TRUE(log.contains(QtWarningMsg, "after its channels")) << c.name;
        }
        TearDown();
    }
}

TEST_F(MeasurementListTest, EachChannelOfAFileBecomesItsOwnRow)
{
    MeasurementListModel model("measurements", m_db);
    const int row = model.importMeasurementFromSpkFile(
        writeSpk("top.spk", {delayedImpulse(0), delayedImpulse(48), delayedImpulse(96)}));
    // The answer is the row of the last channel stored: three channels in an empty list take rows
    // 0, 1 and 2.
    EXPECT_EQ(row, 2);
    EXPECT_EQ(names(model), (QStringList {"top (Ch. 1)", "top (Ch. 2)", "top (Ch. 3)"}));
    for (int r = 0; r < 3; ++r) {
        const int id = model.data(model.index(r, 0)).toInt();
        // The delays were chosen as 48 samples per channel, so row r must show r milliseconds.
        // Channels stored in the wrong order would fail here.
        EXPECT_NEAR(model.computedDelayForId(id), r * 1.0, 0.05) << r;
        // Each blob is a complete spk file with one channel and its own header, not a slice of the
        // source file, so it can be read without the other rows.
        SpkReader reader(istreamFromByteArray(storedSpk(id)));
        EXPECT_EQ(reader.nChannels(), 1);
        EXPECT_EQ(reader.readNextChannel(), delayedImpulse(48 * r).first);
    }
}

// A silent channel (an unused output of an exported curve set) has no impulse to take a delay from.
TEST_F(MeasurementListTest, SilentSpectraAreStoredWithoutDelay)
{
    const ComplexCurve silent {ComplexFloatVector(513), SamplingMetaData(48000.0, 513)};
    MeasurementListModel model("measurements", m_db);
    ASSERT_EQ(model.addMeasurement("silent", silent), 0);
    // The comparison is exact because 0.0 is here the answer for "no delay found", not the result
    // of a calculation that might be slightly off.
    EXPECT_EQ(model.computedDelayForId(model.data(model.index(0, 0)).toInt()), 0.0);

    // A silent channel must not stop its neighbours: row 0 is taken already, the two channels get
    // rows 1 and 2, and the answer is 2.
    EXPECT_EQ(model.importMeasurementFromSpkFile(writeSpk("set.spk", {delayedImpulse(48), silent})), 2);
    EXPECT_EQ(names(model), (QStringList {"silent", "set (Ch. 1)", "set (Ch. 2)"}));
    EXPECT_NEAR(model.computedDelayForId(model.data(model.index(1, 0)).toInt()), 1.0, 0.05);
    EXPECT_EQ(model.computedDelayForId(model.data(model.index(2, 0)).toInt()), 0.0);
}

TEST_F(MeasurementListTest, FilesThatAddNothingAnswerMinusOne)
{
    struct Case
    {
        const char *name;
        QList<ComplexCurve> channels;
        // Bytes removed from the end of the written file.
        qint64 cut;
        // Tells whether the import should log a read failure. A file without channels is read
        // without trouble and simply has nothing to add, so it stays silent.
        bool warned;
    };
    // In the second entry the cut takes 4104 + 100 bytes: the third channel goes completely and
    // the second loses its last 100 bytes, while the first is still whole. Dropping exactly 4104
    // bytes from a one-channel file leaves just the header.
    const Case cases[] = {
        {"no channel.spk", {}, 0, false},
        // A file that fails part way adds none of its channels, not the ones read before the damage.
        {"second cut.spk", {delayedImpulse(0), delayedImpulse(1), delayedImpulse(2)}, 513 * 8 + 100, true},
        {"header only.spk", {delayedImpulse(0)}, 513 * 8, true},
        {"one NaN.spk", {withBadBin(delayedImpulse(0), cf(std::nanf(""), 0.0f))}, 0, true},
        {"last infinite.spk",
         {delayedImpulse(0), delayedImpulse(1), withBadBin(delayedImpulse(2), cf(0.0f, INFINITY))},
         0,
         true},
    };
    for (const Case &c : cases) {
        openFixture("project-v5.sql");
        {
            MeasurementListModel model("measurements", m_db);
            model.addMeasurement("before", delayedImpulse(0));
            LogCapture log;
            EXPECT_EQ(model.importMeasurementFromSpkFile(writeSpk(c.name, c.channels, c.cut)), -1) << c.name;
            EXPECT_EQ(names(model), QStringList {"before"}) << c.name;
            // Comparing with the expected flag checks both directions: a missing warning fails,
            // and so does a warning for the file that has no channels.
            EXPECT_EQ(log.contains(QtWarningMsg, "Failed to read spk:"), c.warned) << c.name;
        }
        TearDown();
    }
    // The last pass of the loop ended with TearDown, so the database has to be opened again for
    // the file that does not exist.
    openFixture("project-v5.sql");
    MeasurementListModel model("measurements", m_db);
    model.addMeasurement("before", delayedImpulse(0));
    EXPECT_EQ(model.importMeasurementFromSpkFile(m_dir.filePath("missing.spk")), -1);
    EXPECT_EQ(names(model), QStringList {"before"});
}

TEST_F(MeasurementListTest, ADamagedBlobAnswersTheEmptyCurve)
{
    // Builds blobs by way of a real file. The writer stores bad values as they are, so the result
    // is well-formed spk data whose content is unusable.
    const auto spkBytes = [this](const char *name, const ComplexCurve &curve) {
        QFile file(writeSpk(name, {curve}));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // A project file holds what any program put there: the import's refusals do not reach its rows.
    const struct
    {
        const char *name;
        QByteArray blob;
    } cases[] = {
        {"cut", QByteArray::fromHex("0102")},
        {"one bin no number", spkBytes("nan.spk", withBadBin(delayedImpulse(2), cf(std::nanf(""), 0.0f)))},
        {"one bin infinite", spkBytes("inf.spk", withBadBin(delayedImpulse(2), cf(0.0f, -INFINITY)))},
        {"rate zero", spkBytes("zero.spk", {ComplexFloatVector(9, cf(1)), SamplingMetaData(0.0, 9)})},
    };
    for (const auto &c : cases) {
        QSqlQuery insert(m_db);
        // The row is inserted with plain SQL because the model would refuse such a spectrum. The
        // offset of 1.5 is set by hand to tell the stored column apart from anything derived from
        // the blob.
        insert.prepare("INSERT INTO measurements (id, name, spk, offset_ms) VALUES (4, 'broken', ?, 1.5)");
        insert.addBindValue(c.blob);
        ASSERT_TRUE(insert.exec()) << c.name;
        {
            DefaultFlatMeasurementListModel model("measurements", m_db);
            LogCapture log;
            const ComplexCurve curve = model.curveForId(4);
            EXPECT_TRUE(curve.first.isEmpty()) << c.name;
            // An unusable blob gives no values but still a usable rate of 48000, even where the
            // blob itself says 0, so callers can divide by the rate.
            EXPECT_EQ(curve.second.sampleRate, 48000.0) << c.name;
            EXPECT_EQ(curve.second.nSamples(), 0u) << c.name;
            EXPECT_FALSE(model.curveProblem(4).isEmpty()) << c.name;
            EXPECT_EQ(model.computedImpulseStartForId(4), 0.0) << c.name;
            EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed to read spk")) << c.name;
            // The delay comes from its own column and survives the damage, whereas the impulse
            // start above needs the spectrum and falls back to 0.
            EXPECT_DOUBLE_EQ(model.computedDelayForId(4), 1.5) << c.name;
        }
        // The next case inserts id 4 again, so the row has to go first.
        QSqlQuery(m_db).exec("DELETE FROM measurements WHERE id = 4");
    }
}

TEST_F(MeasurementListTest, MissingRowsAreLoggedAndAnswerEmptyValues)
{
    MeasurementListModel model("measurements", m_db);
    LogCapture log;
    const ComplexCurve curve = model.curveForId(77);
    EXPECT_TRUE(curve.first.isEmpty());
    EXPECT_EQ(curve.second.sampleRate, 48000.0);
    // Counted before the next lookup, since asking for the delay of the same missing row logs a
    // message of its own.
    EXPECT_EQ(log.count(QtCriticalMsg), 1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Couldn't retrieve spk from database."));
    EXPECT_EQ(model.computedDelayForId(77), 0.0);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Couldn't retrieve \"offset_ms\" from database."));
    EXPECT_EQ(model.rowById(77), -1);
    EXPECT_TRUE(model.nameById(77).isEmpty());
}

TEST_F(MeasurementListTest, CopiesFromOlderProjects)
{
    struct Case
    {
        const char *fixture;
        // Handed to the import to say how the source table is laid out. It also keeps the source
        // files and connection names of the two cases apart.
        int version;
        // The first table has four columns and the second a fifth for the voltage. %1 takes the
        // spectrum as hex digits, which SQLite turns back into bytes.
        const char *insert;
        // The voltage expected after the copy: 2.83 where the source has no column for it,
        // otherwise the source's own 8.0.
        double voltage;
    };
    const Case cases[] = {
        {"project-v1.sql", 2, "INSERT INTO measurements VALUES (3, 'old', X'%1', 0.75);", 2.83},
        {"project-v3.sql", 3, "INSERT INTO measurements VALUES (3, 'old', X'%1', 0.75, 8.0);", 8.0},
    };
    const QString spkPath = writeSpk("src.spk", {delayedImpulse(5)});
    QFile spkFile(spkPath);
    ASSERT_TRUE(spkFile.open(QIODevice::ReadOnly));
    const QByteArray spk = spkFile.readAll();
    MeasurementListModel model("measurements", m_db);
    for (const Case &c : cases) {
        const QString sourcePath = m_dir.filePath(QStringLiteral("source-%1.db").arg(c.version));
        QFile fixture(QStringLiteral(QUORLIN_TEST_DATA_DIR "/sql/") + c.fixture);
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        ASSERT_TRUE(makeSqliteFile(sourcePath,
                                   QString::fromUtf8(fixture.readAll())
                                       + QString::fromLatin1(c.insert).arg(QString(spk.toHex()))));
        const QString connection = QStringLiteral("source-%1").arg(c.version);
        {
            // The handle must be out of scope before removeDatabase is called below, as Qt warns
            // about a connection still in use and leaves queries on it unusable.
            QSqlDatabase source = QSqlDatabase::addDatabase("QSQLITE", connection);
            source.setDatabaseName(sourcePath);
            ASSERT_TRUE(source.open());
            const int row = model.importMeasurementFromDb(source, 3, c.version);
            ASSERT_GE(row, 0) << c.fixture;
            const int id = model.data(model.index(row, 0)).toInt();
            EXPECT_EQ(model.nameById(id), "old");
            EXPECT_DOUBLE_EQ(model.measurementVoltageForId(id), c.voltage) << c.fixture;
            EXPECT_DOUBLE_EQ(model.computedDelayForId(id), 0.75) << c.fixture;
            EXPECT_EQ(storedSpk(id), spk);
            LogCapture log;
            // No row 99 exists in the source. The copy answers -1 and adds nothing, which the
            // final count of 2, one row for each source, confirms.
            EXPECT_EQ(model.importMeasurementFromDb(source, 99, c.version), -1);
            EXPECT_TRUE(log.contains(QtWarningMsg, "Couldn't import spk from database."));
        }
        QSqlDatabase::removeDatabase(connection);
    }
    EXPECT_EQ(model.rowCount(), 2);
}

TEST_F(MeasurementListTest, ImpulseStartIsDecodedOncePerReload)
{
    MeasurementListModel model("measurements", m_db);
    model.addMeasurement("m", delayedImpulse(96));
    const int id = model.data(model.index(0, 0)).toInt();
    // Created after the row was added and its id read, so just the statements caused by the calls
    // below are counted.
    SqlStatementCounter counter(m_db);
    EXPECT_NEAR(model.computedImpulseStartForId(id), 2.0, 0.05);
    // The second call must be served from memory. Both calls answer 2 ms, which is 96 samples at
    // 48000 Hz, but a single SELECT is allowed.
    EXPECT_NEAR(model.computedImpulseStartForId(id), 2.0, 0.05);
    EXPECT_EQ(counter.count("SELECT spk"), 1);
    // A reload discards what was remembered, so the next question has to go to the database again,
    // once.
    model.reload();
    counter.clear();
    model.computedImpulseStartForId(id);
    EXPECT_EQ(counter.count("SELECT spk"), 1);
}

TEST_F(MeasurementListTest, FactsAreReadOncePerReloadAndFollowWrites)
{
    struct Case
    {
        const char *statement;
        const char *column; // written behind the model's back; none for the spectrum
        // A plain function pointer is enough because the lambdas capture nothing. It lets one loop
        // ask for delay, voltage and sampling alike.
        double (*read)(const MeasurementListModel &, int);
        double stored;
        double written;
    };
    const Case cases[] = {
        {"SELECT offset_ms", "offset_ms",
         [](const MeasurementListModel &m, int id) { return m.computedDelayForId(id); }, 5.0, 6.5},
        {"SELECT measurement_voltage", "measurement_voltage",
         [](const MeasurementListModel &m, int id) { return m.measurementVoltageForId(id); }, 2.83, 8.0},
        {"SELECT spk", nullptr,
         [](const MeasurementListModel &m, int id) { return m.samplingForId(id).sampleRate; }, 44100.0, 44100.0},
    };
    MeasurementListModel model("measurements", m_db);
    model.addMeasurement("m", delayedImpulse(240, 513, 44100.0));
    const int id = model.data(model.index(0, 0)).toInt();
    // 240 samples at 44100 Hz would give about 5.44 ms. Setting the column to 5 makes the expected
    // value exact, and the reload lets the model see it.
    ASSERT_TRUE(QSqlQuery(m_db).exec(QStringLiteral("UPDATE measurements SET offset_ms=5 WHERE id=%1").arg(id)));
    model.reload();
    for (const Case &c : cases) {
        SqlStatementCounter counter(m_db);
        EXPECT_DOUBLE_EQ(c.read(model, id), c.stored) << c.statement;
        EXPECT_DOUBLE_EQ(c.read(model, id), c.stored) << c.statement;
        EXPECT_EQ(counter.count(c.statement), 1) << c.statement;
        if (c.column) {
            // This write does not pass through the model, so the model learns of it through the
            // reload that follows.
            ASSERT_TRUE(QSqlQuery(m_db).exec(
                QStringLiteral("UPDATE measurements SET %1=%2 WHERE id=%3").arg(c.column).arg(c.written).arg(id)));
        }
        model.reload();
        counter.clear();
        EXPECT_DOUBLE_EQ(c.read(model, id), c.written) << c.statement;
        EXPECT_EQ(counter.count(c.statement), 1) << c.statement;
    }

    // The model's own voltage write is read back at once, without a reload.
    model.setMeasurementVoltageForId(id, 3.5);
    EXPECT_DOUBLE_EQ(model.measurementVoltageForId(id), 3.5);

    // A row removed and another added under the same id: nothing of the old one is answered.
    model.removeMeasurementById(id);
    // With the table empty, SQLite hands out the same id again, and the assertion below makes sure
    // of it. Anything remembered under that id would answer 44100 Hz and 3.5 V here instead of the
    // new row's values.
    ASSERT_EQ(model.addMeasurement("n", delayedImpulse(0, 513, 48000.0)), 0);
    ASSERT_EQ(model.data(model.index(0, 0)).toInt(), id);
    EXPECT_DOUBLE_EQ(model.samplingForId(id).sampleRate, 48000.0);
    EXPECT_DOUBLE_EQ(model.measurementVoltageForId(id), MeasurementListModel::DefaultMeasurementVoltage);
}

TEST_F(MeasurementListTest, VoltageChangesAreStoredAndSignalled)
{
    MeasurementListModel model("measurements", m_db);
    model.addMeasurement("m", delayedImpulse(0));
    const int id = model.data(model.index(0, 0)).toInt();
    QSignalSpy changed(&model, &MeasurementListModel::measurementVoltageChanged);
    model.setMeasurementVoltageForId(id, 4.0);
    EXPECT_DOUBLE_EQ(model.measurementVoltageForId(id), 4.0);
    // An update that matches no row is no error in SQL, so the signal is sent for id 999 as well
    // and the count below is 2.
    model.setMeasurementVoltageForId(999, 1.0);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0), (QVariantList {id, 4.0}));
    EXPECT_EQ(changed.at(1), (QVariantList {999, 1.0}));

    // The table of a version-1 project has no voltage column: the update fails and nothing is signalled.
    TearDown();
    openFixture("project-v1.sql");
    MeasurementListModel old("measurements", m_db);
    QSignalSpy oldChanged(&old, &MeasurementListModel::measurementVoltageChanged);
    LogCapture log;
    old.setMeasurementVoltageForId(1, 2.0);
    EXPECT_EQ(oldChanged.count(), 0);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed setting measurement voltage"));
}

TEST_F(MeasurementListTest, RemovingARowReloadsTheList)
{
    MeasurementListModel model("measurements", m_db);
    model.addMeasurement("a", delayedImpulse(0));
    model.addMeasurement("b", delayedImpulse(1));
    // Removes the first row, so "b" has to move up to row 0. A list that was not read again would
    // still show "a".
    model.removeMeasurementById(model.data(model.index(0, 0)).toInt());
    EXPECT_EQ(names(model), QStringList {"b"});
}

TEST_F(MeasurementListTest, FlatEntryLeadsTheStoredRows)
{
    DefaultFlatMeasurementListModel model("measurements", m_db);
    // The table is empty, yet there is one row: the flat entry has id 0, sits in row 0 and is not
    // stored.
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 0)).toInt(), 0);
    EXPECT_EQ(model.nameById(0), "Flat, 94 dB");
    EXPECT_EQ(model.rowById(0), 0);
    EXPECT_TRUE(model.data(model.index(0, 1), Qt::ForegroundRole).canConvert<QColor>());
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ToolTipRole).isValid());

    // Stored rows are shifted by one, so the first measurement added answers 1 here, where the
    // plain model answers 0.
    EXPECT_EQ(model.addMeasurement("first", delayedImpulse(0)), 1);
    EXPECT_EQ(names(model), (QStringList {"Flat, 94 dB", "first"}));
    const int id = model.data(model.index(1, 0)).toInt();
    EXPECT_EQ(model.rowById(id), 1);

    SqlStatementCounter counter(m_db);
    const ComplexCurve flat = model.curveForId(0);
    EXPECT_EQ(flat.first, ComplexFloatVector(8193, cf(1.0f, 0.0f)));
    EXPECT_EQ(flat.second.sampleRate, 48000.0);
    EXPECT_EQ(model.computedDelayForId(0), 0.0);
    EXPECT_EQ(model.measurementVoltageForId(0), 0.0);
    // All answers for id 0 are made up in memory: neither the curve, the delay nor the voltage may
    // cost a statement.
    EXPECT_EQ(counter.count(), 0);
    EXPECT_DOUBLE_EQ(model.measurementVoltageForId(id), 2.83);

    // The flat entry cannot be removed. The call is ignored and the stored row next to it stays as
    // well.
    model.removeMeasurementById(0);
    EXPECT_EQ(model.rowCount(), 2);
}

// The flat entry is dimmed on the list's base, which is the desktop's: dark on a dark desktop.
TEST_F(MeasurementListTest, FlatEntryReadsOnLightAndDarkDesktops)
{
    DefaultFlatMeasurementListModel model("measurements", m_db);
    const TestSupport::ApplicationPaletteGuard restore;
    const QPalette &desktop = restore.desktop();
    const struct
    {
        const char *desktop;
        QColor base;
        QColor text;
    } cases[] = {{"light", QColor(255, 255, 255), QColor(0, 0, 0)},
                 {"dark", QColor(0x1e, 0x1e, 0x1e), QColor(0xe0, 0xe0, 0xe0)}};
    for (const auto &c : cases) {
        // Each case starts from the desktop's own palette and replaces two colours, so nothing is
        // carried over from the case before.
        QPalette palette = desktop;
        palette.setColor(QPalette::Base, c.base);
        palette.setColor(QPalette::Text, c.text);
        QApplication::setPalette(palette);
        // The model was created before the palette changed, so the colour has to be worked out
        // when it is asked for. A colour fixed in the constructor would suit one of the two
        // desktops at best.
        const QColor weak = model.data(model.index(0, 1), Qt::ForegroundRole).value<QColor>();
        EXPECT_GE(TestSupport::contrastRatio(weak, c.base), 4.5) << c.desktop;
        // Dimmed: nearer to the base than the normal text.
        EXPECT_LT(TestSupport::contrastRatio(weak, c.base), TestSupport::contrastRatio(c.text, c.base)) << c.desktop;
    }
}

} // namespace
