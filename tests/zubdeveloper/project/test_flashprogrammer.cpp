/*
 * Drives FlashProgrammer from start() to its finished signal. The fixture collects the output
 * texts piece by piece, and run() turns the event loop until the end arrives and returns the
 * reported codes. Some tests use the tool folder as it comes and compare chip.bin with the image;
 * others install a short script as flashrom to fix its output, timing and exit code. Two tests
 * wait on a named pipe without running the event loop, so that the tool's output or end is already
 * pending when the programmer gets to see it. The last test parses layout text without starting a
 * program.
 */
#include "flashtoolfixture.h"

#include "presetlogic/applicationrepository.h"
#include "presetlogic/defaultpresets.h"

#include "preset/devicepreset.h"
#include "zubdeveloper/project/flashimagebuilder.h"
#include "zubdeveloper/project/flashlayout.h"
#include "zubdeveloper/project/flashprogrammer.h"

#include "support/eventloop.h"

#include <QSignalSpy>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class FlashProgrammerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tools.isReady());
        programmer.setToolLocator(tools.locator());
        connect();
    }

    // Connected once in SetUp, before a test can call start(), so that the first piece of output
    // is not missed.
    void connect()
    {
        QObject::connect(&programmer, &FlashProgrammer::outputAvailable, [this](const QString &text) {
            pieces << text;
            if (onOutput)
                onOutput(text);
        });
    }
    // The finished codes once the programmer has ended.
    QList<int> run(const QString &image, int timeout_ms = 60000)
    {
        // wait() counts just the signals that arrive after it is called. A run that fails at once
        // must therefore also report its end through the event loop; a signal sent from within
        // start() would make this time out.
        QSignalSpy finished(&programmer, &FlashProgrammer::finished);
        programmer.start(image);
        // The empty list differs from the one-element lists the tests expect, so a time-out fails
        // the comparison.
        if (!finished.wait(timeout_ms))
            return {};
        // A second end would come on the next turns.
        QCoreApplication::processEvents();
        // Returning all codes instead of the last one makes a double report visible as a list of
        // two.
        QList<int> codes;
        for (const QList<QVariant> &args : qAsConst(finished))
            codes << args.at(0).toInt();
        return codes;
    }
    QString output() const { return pieces.join(QString()); }

    FlashToolFolder tools;
    FlashProgrammer programmer;
    // Kept as separate pieces, since some tests check which text came in an earlier piece than
    // another.
    QStringList pieces;
    // Called after the text has been stored, while the signal is still being delivered. Tests use
    // it to act in the middle of a run.
    std::function<void(const QString &)> onOutput;
};

TEST_F(FlashProgrammerTest, TheChipHoldsTheImageByteForByte)
{
    auto preset = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
    FlashImageBuilder builder(&ApplicationRepository::repository());
    builder.setToolLocator(tools.locator());
    const QString image = tools.path(QStringLiteral("project.flash"));
    ASSERT_TRUE(builder.build({preset.get(), preset.get()}, 132, FlashToolFolder::ChipMbit, image))
        << builder.errorString().toStdString();
    const QByteArray expected = tools.read(QStringLiteral("project.flash"));
    // The image must have exactly the size of the chip, which is why it was built with ChipMbit.
    ASSERT_EQ(expected.size(), FlashToolFolder::ChipSize);
    // If the chip held the image beforehand, a programmer that writes nothing would pass the
    // comparison after the run.
    ASSERT_NE(tools.read(QStringLiteral("chip.bin")), expected);

    EXPECT_EQ(run(image), QList<int> {0}) << output().toStdString();
    EXPECT_EQ(tools.read(QStringLiteral("chip.bin")), expected);
    // value(0) gives an empty string when there was no output, so the check fails instead of
    // reading past the end of the list.
    EXPECT_TRUE(pieces.value(0).startsWith(QLatin1String("Starting to flash device..."))) << output().toStdString();
    EXPECT_FALSE(output().contains(QLatin1String("Failed")));
    EXPECT_TRUE(output().contains(QLatin1String("VERIFIED"))) << output().toStdString();
    EXPECT_FALSE(programmer.isRunning());
}

