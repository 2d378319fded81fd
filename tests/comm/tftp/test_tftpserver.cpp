/*
 * Drives a TFTP server over loopback UDP, mostly with a client that a test steps packet by packet,
 * and checks the blocks sent, the signals raised and the log lines written. A typical test writes
 * a file into the fixture's temporary directory, starts a server on a port the system picks, sends
 * a read request to the listening port and then acknowledges each block at the port it came from.
 * Two tests leave out the listening server and drive the protocol object of a single transfer
 * directly. Server and client mostly share the test's thread, so nothing is answered until a wait
 * runs the event loop, and spies and log captures have to exist before that wait.
 */
#include "comm/base/ipdataexchanger.h" // the meta type of QHostAddress
#include "comm/testfiles.h"
#include "comm/tftp/tftpserver.h"
#include "comm/tftp/tftpserverprotocol.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>

#include <memory>

namespace {
const QHostAddress Loopback(QHostAddress::LocalHost);
// The upper bound of a wait. A wait ends as soon as its condition holds, so the full time is spent
// only when something fails.
constexpr int WaitMs = TestSupport::WillHappenMs;

// The term i / 256 shifts each run of 256 bytes by one, as 7 * 256 alone would come back to the
// same value: byte 0 is 0, byte 256 is 1 and byte 512 is 2. Neighbouring blocks therefore differ,
// and a repeated or swapped block shows up when the contents are compared. The pattern starts over
// after 65536 bytes, or 128 full blocks.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// Lays out opcode 1, the name, a zero byte, the mode and the closing zero: "abc" with "octet"
// makes 2 + 3 + 1 + 5 + 1 = 12 bytes. The opcode comes from hex because a string literal starting
// with a zero byte would be taken as empty.
QByteArray readRequest(const QByteArray &name, const QByteArray &mode, bool trailingZero = true)
{
    QByteArray packet = QByteArray::fromHex("0001") + name + '\0' + mode;
    if (trailingZero)
        packet += '\0';
    return packet;
}

// Opcode 4 and the block number, both in network byte order: block 2 gives 00 04 00 02.
QByteArray ack(quint16 block)
{
    QByteArray packet(4, '\0');
    qToBigEndian<quint16>(4, packet.data());
    qToBigEndian<quint16>(block, packet.data() + 2);
    return packet;
}

// A TFTP client made of one UDP socket, stepping through a transfer as a test says.
class StepClient
{
public:
    // Binding at once gives the socket its port before anything is sent, which the tests that hand
    // this port to a protocol object rely on. EXPECT is used because the ASSERT macros return from
    // the function and cannot stand in a constructor.
    StepClient() { EXPECT_TRUE(socket.bind(Loopback, 0)); }

    // The port is given per call because requests go to the listening port and acknowledgements to
    // the port of the transfer.
    void send(const QByteArray &packet, quint16 port) { socket.writeDatagram(packet, Loopback, port); }

    // The next datagram; empty with port 0 when none comes in time.
    bool receive(QByteArray &packet, quint16 &fromPort, int timeout_ms = WaitMs)
    {
        // On a time-out, packet and fromPort keep what the caller had in them, so the result has
        // to be checked before either is used.
        if (!TestSupport::waitUntil([this] { return socket.hasPendingDatagrams(); }, timeout_ms))
            return false;
        // The buffer must have the full size before the read, as readDatagram drops the part of a
        // datagram that does not fit.
        packet.resize(int(socket.pendingDatagramSize()));
        QHostAddress from;
        socket.readDatagram(packet.data(), packet.size(), &from, &fromPort);
        return true;
    }

