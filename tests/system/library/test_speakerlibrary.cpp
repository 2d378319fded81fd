/*
 * Tests of the speaker library run against archives that each test writes for itself. They add
 * measurements, frames and curves straight from JSON sections or archive entries, then ask the
 * library for them again and compare results, error texts and captured log messages. Curves take
 * the longest path: a file and channel reference leads to an archive entry, whose bytes are
 * checked against size limits and their own header before a shared curve comes out. Reading of
 * single archive entries is also tested without a library around it.
 */
#include "speakerlibraryfixture.h"

#include "algo/measuredfilter.h"
#include "algo/spkreader.h"
#include "support/logcapture.h"
#include "system/library/archiveentry.h"
#include "system/library/speakerlibrarymodel.h"

#include <QFileInfo>
#include <QtEndian>

#include <quazip.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using QelAlgo::ComplexFloatVector;
using QelAlgo::SamplingMetaData;

using SpeakerLibraryTest = SpeakerLibraryFixture;

TEST(SpeakerLibraryFolder, CreatedWithMissingParentsOrEnteredWhenThere)
{
    QTemporaryDir dir;
    // Neither "data" nor "data/local" exists yet, so the constructor has to make the whole chain
    // of parents.
    const QDir root(QDir(dir.path()).filePath(QStringLiteral("data/local")));
    {
        LogCapture log;
        const SpeakerLibrary library(root);
        EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Creating speaker_lib dir...")));
        EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("speaker_library"))).isDir());
        EXPECT_EQ(library.libraryFolder().absolutePath(), root.absoluteFilePath(QStringLiteral("speaker_library")));
    }
    // The first capture has ended with its block, so this one holds just the messages of the
    // second constructor.
    LogCapture log;
    const SpeakerLibrary again(root);
    EXPECT_FALSE(log.contains(QStringLiteral("Creating speaker_lib dir...")));
    EXPECT_EQ(again.libraryFolder().absolutePath(), root.absoluteFilePath(QStringLiteral("speaker_library")));
}

// Below a regular file nothing can be created; a file in the folder's place cannot be entered. Either leaves an empty
// library that takes no definitions, neither into the folder above; the file stays.
TEST(SpeakerLibraryFolder, FolderThatCannotBeMadeLeavesAnEmptyLibraryThatTakesNothing)
{
    // The two files block the folder in different ways. With "plain" as root the folder would lie
    // below a regular file; with the temporary directory as root the file "clash" already has the
    // folder's name.
    QTemporaryDir dir;
    const QString plain = QDir(dir.path()).filePath(QStringLiteral("plain"));
    const QString clash = QDir(dir.path()).filePath(QStringLiteral("speaker_library"));
    for (const QString &file : {plain, clash}) {
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        ASSERT_EQ(made.write("kept"), 4);
    }
    for (const QString &root : {plain, dir.path()}) {
        const QString folder = QDir(root).filePath(QStringLiteral("speaker_library"));
        LogCapture log;
        SpeakerLibraryModel model {QDir(root)};
        EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Failed to create speaker_lib directory.")))
            << root.toStdString();
        EXPECT_FALSE(model.speakerLibrary()->hasFolder()) << root.toStdString();
        // The path is still reported although the folder is unusable, so callers have to ask
        // hasFolder() and cannot judge by an empty path.
        EXPECT_EQ(model.speakerLibrary()->libraryFolder().path(), folder) << root.toStdString();
        EXPECT_EQ(model.rowCount(), 0) << root.toStdString();
        // The source exists and the id is a plain name, so neither a missing file nor a bad id can
        // explain the refusal.
        EXPECT_FALSE(model.importWox(plain, QStringLiteral("line"))) << root.toStdString();
        // With the temporary directory as root this would catch a copy that landed beside the
        // blocked folder instead of in it.
        EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("line")))) << root.toStdString();
    }
    for (const QString &file : {plain, clash}) {
        QFile kept(file);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "kept");
    }
}