TEST_F(FlashProgrammerTest, EveryRegionOfTheLayoutIsNamed)
{
    // Mixes addresses with and without 0x and puts a blank line between them; both regions must
    // still be found.
    ASSERT_TRUE(tools.write(QStringLiteral("zub-layout.txt"),
                            "00000000:0000ffff loader\n\n0x10000:0x7ffff presets\n"));
    ASSERT_TRUE(tools.write(QStringLiteral("project.flash"), QByteArray(FlashToolFolder::ChipSize, '\x5a')));
    EXPECT_EQ(run(tools.path(QStringLiteral("project.flash"))), QList<int> {0}) << output().toStdString();
    // The arguments are recorded one per line, so the final newline leaves an empty last entry.
    // The regions appear in file order, each after its own -i, and the layout is passed by its
    // bare name, which the tool resolves against its working directory.
    EXPECT_EQ(QString::fromUtf8(tools.read(QStringLiteral("flashrom.args"))).split(QLatin1Char('\n')),
              (QStringList {"-p", "ft2232_spi:type=2232H,divisor=8", "-l", "zub-layout.txt", "-i", "loader", "-i",
                            "presets", "-f", "-w", tools.path(QStringLiteral("project.flash")), ""}));
    EXPECT_EQ(tools.read(QStringLiteral("chip.bin")), QByteArray(FlashToolFolder::ChipSize, '\x5a'));
}

TEST_F(FlashProgrammerTest, TheRealProgrammerWithoutHardwareEndsWithItsErrorCode)
{
    // The empty application folder keeps the flashrom of the tool folder from being found there,
    // while the data folder still supplies the layout. The search paths keep their defaults.
    QTemporaryDir empty;
    ToolLocator locator;
    locator.setApplicationFolder(empty.path());
    locator.setDataFolders({tools.folder()});
    programmer.setToolLocator(locator);
    ASSERT_TRUE(tools.write(QStringLiteral("project.flash"), QByteArray(FlashToolFolder::ChipSize, '\0')));
    // The code must be the tool's own exit code, not FlashProgrammer::Failed.
    EXPECT_EQ(run(tools.path(QStringLiteral("project.flash"))), QList<int> {1});
    EXPECT_TRUE(output().contains(QLatin1String("Starting to flash device..."))) << output().toStdString();
}