    QUdpSocket socket;
};

// The served files live in a temporary directory of the fixture, so each test starts with an empty
// one.
class TftpServerTest : public ::testing::Test
{
protected:
    // The caller owns the server and gets it already listening. The spy is attached before start()
    // and read right after it without a wait, so started has to be raised inside the call. Port 0
    // lets the system choose a free port; localPort() then tells which one.
    std::unique_ptr<TftpServer> startServer(const QByteArray &content, const QString &name = "firmware.bin")
    {
        auto server = std::make_unique<TftpServer>(TestFiles::write(dir.filePath(name), content), Loopback, 0);
        QSignalSpy started(server.get(), &TftpServer::started);
        server->start();
        EXPECT_EQ(started.count(), 1);
        EXPECT_NE(server->localPort(), 0);
        return server;
    }

    // Pending deleteLater calls run here, while the temporary directory still exists; it is
    // removed only when the fixture is destroyed.
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    QTemporaryDir dir;
};
} // namespace

// Steps through whole transfers in lockstep and compares the payload size of every block. A block
// shorter than 512 bytes ends a transfer, so a file that is an exact multiple needs an empty block
// at the end: 1024 bytes go out as 512, 512 and 0, and an empty file as a single empty block.
TEST_F(TftpServerTest, BlocksOfAStepwiseTransfer)
{
    struct Case
    {
        int size;
        QList<int> blockSizes;
    };
    const QList<Case> cases {
        {1000, {512, 488}}, {1024, {512, 512, 0}}, {0, {0}}, {511, {511}}, {1536, {512, 512, 512, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray content = pattern(c.size);
        auto server = startServer(content);
        QSignalSpy starting(server.get(), &TftpServer::startingTransfer);
        QSignalSpy progressed(server.get(), &TftpServer::transferProgressed);
        QSignalSpy finished(server.get(), &TftpServer::transferFinished);
        StepClient client;
        client.send(readRequest("firmware.bin", "octet"), server->localPort());
        QByteArray received;
        QList<int> sizes;
        for (int block = 1; block <= c.blockSizes.size(); ++block) {
            QByteArray packet;
            quint16 port = 0;
            ASSERT_TRUE(client.receive(packet, port));
            // Each transfer answers from a port of its own, never from the listening one.
            EXPECT_NE(port, server->localPort());
            // The header fields below are read at offsets 0 and 2, so a shorter packet has to stop
            // the test first.
            ASSERT_GE(packet.size(), 4);
            EXPECT_EQ(qFromBigEndian<quint16>(packet.constData()), 3);
            EXPECT_EQ(qFromBigEndian<quint16>(packet.constData() + 2), block);
            sizes.append(packet.size() - 4);
            received += packet.mid(4);
            client.send(ack(quint16(block)), port);
            // Waiting for the progress of this block before receiving the next keeps the signal
            // count equal to the block number.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return progressed.count() == block; }, WaitMs));
            // Progress is the share of acknowledged blocks, not of bytes: for 1000 bytes it is 0.5
            // after the first block and 1.0 after the second, although the blocks differ in size.
            EXPECT_DOUBLE_EQ(progressed.last().at(0).toDouble(), double(block) / c.blockSizes.size());
            EXPECT_EQ(progressed.last().at(1).value<QHostAddress>(), Loopback);
        }
        EXPECT_EQ(sizes, c.blockSizes);
        EXPECT_EQ(received, content);
        EXPECT_EQ(starting.count(), 1);
        // There is no wait of its own here: the finish has to be raised by the time the wait for
        // the last progress returns.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(progressed.last().at(0).toDouble(), 1.0);
    }
}

// Checks the server against an independent client program, and is skipped where none is installed.
TEST_F(TftpServerTest, RealClientFetchesTheFile)
{
    const QString client = QStandardPaths::findExecutable("tftp");
    if (client.isEmpty())
        GTEST_SKIP() << "no tftp client installed (scripts/setup installs tftp-hpa)";
    // Covers an empty file, a short last block, an exact multiple of 512 and a longer run: 70000
    // bytes take 137 blocks, the last of 368 bytes.
    for (const int size : {0, 1000, 1024, 70000}) {
        SCOPED_TRACE(size);
        const QByteArray content = pattern(size);
        auto server = startServer(content, "fw.bin");
        QSignalSpy finished(server.get(), &TftpServer::transferFinished);
        QSignalSpy failed(server.get(), &TftpServer::transferFailed);
        const QString target = dir.filePath(QStringLiteral("got%1").arg(size));
        QProcess process;
        process.start(
            client,
            {"-m", "binary", Loopback.toString(), QString::number(server->localPort()), "-c", "get", "fw.bin", target});
        ASSERT_TRUE(process.waitForStarted(WaitMs));
        // The server runs on this thread, so the wait has to keep the event loop going. A blocking
        // waitForFinished() would stop the server from answering the client it waits for.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, TestSupport::WillHappenMs));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // Failures count too, so that a failed transfer ends the wait at once and is reported by
        // the next line.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.count() + failed.count() > 0; }, WaitMs));
        EXPECT_EQ(finished.count(), 1);
        QFile got(target);
        ASSERT_TRUE(got.open(QIODevice::ReadOnly));
        EXPECT_EQ(got.readAll(), content);
    }
}

// Sends one datagram per case to a fresh server. Despite the test's name the table holds both
// kinds: rows without a log text are variations the server has to accept, the others must leave a
// warning and start no transfer.
TEST_F(TftpServerTest, RequestsThatAreNotServed)
{
    struct Case
    {
        const char *what;
        QByteArray datagram;
        const char *log; // null: served
    };
    // The sizes are counted over the whole datagram: 2 + 1 + 1 + 4 + 1 = 9 and 2 + 119 + 1 + 5 + 1
    // = 128. The last row has 12 bytes, as many as the plain request for "abc", so it gets past
    // the size check and is refused because no zero separates a name from a mode. Its log text is
    // the part after the opcode in hex.
    const QList<Case> cases {
        {"capital mode", readRequest("abc", "OCTET"), nullptr},
        {"no zero after the mode", readRequest("abc", "octet", false), nullptr},
        {"options after the mode", readRequest("abc", "octet") + "blksize" + '\0' + "1428" + '\0', nullptr},
        {"other case of the name", readRequest("ABC", "octet"), "Request for unknown file: ABC"},
        {"netascii", readRequest("abc", "netascii"), "Unsupported transfer mode, ignoring: netascii"},
        {"write request", QByteArray::fromHex("0002") + "abc" + '\0' + "octet" + '\0',
         "Received unsupported request, opcode: 2"},
        {"nine bytes", QByteArray::fromHex("0001") + "a" + '\0' + "octe" + '\0', "Ignoring request, erroneous size: 9"},
        {"128 bytes", readRequest(QByteArray(119, 'a'), "octet"), "Ignoring request, erroneous size: 128"},
        {"one piece", QByteArray::fromHex("0001") + "abcdefghij", "Malformed request, ignoring: 6162636465666768696a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto server = startServer("hello", "abc");
        QSignalSpy starting(server.get(), &TftpServer::startingTransfer);
        LogCapture log;
        StepClient client;
        client.send(c.datagram, server->localPort());
        if (c.log) {
            // The warning shows that the server has dealt with the datagram. Only after it does a
            // count of zero transfers mean anything.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return log.contains(QtWarningMsg, c.log); }, WaitMs))
                << log.texts().join('\n').toStdString();
            EXPECT_EQ(starting.count(), 0);
        } else {
            // wait() notices only signals raised while it runs. That holds here because the server
            // cannot read the request before the event loop turns.
            ASSERT_TRUE(starting.wait(WaitMs));
            QByteArray packet;
            quint16 port = 0;
            ASSERT_TRUE(client.receive(packet, port));
            EXPECT_EQ(packet.mid(4), QByteArray("hello"));
        }
    }
}

// The 600 bytes make two blocks, 512 and 88, so the first transfer stays open with block 1
// unacknowledged while the second socket asks. The host's address decides, not its port.
TEST_F(TftpServerTest, OneTransferPerHostUntilItEnds)
{
    auto server = startServer(pattern(600));
    QSignalSpy starting(server.get(), &TftpServer::startingTransfer);
    QSignalSpy finished(server.get(), &TftpServer::transferFinished);
    StepClient first;
    StepClient second;
    LogCapture log;
    first.send(readRequest("firmware.bin", "octet"), server->localPort());
    ASSERT_TRUE(starting.wait(WaitMs));
    // Same host, another port: neither restarts nor duplicates the transfer.
    second.send(readRequest("firmware.bin", "octet"), server->localPort());
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return log.contains(QtWarningMsg, "There is already one transfer going on to 127.0.0.1"); }, WaitMs));
    EXPECT_EQ(starting.count(), 1);

    QByteArray packet;
    quint16 port = 0;
    for (quint16 block = 1; block <= 2; ++block) {
        ASSERT_TRUE(first.receive(packet, port));
        first.send(ack(block), port);
    }
    // The host may start a new transfer only after the old one has ended, so the finish has to be
    // seen before the second socket asks again.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.count() == 1; }, WaitMs));
    second.send(readRequest("firmware.bin", "octet"), server->localPort());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return starting.count() == 2; }, WaitMs));
    ASSERT_TRUE(second.receive(packet, port));
    // The new transfer begins at block 1 and does not carry on from where the other one stopped.
    EXPECT_EQ(qFromBigEndian<quint16>(packet.constData() + 2), 1);
}