TEST_F(SpeakerLibraryTest, RepeatedMeasurementIdKeepsTheFirstFileAndWarnsWithBoth)
{
    WoxArchiveWriter first;
    first.addQuarterBalloon45(QStringLiteral("bal"));
    const QString firstPath = write(first, QStringLiteral("first.wox"));
    // No archive is written here. The path serves to tell the second origin from the first in the
    // warning.
    const QString secondPath = pathOf(QStringLiteral("second.wox"));
    // Both documents describe measurement "m" on the same balloon and differ in the symmetry
    // alone, so the later build shows which one was kept.
    const auto document = [](const QString &symmetry) {
        return QJsonObject {{"measurements", QJsonArray {WoxArchiveWriter::perAngleMeasurement("m", "bal", symmetry)}}};
    };
    library->addMeasurementsFromJson(document(QStringLiteral("quarter")), firstPath);
    LogCapture log;
    // The second file's entry would be refused when built; it must not be the one kept.
    library->addMeasurementsFromJson(document(QStringLiteral("none")), secondPath);
    ASSERT_EQ(log.count(QtWarningMsg), 1);
    const QString warning = log.entries().first().text;
    EXPECT_TRUE(warning.contains(QStringLiteral("igonring duplicated in"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(firstPath) && warning.contains(secondPath)) << warning.toStdString();
    // The build needs the archive at firstPath and the "quarter" symmetry, so a result that is not
    // null proves that the first entry survived with its own path.
    const auto built = library->measurement(QStringLiteral("m"), false);
    ASSERT_TRUE(waitFor(built));
    EXPECT_FALSE(built.isCanceled());
    EXPECT_NE(built.result(), nullptr);
}

TEST_F(SpeakerLibraryTest, SectionStepsRefuseElementsThatAreNoObjects)
{
    // One array with a string in it serves for each section, since the element type is checked
    // before any field is looked at.
    const QJsonArray bad {QStringLiteral("x")};
    const QString path = pathOf(QStringLiteral("a.wox"));
    // Measurements are handed over as the whole document, while the other steps take the array of
    // their section. That is why this step can also fail on a missing "measurements" key, as the
    // next check shows.
    EXPECT_EQ(configurationError([&] {
                  library->addMeasurementsFromJson(QJsonObject {{"measurements", bad}}, path);
              }),
              message("measurement", "is not a JSON object"));
    EXPECT_EQ(configurationError([&] { library->addMeasurementsFromJson(QJsonObject(), path); }),
              message("measurements", "Expected an array (1)."));
    EXPECT_EQ(configurationError([&] { library->addFramesFromJson(bad, path); }),
              message("frames", "is not a JSON object"));
    EXPECT_EQ(configurationError([&] { library->addFiltersFromJson(bad, path); }),
              message("filter", "is not a JSON object"));
    EXPECT_EQ(configurationError([&] { library->addComponentsFromJson(bad, path); }),
              message("speaker_components", "is not a JSON object"));
    // The element is an object this time, so the check moves on to its fields and stops at the
    // absent component_id.
    EXPECT_EQ(configurationError([&] {
                  library->addFramesFromJson(QJsonArray {QJsonObject {{"name", "F"}}}, path);
              }),
              message("component_id", "Expected a string."));
}

// Frames follow the opposite rule to measurements: a repeated id replaces the earlier entry, and
// does so without a warning.
TEST_F(SpeakerLibraryTest, LaterFrameWinsAndUnknownFrameIsDefault)
{
    WoxArchiveWriter writer;
    writer.addCabinet();
    const QString a = write(writer, QStringLiteral("a.wox"));
    const QString b = write(writer, QStringLiteral("b.wox"));
    LogCapture log;
    // "F" arrives with category 0 from the first file and with category 1 from the second, so
    // reading back 1 shows that the later one won. "G" must survive the second call, which does
    // not mention it.
    library->addFramesFromJson(QJsonArray {WoxArchiveWriter::frame("F", 0), WoxArchiveWriter::frame("G", 0)}, a);
    library->addFramesFromJson(QJsonArray {WoxArchiveWriter::frame("F", 1)}, b);
    EXPECT_EQ(log.count(QtWarningMsg), 0);
    EXPECT_EQ(library->frameIds(), QStringList({"F", "G"}));
    EXPECT_EQ(library->frameDescription(QStringLiteral("F")).frameCategory, 1);
    // The lower-case "f" differs from "F" in case alone. It gets an empty description and no
    // error, so callers must check for an empty component id.
    const FrameDescription unknown = library->frameDescription(QStringLiteral("f"));
    EXPECT_TRUE(unknown.geometry.componentId.isEmpty());
    EXPECT_TRUE(unknown.pinPoints.isEmpty());
}

// One row of the channel test: how many channels the entry holds, which one is asked for, and the
// error to expect.
struct ChannelCase
{
    // Becomes part of the test's name, so it must be unique within the table and made of letters
    // and digits.
    const char *name;
    int nChannels;
    // Counted from zero; valid values run from 0 to nChannels - 1.
    int channel;
    // "%1" stands for the archive's path, which is known only once the test has written the file.
    const char *error; // empty when the channel is read
};

class SpkChannelTest : public SpeakerLibraryFixture, public ::testing::WithParamInterface<ChannelCase>
{
};

TEST_P(SpkChannelTest, ReadsTheChannelOrNamesTheEntry)
{
    const ChannelCase c = GetParam();
    QVector<ComplexFloatVector> channels;
    // Each channel gets its own constant: channel 0 is (1, 0), channel 1 is (2, -1), channel 2 is
    // (3, -2). Reading a neighbour by mistake therefore shows up in the comparison.
    for (int i = 0; i < c.nChannels; ++i)
        channels.append(WoxArchiveWriter::constantChannel({float(i + 1), -float(i)}));
    WoxArchiveWriter writer;
    writer.addSpk(QStringLiteral("resp.spk"), channels);
    const QString path = write(writer);
    // An empty string literal starts with its terminating zero, so this is true just for the rows
    // with an error text.
    if (*c.error) {
        EXPECT_EQ(configurationError([&] { library->spkChannel(path, QStringLiteral("resp.spk"), c.channel); }),
                  message("channel", QString::fromLatin1(c.error).arg(path)));
        return;
    }
    const auto curve = library->spkChannel(path, QStringLiteral("resp.spk"), c.channel);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->curve.first, channels.at(c.channel));
    EXPECT_EQ(curve->samplingMetaData().nSamples(), WoxArchiveWriter::smallGrid().nSamples());
    EXPECT_EQ(curve->samplingMetaData().sampleRate, 48000.0);
}

// With two channels the indexes 0 and 1 exist, so 2 is the first one beyond the end. The negative
// row makes sure that the lower bound is checked as well.
const ChannelCase channelCases[] = {
    {"OnlyChannelOfOne", 1, 0, ""},
    {"SecondOfThree", 3, 1, ""},
    {"ChannelEqualToCount", 2, 2, "Channel 2 not available in spk \"%1::resp.spk\""},
    {"NegativeChannel", 1, -1, "Channel -1 not available in spk \"%1::resp.spk\""},
};

INSTANTIATE_TEST_SUITE_P(Channels, SpkChannelTest, ::testing::ValuesIn(channelCases),
                         [](const ::testing::TestParamInfo<ChannelCase> &info) { return info.param.name; });

// An SPK header (bins, rate, one channel) followed by the channel's bytes.
QByteArray spkWithGrid(quint32 bins, double rate)
{
    // The header takes 256 bytes and each bin 8, a real and an imaginary float. 17 bins give 256 +
    // 136 = 392 bytes. The cap of 64 bins keeps the buffer small even for a header that claims a
    // huge count.
    QByteArray bytes(256 + 8 * int(std::min<quint32>(bins, 64)), '\0');
    // The bin count fills bytes 0 to 3 and the rate, a double, bytes 4 to 11. Byte 14 holds the
    // number of channels.
    qToLittleEndian(bins, bytes.data());
    qToLittleEndian(rate, bytes.data() + 4);
    bytes[14] = 1;
    return bytes;
}

TEST_F(SpeakerLibraryTest, UnreadableSpkEntriesAreRefusedAsSpkErrors)
{
    WoxArchiveWriter writer;
    writer.addSpk(QStringLiteral("good.spk"), {WoxArchiveWriter::constantChannel(1.0f)});
    // 300 bytes keep the header whole and leave 44 bytes of data, which is five bins and half of a
    // sixth.
    writer.addEntry(QStringLiteral("short.spk"),
                    WoxArchiveWriter::spkBytes({WoxArchiveWriter::constantChannel(1.0f)}).left(300));
    // From here to "onebin.spk" the data is as long as the header says, so the rate or the bin
    // count itself has to be the reason for the refusal.
    writer.addEntry(QStringLiteral("nanrate.spk"), spkWithGrid(17, std::numeric_limits<double>::quiet_NaN()));
    writer.addEntry(QStringLiteral("zerorate.spk"), spkWithGrid(17, 0.0));
    writer.addEntry(QStringLiteral("negativerate.spk"), spkWithGrid(17, -48000.0));
    writer.addEntry(QStringLiteral("onebin.spk"), spkWithGrid(1, 48000.0));
    // A value that is not a number would make every level summed from the curve not a number.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    writer.addSpk(QStringLiteral("nanvalue.spk"), {WoxArchiveWriter::constantChannel({nan, 0.0f})});
    writer.addSpk(QStringLiteral("infvalue.spk"), {WoxArchiveWriter::constantChannel({1.0f, -inf})});
    // Headers that lie: the entry declares far more than any entry may hold, or less than it inflates to.
    const QByteArray good = WoxArchiveWriter::spkBytes({WoxArchiveWriter::constantChannel(1.0f)});
    // One entry declares a byte more than the cap, the other 8 bytes, one bin, less than its
    // content. The content itself is good in both cases, so the declared size alone decides.
    writer.addEntryDeclaringSize(QStringLiteral("declareshuge.spk"), good, quint32(ArchiveEntry::MaxSize + 1));
    writer.addEntryDeclaringSize(QStringLiteral("declaressmall.spk"), good, quint32(good.size() - 8));
    const QString path = write(writer);
    // Proves that the archive can be read, so the failures below belong to the entries and not to
    // the file.
    EXPECT_NE(library->spkChannel(path, QStringLiteral("good.spk"), 0), nullptr);
    for (const char *entry : {"missing.spk", "GOOD.spk", "short.spk", "nanrate.spk", "zerorate.spk", "negativerate.spk",
                              "onebin.spk", "nanvalue.spk", "infvalue.spk", "declareshuge.spk", "declaressmall.spk"})
        EXPECT_THROW(library->spkChannel(path, QString::fromLatin1(entry), 0), SpkReadError) << entry;
    // A missing archive ends in the same exception type as a bad entry, so callers need one
    // handler for both.
    EXPECT_THROW(library->spkChannel(pathOf(QStringLiteral("none.wox")), QStringLiteral("good.spk"), 0), SpkReadError);
}

TEST_F(SpeakerLibraryTest, EntryInflatingBeyondTheCapIsNotRead)
{
    // Two channels of nine million bins: a valid SPK stream of 144 MB that deflates to a few hundred kilobytes.
    const quint32 bins = 9000000;
    // 256 + 2 * 8 * 9000000 = 144000256 bytes, which still fits an int.
    QByteArray spk(256 + 2 * 8 * int(bins), '\0');
    qToLittleEndian(bins, spk.data());
    qToLittleEndian(48000.0, spk.data() + 4);
    spk[14] = 2;
    // Checks the premise: if the cap were raised above this size, the test would no longer show
    // anything.
    ASSERT_GT(spk.size(), ArchiveEntry::MaxSize);
    WoxArchiveWriter writer;
    writer.addEntry(QStringLiteral("bomb.spk"), spk);
    spk.clear();
    const QString path = write(writer);
    // The archive stays below 4 MiB, so its size on disk gives no hint of what the entry inflates
    // to.
    ASSERT_LT(QFileInfo(path).size(), 4 * 1024 * 1024);
    LogCapture log;
    EXPECT_THROW(library->spkChannel(path, QStringLiteral("bomb.spk"), 0), SpkReadError);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("bomb.spk")));
}

