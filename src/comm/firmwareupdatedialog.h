#pragma once

#include "comm/firmwareuploader.h"
#include "preset/firmwareversionnumber.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>

class DirectlyConnectedDevice;
class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;

// The modal dialog in which the user confirms one firmware update of one device and follows it: a page to start
// it, the uploader's progress while it runs, and a page to close it. The result code is 1 after a successful
// update and 2 after any other end; with a target version, an update after which the device runs another version
// has not succeeded. While the update runs nothing closes the dialog: the uploader it shows must
// outlive the update.
class FirmwareUpdateDialog : public QDialog
{
    Q_OBJECT

public:
    enum Page { ConfirmPage = 0, ProgressPage = 1, ClosePage = 2 };
    static constexpr int Succeeded = 1;
    static constexpr int NotSucceeded = 2;

    // Neither the uploader nor the device is owned.
    FirmwareUpdateDialog(FirmwareUploader *uploader, DirectlyConnectedDevice *device, QWidget *parent = nullptr);
    ~FirmwareUpdateDialog() override;

    // The upgrade, downgrade or reinstall texts for the version to be installed.
    void setTargetFirmwareVersion(const FirmwareVersionNumber &version);
    void startFirmwareUpdate();
    void updateStateLabel(const QString &text);
    void updateProgressBar(double progress);
    void onUpdateFinished(FirmwareUploader::Status status);

    // Escape and the window's close: ignored while the update runs; afterwards they keep the result code.
    void reject() override;

    Page page() const;
    QString labelText() const;
    int progressValue() const;
    QPushButton *startButton() const { return m_startButton; }
    QPushButton *closeButton() const { return m_closeButton; }

private:
    QPointer<FirmwareUploader> m_uploader;
    QPointer<DirectlyConnectedDevice> m_device;
    QLabel *m_label;
    QProgressBar *m_progressBar;
    QStackedLayout *m_pages;
    QPushButton *m_closeButton;
    QPushButton *m_startButton;
    std::optional<FirmwareVersionNumber> m_targetVersion;
};