// The 1500 bytes make three blocks of 512, 512 and 476. Block 2 stays outstanding while
// acknowledgements that are too old, too far ahead or not acknowledgements at all arrive; each is
// to be logged without moving or ending the transfer.
TEST_F(TftpServerTest, AcknowledgementsOutOfStep)
{
    auto server = startServer(pattern(1500));
    QSignalSpy progressed(server.get(), &TftpServer::transferProgressed);
    StepClient client;
    LogCapture log;
    client.send(readRequest("firmware.bin", "octet"), server->localPort());
    QByteArray packet;
    quint16 port = 0;
    ASSERT_TRUE(client.receive(packet, port));
    client.send(ack(1), port);
    ASSERT_TRUE(client.receive(packet, port));
    EXPECT_EQ(qFromBigEndian<quint16>(packet.constData() + 2), 2);

    client.send(ack(0), port);
    // Each stray datagram is followed up to its own log line before the next is sent, so a missing
    // reaction can be pinned to one datagram.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log.contains(QtDebugMsg, "Received repeated ack for block # 0"); },
                                       WaitMs));
    client.send(ack(3), port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log.contains(QtWarningMsg, "Received ack for unsent block # 3"); },
                                       WaitMs));
    client.send(QByteArray::fromHex("00050001"), port);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return log.contains(QtWarningMsg, "Expecting ack, received unrecognised header: 00050001"); }, WaitMs));
    // Two bytes 0, 4: an acknowledgement of block 0.
    log.clear();
    // The capture was emptied first because the same text was logged for ack(0) above; with the
    // old line still there, the wait would pass at once.
    client.send(QByteArray::fromHex("0004"), port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log.contains(QtDebugMsg, "Received repeated ack for block # 0"); },
                                       WaitMs));
    // The one progress signal belongs to ack(1); none of the stray datagrams added another.
    EXPECT_EQ(progressed.count(), 1);

    // The right acknowledgement still moves the transfer on.
    client.send(ack(2), port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return progressed.count() == 2; }, WaitMs));
}

