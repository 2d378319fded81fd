/*
 * Checks the value type that describes a serial port: how it is made from a path or from Qt's own
 * port information, and how it is compared, hashed, printed and passed on. Its identity is the
 * system location alone, and the other fields are details that equality ignores. Tests that care
 * about those details therefore compare them one by one. The last test sends a port through the
 * event loop to PortReceiver, which relies on the type being registered by name.
 */
#include "comm/base/serialportinfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QSerialPortInfo>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Receives a port through a queued invocation by method name, as transports are called.
class PortReceiver : public QObject
{
    Q_OBJECT
public:
    QList<SerialPortInfo> received;

public slots:
    void takePort(const SerialPortInfo &port) { received.append(port); }
};

} // namespace

TEST(SerialPortInfo, NamesAPortFromAPath)
{
    const QString here = QDir::currentPath();
    // Relative paths are resolved against the current directory and then cleaned as text, so
    // sim/../sim//A becomes sim/A. Nothing here needs to exist on disk.
    const struct
    {
        QString path;
        QString location;
        QString name;
    } cases[] = {
        {"/dev/ttyACM0", "/dev/ttyACM0", "ttyACM0"},
        {"/tmp/sim/../sim//A", "/tmp/sim/A", "A"},
        {"sim/B", here + "/sim/B", "B"},
        {"./C", here + "/C", "C"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const SerialPortInfo port = SerialPortInfo::fromPath(c.path);
        EXPECT_FALSE(port.isNull());
        EXPECT_EQ(port.systemLocation(), c.location);
        EXPECT_EQ(port.portName(), c.name);
        EXPECT_TRUE(port.description().isEmpty());
        EXPECT_FALSE(port.hasVendorIdentifier());
        EXPECT_FALSE(port.hasProductIdentifier());
    }
    // An empty path must give a null port and not be resolved to the current directory.
    EXPECT_TRUE(SerialPortInfo::fromPath(QString()).isNull());
    EXPECT_TRUE(SerialPortInfo().isNull());
}

// A simulator's link (socat link=A) is named by the link, not by the pseudo-terminal it points to.
TEST(SerialPortInfo, KeepsASymbolicLinkAsGiven)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("pts7");
    const QString link = dir.filePath("amp");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(target, link));

    const SerialPortInfo port = SerialPortInfo::fromPath(link);
    // The expected path is cleaned but not canonical: resolving the link would end in pts7 and
    // lose the name amp.
    EXPECT_EQ(port.systemLocation(), QDir::cleanPath(link));
    EXPECT_EQ(port.portName(), QStringLiteral("amp"));
}

TEST(SerialPortInfo, IsIdentifiedBySystemLocationAlone)
{
    const SerialPortInfo listed("/dev/ttyACM3", "ttyACM3", "Amplifier", 0x16C0, 0x05E1);
    const SerialPortInfo bare = SerialPortInfo::fromPath("/dev/ttyACM3");
    // Shares every detail with the first port except the location, so a comparison by name or ids
    // would wrongly find them equal.
    const SerialPortInfo other("/dev/ttyACM4", "ttyACM3", "Amplifier", 0x16C0, 0x05E1);

    EXPECT_TRUE(listed == bare);
    EXPECT_FALSE(listed != bare);
    EXPECT_TRUE(listed != other);
    EXPECT_FALSE(listed == other);
    EXPECT_TRUE(SerialPortInfo() == SerialPortInfo());

    // QHash requires equal keys to have equal hashes under whatever seed it uses, so the hash may
    // depend on the location and the seed but not on the other fields.
    for (uint seed : {0u, 1u, 0x9E3779B9u}) {
        EXPECT_EQ(qHash(listed, seed), qHash(QStringLiteral("/dev/ttyACM3"), seed)) << seed;
        EXPECT_EQ(qHash(listed, seed), qHash(bare, seed)) << seed;
    }

    QHash<SerialPortInfo, int> links;
    links.insert(listed, 1);
    // Equal to the key already present, so it replaces the value 1 with 2. Three insertions
    // therefore leave two entries.
    links.insert(bare, 2);
    links.insert(other, 3);
    EXPECT_EQ(links.size(), 2);
    EXPECT_EQ(links.value(SerialPortInfo::fromPath("/dev/ttyACM3")), 2);
}

TEST(SerialPortInfo, TakesOverWhatTheSystemLists)
{
    EXPECT_TRUE(SerialPortInfo::fromQSerialPortInfo(QSerialPortInfo()).isNull());

    const auto infos = QSerialPortInfo::availablePorts();
    // The list depends on the machine and may be empty.
    for (const QSerialPortInfo &info : infos) {
        SCOPED_TRACE(info.systemLocation().toStdString());
        const SerialPortInfo port = SerialPortInfo::fromQSerialPortInfo(info);
        EXPECT_EQ(port.systemLocation(), info.systemLocation());
        EXPECT_EQ(port.portName(), info.portName());
        EXPECT_EQ(port.description(), info.description());
        EXPECT_EQ(port.hasVendorIdentifier(), info.hasVendorIdentifier());
        // Qt reports separately whether an id is known; an unknown one is expected as 0.
        EXPECT_EQ(port.vendorIdentifier(), info.hasVendorIdentifier() ? info.vendorIdentifier() : 0);
        EXPECT_EQ(port.hasProductIdentifier(), info.hasProductIdentifier());
        EXPECT_EQ(port.productIdentifier(), info.hasProductIdentifier() ? info.productIdentifier() : 0);
    }
}

TEST(SerialPortInfo, DebugStreamShowsThePortName)
{
    // The location ends in amp while the name is ttyACM1, so the output shows which of the two is
    // printed.
    const SerialPortInfo port("/dev/serial/by-id/amp", "ttyACM1");
    QString text;
    // The temporary QDebug is destroyed at the end of the statement, so the text is complete on
    // the next line. The trailing space is QDebug's automatic spacing, and the quotes are its
    // usual form for a QString, which noquote switches off below.
    QDebug(&text) << port;
    EXPECT_EQ(text, QStringLiteral("\"ttyACM1\" "));
    text.clear();
    QDebug(&text).noquote() << "Lost connection to" << port;
    EXPECT_EQ(text, QStringLiteral("Lost connection to ttyACM1 "));
}

TEST(SerialPortInfo, TravelsInQueuedCallsByName)
{
    // A queued call must copy its argument into an event, which Qt can do just for types known to
    // its meta-type system.
    ASSERT_NE(QMetaType::type("SerialPortInfo"), int(QMetaType::UnknownType));
    PortReceiver receiver;
    const SerialPortInfo port("/dev/ttyACM2", "ttyACM2", "Amplifier", 0x16C0, 0x05E1);
    ASSERT_TRUE(QMetaObject::invokeMethod(&receiver, "takePort", Qt::QueuedConnection, Q_ARG(SerialPortInfo, port)));
    // Still empty here, since the slot runs when processEvents delivers the event. A direct call
    // would already have filled the list.
    EXPECT_TRUE(receiver.received.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.received.size(), 1);
    EXPECT_EQ(receiver.received[0].systemLocation(), port.systemLocation());
    // Equality would compare the location alone, so the details are checked separately to show
    // that the whole value travelled.
    EXPECT_EQ(receiver.received[0].description(), port.description());
    EXPECT_EQ(receiver.received[0].productIdentifier(), 0x05E1);
}

#include "test_serialportinfo.moc"