TEST_F(FlashProgrammerTest, WhatIsMissingEndsTheRunAsFailed)
{
    ToolLocator withoutTool = tools.locator();
    withoutTool.setApplicationFolder(tools.path(QStringLiteral("nothing-here")));
    withoutTool.setProgramSearchPaths({});
    // The program search paths stay in place here, so that the tool is found and the missing
    // layout is what ends the run.
    ToolLocator withoutLayout = tools.locator();
    withoutLayout.setApplicationFolder(QString());
    const struct
    {
        const char *what;
        ToolLocator locator;
        const char *message;
    } cases[] = {
        {"tool", withoutTool, "Failed to start flashrom."},
        {"layout", withoutLayout, "zub-layout.txt was not found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The output piles up over several runs; without clearing it, a message from the earlier
        // case could satisfy the check.
        pieces.clear();
        programmer.setToolLocator(c.locator);
        EXPECT_EQ(run(tools.path(QStringLiteral("project.flash"))), QList<int> {FlashProgrammer::Failed});
        EXPECT_TRUE(output().contains(QLatin1String(c.message))) << output().toStdString();
        EXPECT_FALSE(programmer.isRunning());
    }
    pieces.clear();
    // Here the layout exists but holds just a line break. That must fail like a missing one,
    // because there would be no region to name to the tool.
    ASSERT_TRUE(tools.write(QStringLiteral("zub-layout.txt"), "\n"));
    programmer.setToolLocator(tools.locator());
    EXPECT_EQ(run(tools.path(QStringLiteral("project.flash"))), QList<int> {FlashProgrammer::Failed});
    EXPECT_TRUE(output().contains(QLatin1String("names no region"))) << output().toStdString();
}

TEST_F(FlashProgrammerTest, OutputArrivesWhileTheToolRunsWithErrorsMerged)
{
    // The tool says one line, then waits until the test has seen it before it says the next on its error channel.
    const QString seen = tools.path(QStringLiteral("seen"));
    ASSERT_TRUE(tools.installProgram(QStringLiteral("flashrom"),
                                     "#!/bin/bash\necho first\nwhile [ ! -e '" + QFile::encodeName(seen)
                                         + "' ]; do sleep 0.01; done\necho second >&2\nexit 4\n"));
    // If output were held back until the tool ends, the file would not appear, the script would
    // wait on, and run() would return an empty list after its time limit.
    onOutput = [&](const QString &text) {
        if (text.contains(QLatin1String("first")))
            tools.write(QStringLiteral("seen"), "yes");
    };
    EXPECT_EQ(run(tools.path(QStringLiteral("project.flash"))), QList<int> {4});
    // Returns the index of the first piece that holds the word, or -1 if there is none.
    const auto pieceWith = [this](const char *word) {
        for (int i = 0; i < pieces.size(); ++i) {
            if (pieces.at(i).contains(QLatin1String(word)))
                return i;
        }
        return -1;
    };
    const int first = pieceWith("first");
    const int second = pieceWith("second");
    ASSERT_GE(first, 0) << output().toStdString();
    // Strictly greater: the second word must come in a later piece than the first.
    EXPECT_GT(second, first) << output().toStdString();
}

TEST_F(FlashProgrammerTest, OurStartLineComesBeforeTheToolsFirstOutput)
{
    // The tool says its first line and then tells the test so through a named pipe, which the test waits on without
    // running the event loop: when the loop runs again, the tool's output and its start are both waiting.
    const QString said = tools.path(QStringLiteral("said"));
    // The pipe has to exist before the script redirects into it, or the shell would create a
    // regular file of that name.
    ASSERT_EQ(mkfifo(QFile::encodeName(said).constData(), 0600), 0);
    ASSERT_TRUE(tools.installProgram(QStringLiteral("flashrom"), "#!/bin/bash\necho 'flashrom v1.3.0'\necho said > '"
                                                                     + QFile::encodeName(said) + "'\n"));
    // With O_NONBLOCK the read end opens at once although nobody writes yet. With a reader
    // present, the script's own open does not block either.
    const int fifo = open(QFile::encodeName(said).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    QSignalSpy finished(&programmer, &FlashProgrammer::finished);
    programmer.start(tools.path(QStringLiteral("project.flash")));
    pollfd event {fifo, POLLIN, 0};
    const int ready = poll(&event, 1, TestSupport::WillHappenMs);
    close(fifo);
    // Checked after close(), because a failed ASSERT leaves the test at once and would leave the
    // pipe open.
    ASSERT_EQ(ready, 1);
    ASSERT_TRUE(TestSupport::waitForSignals(finished));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    ASSERT_GE(pieces.size(), 2) << output().toStdString();
    // Compared for equality: the start line must be a piece of its own, not joined with the tool's
    // first output.
    EXPECT_EQ(pieces.at(0), QStringLiteral("Starting to flash device...")) << output().toStdString();
    EXPECT_TRUE(pieces.at(1).startsWith(QLatin1String("flashrom v1.3.0"))) << output().toStdString();
    EXPECT_EQ(output().count(QLatin1String("Starting to flash device...")), 1) << output().toStdString();
}

// A programmer that floods its output must not take the log, and with it the application's memory: what it says
// after a bound is read and dropped with one note, and its end is still reported.
TEST_F(FlashProgrammerTest, AFloodOfOutputIsShownUpToItsBound)
{
    // The five million characters come without a line break, so the bound must hold within a
    // single endless line too. The exit code 5 comes after the flood and shows that the tool was
    // read to its end.
    ASSERT_TRUE(tools.installProgram(QStringLiteral("flashrom"),
                                     "#!/bin/bash\necho 'flashrom v1.3.0'\n"
                                     "head -c 5000000 /dev/zero | tr '\\0' y\nexit 5\n"));
    EXPECT_EQ(run(tools.path(QStringLiteral("project.flash"))), QList<int> {5});
    const QString text = output();
    EXPECT_TRUE(text.contains(QLatin1String("flashrom v1.3.0"))) << text.left(200).toStdString();
    // The extra 1000 characters leave room for the programmer's own lines, such as the start line
    // and the note.
    EXPECT_LE(text.size(), FlashProgrammer::MaxOutput + 1000);
    EXPECT_EQ(text.count(QLatin1String("further output is not shown")), 1) << text.right(200).toStdString();
}

TEST_F(FlashProgrammerTest, AbortIsReportedAsAbortedOnce)
{
    // exec replaces the shell with sleep, so that abort reaches the waiting process itself and not
    // just a parent shell.
    ASSERT_TRUE(tools.installProgram(QStringLiteral("flashrom"), "#!/bin/bash\necho ready\nexec sleep 60\n"));
    // abort() is called while the programmer is still emitting its output signal, so it must cope
    // with being entered from there.
    onOutput = [&](const QString &text) {
        if (text.contains(QLatin1String("ready")))
            programmer.abort();
    };
    EXPECT_EQ(run(tools.path(QStringLiteral("project.flash"))), QList<int> {FlashProgrammer::Aborted});
    EXPECT_TRUE(output().contains(QLatin1String("aborted"))) << output().toStdString();

    // Outside a run, abort does nothing.
    QSignalSpy finished(&programmer, &FlashProgrammer::finished);
    // The new spy starts at zero, so the end of the finished run above is not counted.
    programmer.abort();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
}

// A cancel that comes when the tool has already written the chip and ended, before its end has been read, stops
// nothing: the run is reported with the tool's own result, not as aborted.
TEST_F(FlashProgrammerTest, ACancelAfterTheToolHasEndedReportsItsResult)
{
    const QString said = tools.path(QStringLiteral("said"));
    ASSERT_EQ(mkfifo(QFile::encodeName(said).constData(), 0600), 0);
    // The pipe stays open until the tool ends: the test sees it close once the tool is gone.
    ASSERT_TRUE(tools.installProgram(QStringLiteral("flashrom"),
                                     "#!/bin/bash\nexec 3> '" + QFile::encodeName(said)
                                         + "'\necho 'Verifying flash... VERIFIED.'\necho done >&3\nexit 0\n"));
    // Opened before the start, since the script's exec 3> would otherwise block until a reader
    // appears.
    const int fifo = open(QFile::encodeName(said).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    QSignalSpy finished(&programmer, &FlashProgrammer::finished);
    programmer.start(tools.path(QStringLiteral("project.flash")));
    // Without the event loop: the tool's end waits unread.
    bool closed = false;
    // The pipe counts as closed when the writer has hung up and nothing is left to read. If "done"
    // is still buffered at the hang-up, the read takes it, closed stays false and another round
    // finds the end.
    while (!closed) {
        pollfd event {fifo, POLLIN, 0};
        // On a time-out the loop ends with closed still false, so the descriptor is released
        // before the ASSERT below fails.
        if (poll(&event, 1, TestSupport::WillHappenMs) != 1)
            break;
        char buffer[16];
        closed = (event.revents & POLLHUP) && read(fifo, buffer, sizeof buffer) <= 0;
        if (!closed && (event.revents & POLLIN))
            (void)!read(fifo, buffer, sizeof buffer);
    }
    close(fifo);
    ASSERT_TRUE(closed);
    // The tool is gone, but no event loop has run since start(), so the programmer has not yet
    // processed its end.
    programmer.abort();
    ASSERT_TRUE(TestSupport::waitForSignals(finished));
    // Another turn of the loop gives a second finished signal the chance to show up in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(output().contains(QLatin1String("aborted"))) << output().toStdString();
}

TEST(FlashLayout, RegionsAndRefusals)
{
    QStringList names;
    QString error;
    // Accepted are bare and prefixed hex numbers, also with 0X, spaces around the line and the
    // name, and blank lines with a carriage return.
    ASSERT_TRUE(FlashLayout::parse("00000000:0000ffff loader\n  0x10000:0X1FFFFF  presets  \n\r\n", &names,
                                   &error))
        << error.toStdString();
    EXPECT_EQ(names, (QStringList {"loader", "presets"}));

    // Lines are counted from 1. In "100:ff" the start 256 lies above the end 255; the ranges 0 to
    // ff and 100 to 1ff do not overlap, so the repeated name is the sole reason there. The address
    // with 17 hex digits exceeds 64 bits. The entry with a zero byte needs its explicit length of
    // 12, as a C string would end at that byte.
    const struct
    {
        QByteArray content;
        const char *message;
    } refused[] = {
        {"", "names no region"},
        {"\n\n", "names no region"},
        {"# a comment\n0:ff a\n", "Line 1"},
        {"00000000-0000ffff loader\n", "Line 1"},
        {"0:ff a\nzz:ff b\n", "Line 2"},
        {"0:ff\n", "Line 1"},
        {"0:ff a b\n", "Line 1"},
        {"100:ff a\n", "ends before it starts"},
        {"0:ff a\n100:1ff a\n", "named twice"},
        {"0:11112222333344445 a\n", "Line 1"},
        {QByteArray("01:0f \0\3pres", 12), "printable ASCII"},
        {"0:ff r\xc3\xa9gion\n", "printable ASCII"},
        // The programmer reads "-i name:file" as the region's data from that file instead of from the image.
        {"0:ffff loader\n10000:1fffff loader:/tmp/other.bin\n", "Line 2"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.content.toStdString());
        // A refused text must leave the list untouched, even when its first line was valid and the
        // error comes in the second.
        names = QStringList {"kept"};
        EXPECT_FALSE(FlashLayout::parse(c.content, &names, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
        EXPECT_EQ(names, QStringList {"kept"});
    }
}

} // namespace