// The client asks once and then stays silent. The 100 bytes fit into one block, so each datagram
// it gets has to be a copy of block 1: the first send and five resends.
TEST_F(TftpServerTest, SilentReceiverGetsSixSendsThenTheTransferFails)
{
    TftpServer server(TestFiles::write(dir.filePath("firmware.bin"), pattern(100)), Loopback, 0);
    // Set before the request, so that the transfer started by it resends every 20 ms and the test
    // is over quickly.
    server.setResendInterval(20);
    server.start();
    QSignalSpy failed(&server, &TftpServer::transferFailed);
    StepClient client;
    LogCapture log;
    client.send(readRequest("firmware.bin", "octet"), server.localPort());
    ASSERT_TRUE(failed.wait(WaitMs));
    EXPECT_EQ(failed.at(0).at(0).value<QHostAddress>(), Loopback);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Maximum number of resends reached at block # 1 . Giving up."));
    TestSupport::drainDeferredDeletes();
    int sends = 0;
    QByteArray packet;
    quint16 port = 0;
    // Nothing was read during the wait above, so all the copies are queued in the socket. Asking
    // for pending datagrams first ends the loop after the last copy instead of waiting out the
    // time limit.
    while (client.socket.hasPendingDatagrams() && client.receive(packet, port)) {
        ++sends;
        EXPECT_EQ(qFromBigEndian<quint16>(packet.constData() + 2), 1);
    }
    EXPECT_EQ(sends, 6);
    // The host may ask again once its transfer has ended.
    QSignalSpy starting(&server, &TftpServer::startingTransfer);
    client.send(readRequest("firmware.bin", "octet"), server.localPort());
    EXPECT_TRUE(starting.wait(WaitMs));
}

