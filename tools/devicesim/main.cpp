// devicesim: a simulated amplifier for tests and development. It serves one in-memory device on the far end of a
// pseudo-terminal (socat pty,raw,echo=0,link=A pty,raw,echo=0,link=B; the simulator on B, the application on A)
// and, if asked, on a UDP port; command lines on standard input make it send messages of its own (see
// SimulatorConsole). It answers every command the application's in-process simulated amplifier answers, and keeps
// live mode with monitoring messages at the period the host's pulses ask for. It prints "ready" once its lines are
// open, followed by " udp-port" and the port when it serves UDP (--udp-port 0 takes a free one).

#include "devicesimulator.h"
#include "simulatorconsole.h"
#include "simulatorlivemode.h"
#include "simulatorserialline.h"
#include "simulatorudpline.h"

#include "preset/qelexception.h"
#include "presetlogic/zubdeviceconfigrepo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>

#include <cstdio>
#include <memory>

namespace {
// Writes to standard error, which keeps the message apart from the ready line on standard output,
// and returns the exit code so that main can report and leave in one statement.
int fail(const QString &message)
{
    std::fprintf(stderr, "devicesim: %s\n", qPrintable(message));
    return 1;
}
} // namespace

int main(int argc, char *argv[])
{
    // Must exist before the command line is processed, and before the lines, the console and the
    // live mode that work with its event loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devicesim"));
    // The transport's and converter's debug lines are the host's business, not the simulated device's.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated second-generation amplifier. Commands on standard input, each answered by \"ok\" or "
        "\"error: ...\":\n"
        "  recall N [user]          run the preset and send the recall notification\n"
        "  monitor                  send one monitoring message\n"
        "  send TYPE HEX            send a message of the type with the message data given\n"
        "  uniqueid HEX             answer under another unique id\n"
        "  fault none | truncate N | unterminated-name\n"
        "                           damage the device-data answers, or stop doing so\n"
        "  fault ignore TYPE N | ignore-read TYPE N\n"
        "                           leave the next N commands (or reads) of the message type unanswered\n"
        "  corrupt N [user]         make the stored preset unreadable\n"
        "  quit"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Serial port (pseudo-terminal) path."),
                                        QStringLiteral("path"));
    // The default is written in hexadecimal because the value is read back in base 16 below,
    // whether it was given or not. A decimal default would come out as another id.
    const QCommandLineOption uniqueIdOption(QStringLiteral("unique-id"), QStringLiteral("Unique id, hexadecimal."),
                                            QStringLiteral("hex"),
                                            QString::number(DeviceSimulator::DefaultUniqueId, 16));
    const QCommandLineOption typeOption(QStringLiteral("device-type"), QStringLiteral("Device type id."),
                                        QStringLiteral("id"), QString::number(DeviceSimulator::DefaultDeviceTypeId));
    const QCommandLineOption udpPortOption(QStringLiteral("udp-port"), QStringLiteral("Also serve on this UDP port."),
                                           QStringLiteral("port"));
    const QCommandLineOption udpAddressOption(QStringLiteral("udp-address"),
                                              QStringLiteral("Address of the UDP port (default 127.0.0.1)."),
                                              QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption firmwareOption(QStringLiteral("firmware-version"),
                                            QStringLiteral("Firmware version the device runs (a.b.c.d)."),
                                            QStringLiteral("version"));
    const QCommandLineOption updateOption(
        QStringLiteral("firmware-update"),
        QStringLiteral("What a firmware upload does: the version (a.b.c.d) the device restarts with after the switch "
                       "to its boot loader, or \"reject\" to refuse uploads. Without it an upload keeps the version."),
        QStringLiteral("version|reject"));
    parser.addOptions({portOption, uniqueIdOption, typeOption, udpPortOption, udpAddressOption, firmwareOption,
                       updateOption});
    // Ends the process by itself for --help and for unknown options, so the code below sees only a
    // command line that could be parsed.
    parser.process(app);

    bool ok = false;
    // The conversion also fails for a number that does not fit 32 bits, which ends in the same
    // message.
    const quint32 uniqueId = parser.value(uniqueIdOption).toUInt(&ok, 16);
    if (!ok)
        return fail(QStringLiteral("the unique id must be hexadecimal"));
    const uint typeId = parser.value(typeOption).toUInt(&ok);
    // The limit is tested on the wider type, since the later cast to 16 bits would turn 65536 into
    // 0 without notice.
    if (!ok || typeId > 0xFFFF)
        return fail(QStringLiteral("the device type must be a number below 65536"));
    // Without the option ok still holds the result of the device type, which is why the test below
    // looks at it only when the option is set. Port 0 is allowed and asks for a free port.
    const uint udpPort = parser.isSet(udpPortOption) ? parser.value(udpPortOption).toUInt(&ok) : 0;
    if (parser.isSet(udpPortOption) && (!ok || udpPort > 0xFFFF))
        return fail(QStringLiteral("the UDP port must be a number from 0 to 65535"));
    // Takes a literal address and does not look up host names. The option has a default, so this
    // test passes when no address is given.
    const QHostAddress udpAddress(parser.value(udpAddressOption));
    if (udpAddress.isNull())
        return fail(QStringLiteral("the UDP address is not an address"));
    // Parsed even when the option is missing; the validity then does not matter, as the value is
    // used only where the option is set.
    const FirmwareVersionNumber firmwareVersion(parser.value(firmwareOption));
    if (parser.isSet(firmwareOption) && !firmwareVersion.isValid())
        return fail(QStringLiteral("the firmware version must be four numbers joined by dots"));
    // The word must match exactly, including its case; "Reject" is read as a version and refused
    // as one below.
    const bool rejectUploads = parser.value(updateOption) == QLatin1String("reject");
    const FirmwareVersionNumber updateVersion(parser.value(updateOption));
    if (parser.isSet(updateOption) && !rejectUploads && !updateVersion.isValid())
        return fail(QStringLiteral("the firmware update must be a version of four numbers or \"reject\""));
    // Either line is enough. With both, they serve the same device, so a preset written over one
    // can be read over the other.
    if (!parser.isSet(portOption) && !parser.isSet(udpPortOption))
        return fail(QStringLiteral("give --port, --udp-port or both"));

    // Declared before the device, which keeps using it, so that it is destroyed after the device.
    // The paths starting with ":/" are Qt resources, not directories on disk.
    const ZUBDeviceConfigRepo repository(QStringLiteral(":/config"), QStringLiteral(":/vk5config"),
                                         QStringLiteral(":/dolkconfig"), QStringLiteral(":/userconfig"),
                                         QStringLiteral(":/vmconfig"));
    // Not checked here: if no preset can be made for the id, the device's constructor throws, and
    // the message below names the device type.
    const int presetTypeId = repository.defaultPresetIdByDeviceId(int(typeId));
    // Declared outside the try block because the device has to live until the program ends; only
    // its construction is guarded.
    std::unique_ptr<DeviceSimulator> device;
    try {
        device = std::make_unique<DeviceSimulator>(repository, presetTypeId, uniqueId, quint16(typeId));
    } catch (const QelException &e) {
        return fail(QStringLiteral("device type %1 cannot be simulated: %2").arg(typeId).arg(e.message()));
    }
    // Replaces the version set at construction, before a line is opened, so a host does not see
    // the earlier one.
    if (parser.isSet(firmwareOption))
        device->setFirmwareVersion(firmwareVersion);
    // Refusing takes precedence, and only otherwise is the option's value used as the version to
    // restart with. Without the option neither call is made.
    if (rejectUploads)
        device->firmware().setUploadOutcome(SimulatedFirmware::UploadOutcome::Reject);
    else if (parser.isSet(updateOption))
        device->firmware().setUpdateVersion(updateVersion);

    // Declared after the device it refers to, so it is destroyed first. It stays null when no port
    // is given, and sendOnLines tests for that.
    std::unique_ptr<SimulatorSerialLine> serialLine;
    if (parser.isSet(portOption)) {
        serialLine = std::make_unique<SimulatorSerialLine>(*device, parser.value(portOption));
        if (!serialLine->isOpen())
            return fail(QStringLiteral("cannot open %1").arg(parser.value(portOption)));
        // Without its line the device is unplugged: the simulator ends.
        QObject::connect(serialLine.get(), &SimulatorSerialLine::lost, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
    }
    std::unique_ptr<SimulatorUdpLine> udpLine;
    if (parser.isSet(udpPortOption)) {
        // The cast loses nothing, as the port was limited to 65535 above.
        udpLine = std::make_unique<SimulatorUdpLine>(*device, udpAddress, quint16(udpPort));
        if (!udpLine->isBound())
            return fail(QStringLiteral("cannot bind %1:%2: %3")
                            .arg(udpAddress.toString())
                            .arg(udpPort)
                            .arg(udpLine->errorString()));
    }

    // For messages that do not answer the host, which go out on each open line. It holds
    // references to the two pointers above, so what uses it must not outlive them.
    const auto sendOnLines = [&](const QByteArray &message) {
        if (serialLine)
            serialLine->send(message);
        if (udpLine)
            udpLine->send(message);
    };
    // The console and the live mode come after the device and the lines, so at the end of main
    // they are destroyed before what they send through.
    SimulatorConsole console(*device, sendOnLines);
    SimulatorLiveMode liveMode(*device, sendOnLines);
    // Refers to liveMode and so can be set only once that exists. Without a handler the device
    // would still answer the pulses, but no monitoring would follow.
    device->setLivePulseHandler([&](const SimulatedAmplifierState::LivePulse &pulse) { liveMode.onPulse(pulse); });
    // Queued, so that the quit is carried out inside the event loop; a direct call made before
    // exec would have no effect.
    QObject::connect(&console, &SimulatorConsole::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    // Reports the port really bound, not the one asked for: with --udp-port 0 the line could read
    // "ready udp-port 50123", and a test can learn the port only from here.
    const QByteArray ready = udpLine ? "ready udp-port " + QByteArray::number(udpLine->localPort()) : "ready";
    std::fputs(ready.constData(), stdout);
    std::fputs("\n", stdout);
    // Output to a pipe is held back in a buffer; without the flush a test waiting for this line
    // would not see it while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
