/*
 * Checks how the list of selectable ports is put together from the system's ports and from extra
 * paths in an environment variable. Pure list tests cover splitting the variable, recognising
 * family ports by ids and name, and keeping the system's order. The fixture tests use plain files
 * in a temporary directory, because an extra path must exist to be listed. Those files take the
 * same route as real ports, first through selectPorts directly and then through the environment
 * and availablePorts.
 */
#include "support/environmentguard.h"

#include "comm/base/serialportenumerator.h"
#include "comm/base/zubusbids.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The ids default to the family's own, so a test spells them out just where a port should be
// rejected for them.
SerialPortInfo usbPort(const QString &name, quint16 vendor = ZubUsbIds::VendorId,
                       quint16 product = ZubUsbIds::ProductId)
{
    return SerialPortInfo("/dev/" + name, name, "USB serial", vendor, product);
}

QStringList locations(const QList<SerialPortInfo> &ports)
{
    QStringList result;
    for (const SerialPortInfo &port : ports)
        result.append(port.systemLocation());
    return result;
}


// Files standing in for pseudo-terminals.
class SerialPortEnumeratorFiles : public testing::Test
{
protected:
    // A failed assertion in SetUp makes GoogleTest skip the test body, so no test works with a
    // directory that could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString makeFile(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning QString cannot do. The file is closed, empty, when the QFile goes out of
        // scope.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    // Gives a name inside the directory without creating anything, which the tests need for
    // missing files and links.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST(SerialPortEnumerator, ParsesThePathList)
{
    // Empty segments vanish and a repeated path keeps its first place. Parsing does not look at
    // the disk or make paths absolute, so sim/A stays as written.
    const struct
    {
        QString value;
        QStringList paths;
    } cases[] = {
        {"", {}},
        {":", {}},
        {"/tmp/a", {"/tmp/a"}},
        {"/tmp/a::/tmp/b:", {"/tmp/a", "/tmp/b"}},
        {":::/tmp/x", {"/tmp/x"}},
        {"/tmp/a:/tmp/b:/tmp/a:/tmp/b", {"/tmp/a", "/tmp/b"}},
        {"sim/A:/dev/ttyUSB0", {"sim/A", "/dev/ttyUSB0"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SerialPortEnumerator::parsePathList(c.value), c.paths) << c.value.toStdString();
}

TEST(SerialPortEnumerator, AcceptsTheFamilyIdsUnderTheRightNames)
{

    // Both ids must match exactly, and the name must not start with lower-case tty.usb. On macOS a
    // device appears twice, as cu.* and tty.*, so dropping the dial-in name leaves one entry for
    // each device.
    const struct
    {
        const char *what;
        SerialPortInfo port;
        bool accepted;
    } cases[] = {
        {"family port", usbPort("ttyACM0"), true},
        {"call-out name", usbPort("cu.usbmodem14101"), true},
        {"name rule is case-sensitive", usbPort("TTY.usbmodem1"), true},
        {"dial-in name", usbPort("tty.usbmodem14101"), false},
        {"bare tty.usb", usbPort("tty.usb"), false},
        {"product id one above", usbPort("ttyACM1", ZubUsbIds::VendorId, ZubUsbIds::ProductId + 1), false},
        {"product id one below", usbPort("ttyACM1", ZubUsbIds::VendorId, ZubUsbIds::ProductId - 1), false},
        {"other vendor", usbPort("ttyACM1", 0x0403, ZubUsbIds::ProductId), false},
        {"ids unknown", SerialPortInfo::fromPath("/dev/ttyS0"), false},
        {"null port", SerialPortInfo(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SerialPortEnumerator::isFamilyPort(c.port), c.accepted) << c.what;
}

TEST(SerialPortEnumerator, KeepsTheSystemOrderOfFamilyPorts)
{
    // Three ports fall out for their ids or name, and the second ttyACM2 as a duplicate. The
    // expected order 2, 0, 1 shows that nothing is sorted.
    const QList<SerialPortInfo> system = {usbPort("ttyACM2"),       usbPort("ttyUSB0", 0x0403, 0x6001),
                                          usbPort("ttyACM0"),       SerialPortInfo::fromPath("/dev/ttyS0"),
                                          usbPort("tty.usbmodem1"), usbPort("ttyACM1"),
                                          usbPort("ttyACM2")};
    EXPECT_EQ(locations(SerialPortEnumerator::selectPorts(system, {})),
              QStringList({"/dev/ttyACM2", "/dev/ttyACM0", "/dev/ttyACM1"}));
}

TEST_F(SerialPortEnumeratorFiles, AppendsExistingExtraPathsOnce)
{
    const QString a = makeFile("ampA");
    const QString b = makeFile("ampB");
    const QString listed = makeFile("ttyACM9");
    const QString linkToA = path("linkA");
    ASSERT_TRUE(QFile::link(a, linkToA));
    const SerialPortInfo systemPort(listed, "ttyACM9", "USB serial", ZubUsbIds::VendorId, ZubUsbIds::ProductId);

    // Of seven extra paths two are added. One does not exist, one is already a system port, and
    // the last three are other ways to name ampA or ampB. The system port ttyACM0 is expected
    // whether or not this machine has it, so existence matters for extra paths alone.
    const QList<SerialPortInfo> ports = SerialPortEnumerator::selectPorts(
        {usbPort("ttyACM0"), systemPort},
        {a, path("missing"), listed, b, linkToA, path("./ampB"), path("sub/../ampA")});

    EXPECT_EQ(locations(ports), QStringList({"/dev/ttyACM0", listed, a, b}));
    EXPECT_EQ(ports[2].portName(), QStringLiteral("ampA"));
    // The system's details of a port win over the bare path.
    EXPECT_TRUE(ports[1].hasVendorIdentifier());
}

TEST_F(SerialPortEnumeratorFiles, ListsTheEnvironmentsPorts)
{
    const QString a = makeFile("simA");
    const QString b = makeFile("simB");
    // The value holds an empty segment, a repeated path, a missing file and a trailing colon, of
    // which a and b must remain. encodeName turns it into the bytes the platform uses for file
    // names.
    const EnvironmentGuard guard(SerialPortEnumerator::ExtraPortsVariable,
                                 QFile::encodeName(a + "::" + b + ":" + a + ":" + path("gone") + ":"));

    const SerialPortEnumerator enumerator;
    const QList<SerialPortInfo> ports = enumerator.availablePorts();
    // Whatever family ports this machine has come first.
    ASSERT_GE(ports.size(), 2);
    // Extra ports come after the system's, so the last two entries are the test's own on any
    // machine.
    EXPECT_EQ(locations(ports.mid(ports.size() - 2)), QStringList({a, b}));
    EXPECT_EQ(ports.count(SerialPortInfo::fromPath(a)), 1);
    EXPECT_FALSE(ports.contains(SerialPortInfo::fromPath(path("gone"))));
}

TEST_F(SerialPortEnumeratorFiles, ShowsAPathOnceItExists)
{
    const QString later = path("simLater");
    const EnvironmentGuard guard(SerialPortEnumerator::ExtraPortsVariable, QFile::encodeName(later));
    const SerialPortEnumerator enumerator;
    EXPECT_FALSE(enumerator.availablePorts().contains(SerialPortInfo::fromPath(later)));
    // The same enumerator is asked again, so existence must be checked at each call and not
    // remembered from construction or from the first answer.
    makeFile("simLater");
    EXPECT_TRUE(enumerator.availablePorts().contains(SerialPortInfo::fromPath(later)));
}