// Covers a port that is taken and a file that is absent. Both have to raise startFailed inside
// start(), as the counts are read without a wait.
TEST_F(TftpServerTest, StartFailures)
{
    TestFiles::write(dir.filePath("firmware.bin"), "x");
    // A port held without address sharing cannot be bound again.
    QUdpSocket holder;
    // The system picks the port and the test reads it back, so no fixed number can clash with
    // another program.
    ASSERT_TRUE(holder.bind(Loopback, 0, QAbstractSocket::DontShareAddress));
    const quint16 taken = holder.localPort();
    {
        TftpServer second(dir.filePath("firmware.bin"), Loopback, taken);
        QSignalSpy startFailed(&second, &TftpServer::startFailed);
        LogCapture log;
        second.start();
        EXPECT_EQ(startFailed.count(), 1);
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to bind TFTP socket on port %1 :").arg(taken)));
    }
    {
        // The capture has to exist before the server is made, because the constructor already
        // tries to open the file and logs the failure.
        LogCapture log;
        TftpServer missing(dir.filePath("absent.bin"), Loopback, 0);
        EXPECT_TRUE(log.contains(QtWarningMsg, "Failed to open file: " + dir.filePath("absent.bin")));
        QSignalSpy startFailed(&missing, &TftpServer::startFailed);
        QSignalSpy started(&missing, &TftpServer::started);
        // The signal comes only now and not from the constructor, so a listener connected after
        // construction still learns of the failure.
        missing.start();
        EXPECT_EQ(startFailed.count(), 1);
        EXPECT_EQ(started.count(), 0);
    }
}