TEST(ArchiveEntryRead, HoldsEveryEntryToTheCapAndItsHeaders)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("a.zip"));
    const QByteArray content(1000, 'x');
    WoxArchiveWriter writer;
    writer.addEntry(QStringLiteral("plain"), content);
    writer.addEntry(QStringLiteral("dir/inner"), content.left(10));
    // The content is 1000 bytes long in both entries; one header says 500 and the other 2000. A
    // mismatch in either direction must give no bytes at all, not a shortened result.
    writer.addEntryDeclaringSize(QStringLiteral("declaresless"), content, 500);
    writer.addEntryDeclaringSize(QStringLiteral("declaresmore"), content, 2000);
    ASSERT_TRUE(writer.write(path));
    EXPECT_EQ(ArchiveEntry::read(path, QStringLiteral("plain")), std::optional<QByteArray>(content));
    EXPECT_EQ(ArchiveEntry::read(path, QStringLiteral("dir/inner")), std::optional<QByteArray>(content.left(10)));
    // The limit is inclusive: 1000 bytes pass with a limit of 1000 and are refused with 999.
    EXPECT_EQ(ArchiveEntry::read(path, QStringLiteral("plain"), 1000), std::optional<QByteArray>(content));
    EXPECT_FALSE(ArchiveEntry::read(path, QStringLiteral("plain"), 999));
    EXPECT_FALSE(ArchiveEntry::read(path, QStringLiteral("PLAIN")));
    EXPECT_FALSE(ArchiveEntry::read(path, QStringLiteral("declaresless")));
    EXPECT_FALSE(ArchiveEntry::read(path, QStringLiteral("declaresmore")));
    EXPECT_FALSE(ArchiveEntry::read(QDir(dir.path()).filePath(QStringLiteral("none.zip")), QStringLiteral("plain")));
    // Reading from an open archive leaves it usable for the next entry.
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    // The failed lookup comes first on purpose of order: the two reads after it show that a miss
    // does not spoil the open archive either.
    EXPECT_FALSE(ArchiveEntry::read(zip, QStringLiteral("missing")));
    EXPECT_TRUE(ArchiveEntry::read(zip, QStringLiteral("plain")));
    EXPECT_TRUE(ArchiveEntry::read(zip, QStringLiteral("dir/inner")));
}

