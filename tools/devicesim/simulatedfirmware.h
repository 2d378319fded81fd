#pragma once

#include "preset/firmwareversionnumber.h"

#include <QByteArray>

#include <optional>

// The firmware side of the simulated device: the versions it reports on a version request, and what becomes of a
// firmware sent to it by block upload. An accepted upload is installed when the device is switched to its boot
// loader: the device restarts with the update's version.
class SimulatedFirmware
{
public:
    // What an upload does.
    enum class UploadOutcome { Install, Reject };

    static constexpr int VersionAnswerSize = 18;
    // A firmware image of an amplifier fits a few megabytes.
    static constexpr int MaxUploadSize = 8 << 20;

    explicit SimulatedFirmware(const FirmwareVersionNumber &running);

    FirmwareVersionNumber running() const { return m_running; }
    void setRunning(const FirmwareVersionNumber &version) { m_running = version; }
    // The version an installed upload brings; without one, the running version stays.
    void setUpdateVersion(const FirmwareVersionNumber &version) { m_updateVersion = version; }
    void setUploadOutcome(UploadOutcome outcome) { m_outcome = outcome; }

    // The answer's message data: two unused bytes, the firmware, current and required boot-loader versions
    // (little-endian, first part in the top byte), four bytes kept.
    QByteArray versionAnswer() const;
    // An upload of that size may start.
    bool acceptsUploadOf(quint32 size) const;
    // A complete upload; false when the device refuses it.
    bool takeUpload(const QByteArray &image);
    // The switch to the boot loader: the version the device comes back with when an upload was taken, none
    // otherwise.
    std::optional<FirmwareVersionNumber> restart();

private:
    FirmwareVersionNumber m_running;
    FirmwareVersionNumber m_bootloader {1, 0, 0, 0};
    std::optional<FirmwareVersionNumber> m_updateVersion;
    UploadOutcome m_outcome = UploadOutcome::Install;
    bool m_uploadTaken = false;
};