// Follows a server through its life on a worker thread: the thread's start calls start(), stop()
// leads to finished, that quits the thread, and the thread's end deletes the server. The server
// has no parent, since an object with a parent cannot be moved to another thread.
TEST_F(TftpServerTest, RunsOnAThreadOfItsOwnAndStopsByName)
{
    auto *server = new TftpServer(TestFiles::write(dir.filePath("firmware.bin"), pattern(700)), Loopback, 0);
    QThread thread;
    // Ends the thread on each way out, including the early return of a failed ASSERT, as
    // destroying a running QThread aborts the program. Declared after the thread, it is destroyed
    // before it.
    struct Joiner
    {
        QThread &thread;
        ~Joiner()
        {
            thread.quit();
            thread.wait();
        }
    } joiner {thread};
    // Moved before the connections fire, so that start() runs on the worker thread and what it
    // sets up belongs there.
    server->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, server, &TftpServer::start);
    // The QThread object itself lives on the test's thread, so a finished raised on the worker
    // reaches quit() only while the test runs its event loop. The last wait of the test provides
    // that.
    QObject::connect(server, &TftpServer::finished, &thread, &QThread::quit);
    QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
    // Counted on this thread: the server's signals arrive queued, as they do in the firmware update.
    QObject receiver;
    int started = 0;
    int finished = 0;
    bool threadFinished = false;
    QObject::connect(server, &TftpServer::started, &receiver, [&] { ++started; });
    QObject::connect(server, &TftpServer::transferFinished, &receiver, [&] { ++finished; });
    QObject::connect(&thread, &QThread::finished, &receiver, [&] { threadFinished = true; });
    thread.start(QThread::LowPriority);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return started == 1; }, WaitMs));

    StepClient client;
    // The port is asked for only after started has arrived; before that the socket may not be
    // bound yet.
    client.send(readRequest("firmware.bin", "octet"), server->localPort());
    QByteArray packet;
    quint16 port = 0;
    for (quint16 block = 1; block <= 2; ++block) {
        ASSERT_TRUE(client.receive(packet, port));
        client.send(ack(block), port);
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished == 1; }, WaitMs));
    // Queued, so that stop() runs on the server's own thread. A call by name also needs stop() to
    // stay known to the meta-object system, as a slot or an invokable method; otherwise it fails
    // only at run time.
    QMetaObject::invokeMethod(server, "stop", Qt::QueuedConnection);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return threadFinished; }, WaitMs));
}

// The file has 33553920 bytes, the smallest size that needs more block numbers than 16 bits hold.
// With one byte less, the 65535th block would be short and end the transfer.
TEST_F(TftpServerTest, FileTooLargeForSixteenBitBlockNumbersIsNotServed)
{
    // 65535 full blocks would need a 65536th, empty one.
    TftpServer server(TestFiles::write(dir.filePath("huge.bin"), QByteArray(65535 * 512, 'h')), Loopback, 0);
    QSignalSpy startFailed(&server, &TftpServer::startFailed);
    // The capture begins after construction, so the warning about the size has to come from
    // start(), unlike the one for an absent file.
    LogCapture log;
    server.start();
    EXPECT_EQ(startFailed.count(), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg, "is too large for TFTP"));
}

// Tries each number of resends from none up to the maximum. The last round matters most: with the
// resends used up, an acknowledgement that still arrives has to bring block 2 and not a failure.
TEST_F(TftpServerTest, AcknowledgementAfterTheLastResendStillMovesTheTransferOn)
{
    const QByteArray content = pattern(600);
    for (int resends = 0; resends <= TftpServerProtocol::MaxResends; ++resends) {
        SCOPED_TRACE(resends);
        StepClient client;
        // The timer never expires here: the resends are driven one by one.
        TftpServerProtocol protocol(Loopback, client.socket.localPort(), content, Loopback, nullptr, 3600000);
        QSignalSpy failed(&protocol, &TftpServerProtocol::failed);
        QSignalSpy finished(&protocol, &TftpServerProtocol::finished);
        for (int i = 0; i < resends; ++i)
            protocol.sendBlock();
        QByteArray packet;
        quint16 port = 0;
        // Making the protocol object already sends block 1, so there is one copy more than there
        // were resends. All have to be read here, or a leftover copy would be taken for block 2
        // below.
        for (int i = 0; i <= resends; ++i) {
            ASSERT_TRUE(client.receive(packet, port));
            EXPECT_EQ(qFromBigEndian<quint16>(packet.constData() + 2), 1);
        }
        client.send(ack(1), port);
        ASSERT_TRUE(client.receive(packet, port));
        EXPECT_EQ(qFromBigEndian<quint16>(packet.constData() + 2), 2);
        EXPECT_EQ(packet.mid(4), content.mid(512));
        EXPECT_EQ(failed.count(), 0);
        client.send(ack(2), port);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.count() + failed.count() > 0; }, WaitMs));
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(failed.count(), 0);
    }
}