TEST_F(SpeakerLibraryTest, HeldCurveIsSharedAndReleasedCurveIsReadAgain)
{
    WoxArchiveWriter writer;
    writer.addSpk(QStringLiteral("resp.spk"), {WoxArchiveWriter::constantChannel(1.0f)});
    const QString path = write(writer);
    // The test's own pointers are the owners to watch: as long as one of them lives, a request for
    // the same path, entry and channel must return this object.
    auto held = library->spkChannel(path, QStringLiteral("resp.spk"), 0);
    // The file changes under the held curve: requests go on getting the curve in hand.
    writer.addSpk(QStringLiteral("resp.spk"), {WoxArchiveWriter::constantChannel(2.0f)});
    write(writer);
    auto again = library->spkChannel(path, QStringLiteral("resp.spk"), 0);
    // A JSON reference has to end at the same shared curve as a direct request.
    auto viaReference = library->parseCurve(QJsonObject {{"file", "resp.spk"}, {"channel", 0}}, path);
    EXPECT_EQ(again.get(), held.get());
    EXPECT_EQ(viaReference.get(), held.get());
    EXPECT_EQ(again->curve.first.first(), std::complex<float>(1.0f));
    // A weak pointer does not keep the curve alive, so it can tell when the last owner has let go.
    const std::weak_ptr<const QelAlgo::MeasuredFilter> old = held;
    // The three handles share one object, so each must be released; a single one left would keep
    // the old values in use.
    held.reset();
    again.reset();
    viaReference.reset();
    // Holds only if the library keeps no owning pointer of its own; otherwise the changed file
    // would not be read again.
    ASSERT_TRUE(old.expired());
    // The value 2 comes from the rewritten archive, where the curve in hand had 1.
    const auto fresh = library->spkChannel(path, QStringLiteral("resp.spk"), 0);
    EXPECT_EQ(fresh->curve.first.first(), std::complex<float>(2.0f));
}

TEST_F(SpeakerLibraryTest, CurveReferenceMustBeAnObjectWithFileAndChannel)
{
    WoxArchiveWriter writer;
    writer.addSpk(QStringLiteral("resp.spk"), {WoxArchiveWriter::constantChannel(1.0f)});
    const QString path = write(writer);
    // Pairs a reference with the error text it must produce; an empty text means that it is
    // accepted.
    const struct
    {
        QJsonValue value;
        std::string error;
    } cases[] = {
        {QJsonValue(QStringLiteral("resp.spk")), message("spk", "Must be an object (file+channel)")},
        {QJsonValue(), message("spk", "Must be an object (file+channel)")},
        {QJsonObject {{"channel", 0}}, message("file", "Expected a string.")},
        {QJsonObject {{"file", "resp.spk"}, {"channel", "0"}}, message("channel", "Expected an integer.")},
        // jsonInt reads 0.5 as 0.
        {QJsonObject {{"file", "resp.spk"}, {"channel", 0.5}}, std::string()},
    };
    // The archive holds "resp.spk" with channel 0, so the last case, read as channel 0, finds a
    // curve and raises no error.
    for (const auto &c : cases)
        EXPECT_EQ(configurationError([&] { library->parseCurve(c.value, path); }), c.error);
}

} // namespace