// A receiver is identified by address and port together. One stranger shares only the address with
// the client, the other only the port, so a check of just one of the two would fail a case.
TEST_F(TftpServerTest, DatagramsFromAnotherSenderDoNotMoveTheTransfer)
{
    struct Case
    {
        const char *what;
        QHostAddress address;
        bool samePort;
    };
    const QList<Case> cases {{"another port", Loopback, false},
                             {"another host", QHostAddress(QStringLiteral("127.0.0.2")), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray content = pattern(600);
        auto server = startServer(content);
        // An interval of an hour keeps resends out of the test, where a second copy of block 1
        // would be mistaken for block 2.
        server->setResendInterval(3600000);
        QSignalSpy progressed(server.get(), &TftpServer::transferProgressed);
        QSignalSpy finished(server.get(), &TftpServer::transferFinished);
        StepClient client;
        QUdpSocket stranger;
        ASSERT_TRUE(stranger.bind(c.address, c.samePort ? client.socket.localPort() : 0));
        client.send(readRequest("firmware.bin", "octet"), server->localPort());
        QByteArray packet;
        quint16 port = 0;
        ASSERT_TRUE(client.receive(packet, port));
        QByteArray received = packet.mid(4);
        // Acknowledgements of every block, none of them from the receiver.
        stranger.writeDatagram(ack(1), Loopback, port);
        stranger.writeDatagram(ack(2), Loopback, port);
        // The stranger's datagrams went to the same socket ahead of this one. Had they counted,
        // both blocks would be acknowledged by now and the transfer finished early.
        client.send(ack(1), port);
        ASSERT_TRUE(client.receive(packet, port));
        EXPECT_EQ(qFromBigEndian<quint16>(packet.constData() + 2), 2);
        received += packet.mid(4);
        EXPECT_EQ(progressed.count(), 1);
        EXPECT_EQ(finished.count(), 0) << "the transfer ended before the receiver had the last block";
        client.send(ack(2), port);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.count() == 1; }, WaitMs));
        EXPECT_EQ(progressed.count(), 2);
        EXPECT_EQ(received, content);
    }
}

// Runs the protocol object through 33553508 bytes, 65534 full blocks and one of 100 bytes, so that
// the last block carries the highest number a 16-bit field can hold.
TEST_F(TftpServerTest, LargestFileUsesEverySixteenBitBlockNumber)
{
    // 65535 blocks, the last one short: block numbers run up to 0xFFFF and do not wrap.
    const QByteArray content = pattern(65534 * 512 + 100);
    StepClient client;
    TftpServerProtocol protocol(Loopback, client.socket.localPort(), content, Loopback, nullptr, 3600000);
    // The loop below counts on exactly this many blocks, so a different number ends the test here.
    ASSERT_EQ(protocol.nBlocks(), 65535);
    QSignalSpy finished(&protocol, &TftpServerProtocol::finished);
    QSignalSpy progressed(&protocol, &TftpServerProtocol::progressed);
    QByteArray received;
    received.reserve(content.size());
    QByteArray packet;
    quint16 port = 0;
    // The counter has to be wider than 16 bits: a quint16 would wrap from 65535 to 0 and the loop
    // would never end.
    for (int block = 1; block <= 65535; ++block) {
        ASSERT_TRUE(client.receive(packet, port));
        ASSERT_EQ(qFromBigEndian<quint16>(packet.constData() + 2), quint16(block));
        received += packet.mid(4);
        client.send(ack(quint16(block)), port);
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.count() == 1; }, WaitMs));
    EXPECT_EQ(received, content);
    // The share is the second argument of this signal, while in the server's transferProgressed it
    // is the first.
    EXPECT_EQ(progressed.last().at(1).toDouble(), 1.0);
}
