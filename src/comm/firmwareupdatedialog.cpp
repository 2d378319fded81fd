#include "comm/firmwareupdatedialog.h"

#include "comm/directlyconnecteddevice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int DialogWidth = 440;
// The version a device tells while it runs no firmware.
const FirmwareVersionNumber NoFirmware(0, 0, 0, 0);

const char *const Note = QT_TRANSLATE_NOOP(
    "FirmwareUpdateDialog",
    "\n\t<p>Please note:</p>\n\t<p><strong>Interrupting the update process may break your device.</strong><br/>\n"
    "\tBefore you start, please check that ...</p>\n\t<ul>\n\t<li>... your computer is attached to a reliable power "
    "supply.</li>\n\t<li>... your computer is connected to the speaker via a reliable (wired)\n\tnetwork.</li>\n"
    "\t</ul>\n");
} // namespace

FirmwareUpdateDialog::FirmwareUpdateDialog(FirmwareUploader *uploader, DirectlyConnectedDevice *device,
                                           QWidget *parent)
    : QDialog(parent)
    , m_uploader(uploader)
    , m_device(device)
    , m_label(new QLabel(this))
    , m_progressBar(new QProgressBar(this))
    , m_pages(new QStackedLayout)
    , m_closeButton(new QPushButton(tr("Close"), this))
{
    setFixedWidth(DialogWidth);
    // A "[*]" in the name is text: the toolkit would take it for the place of the unsaved-changes mark and drop it,
    // so it is doubled, which the toolkit shows as one.
    const QString name = device ? device->name() : QString();
    setWindowTitle(
        tr("Firmware Upload on %1").arg(QString(name).replace(QLatin1String("[*]"), QLatin1String("[*][*]"))));
    m_label->setWordWrap(true);
    // The note, the sentences and the uploader's texts are rich text, also those without a tag.
    m_label->setTextFormat(Qt::RichText);
    m_label->setStyleSheet(QStringLiteral("QLabel { font-size:12px; }"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);

    auto *buttons = new QDialogButtonBox(this);
    m_startButton = buttons->addButton(tr("Start"), QDialogButtonBox::AcceptRole);
    QPushButton *cancelButton = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    // An update cannot be undone: Return (also one meant for another window, or pressed as the dialog comes up) takes
    // the way out. The button box would make the start the default, and a focused start would take Return as well.
    m_startButton->setAutoDefault(false);
    cancelButton->setDefault(true);
    m_label->setText(QCoreApplication::translate("FirmwareUpdateDialog", Note));

    auto *confirmPage = new QWidget(this);
    auto *confirmLayout = new QVBoxLayout(confirmPage);
    confirmLayout->setContentsMargins(0, 0, 0, 0);
    confirmLayout->addWidget(buttons);
    m_pages->addWidget(confirmPage);
    m_pages->addWidget(m_progressBar);
    auto *closePage = new QWidget(this);
    auto *closeLayout = new QHBoxLayout(closePage);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    closeLayout->addStretch();
    closeLayout->addWidget(m_closeButton);
    m_pages->addWidget(closePage);
    m_pages->setCurrentIndex(ConfirmPage);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_label);
    layout->addLayout(m_pages);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (uploader) {
        connect(uploader, &FirmwareUploader::logOutputAvailable, this, &FirmwareUpdateDialog::updateStateLabel);
        connect(uploader, &FirmwareUploader::transferProgressed, this, &FirmwareUpdateDialog::updateProgressBar);
        connect(uploader, &FirmwareUploader::finished, this, &FirmwareUpdateDialog::onUpdateFinished);
    }
    connect(m_startButton, &QPushButton::clicked, this, &FirmwareUpdateDialog::startFirmwareUpdate);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);

    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
}

FirmwareUpdateDialog::~FirmwareUpdateDialog() = default;

void FirmwareUpdateDialog::setTargetFirmwareVersion(const FirmwareVersionNumber &version)
{
    m_targetVersion = version;
    // The label shows rich text: a name is text, whatever characters it holds.
    const QString name = m_device ? m_device->name().toHtmlEscaped() : QString();
    const FirmwareVersionNumber installed = m_device ? m_device->firmwareVersion() : FirmwareVersionNumber();
    QString sentence;
    if (version > installed) {
        sentence = tr("<p>You are about to update the firmware on \"%1\" from version %2 to version %3.</p>")
                       .arg(name, installed.toDisplayString(), version.toDisplayString());
        m_startButton->setText(tr("Start Update"));
    } else if (version < installed) {
        sentence = tr("<p>You are about to <strong>downgrade</strong> \"%1\" from firmware version %2 to version "
                      "%3.</p>")
                       .arg(name, installed.toDisplayString(), version.toDisplayString());
        m_startButton->setText(tr("Downgrade Firmware"));
    } else {
        sentence = tr("<p>You are about to <strong>reinstall firmware version %1</strong> on %2.</p>")
                       .arg(version.toDisplayString(), name);
        m_startButton->setText(tr("Reinstall Firmware"));
    }
    m_label->setText(sentence + QLatin1String(Note));
}

void FirmwareUpdateDialog::startFirmwareUpdate()
{
    m_pages->setCurrentIndex(ProgressPage);
    if (m_uploader)
        m_uploader->performUpdateProcedure(m_device, nullptr, true);
    else
        onUpdateFinished(FirmwareUploader::NotStarted);
}

void FirmwareUpdateDialog::updateStateLabel(const QString &text)
{
    m_label->setText(text);
}

void FirmwareUpdateDialog::updateProgressBar(double progress)
{
    m_progressBar->setValue(int(progress * 100));
}

void FirmwareUpdateDialog::onUpdateFinished(FirmwareUploader::Status status)
{
    bool succeeded = status == FirmwareUploader::Succeeded;
    // The device has come back and told its version by now: a device whose boot loader kept the old firmware took
    // the upload, but its update did not take effect. The versions its components told the uploader's last check
    // count (each of them got the firmware): a device on the network is back before its data have been read again.
    QList<FirmwareVersionNumber> runs
        = m_uploader ? m_uploader->reportedFirmwareVersions() : QList<FirmwareVersionNumber>();
    if (runs.isEmpty() && m_device)
        runs << m_device->firmwareVersion();
    const auto differs = [this](const FirmwareVersionNumber &version) { return version != *m_targetVersion; };
    const auto otherVersion = m_targetVersion ? std::find_if(runs.cbegin(), runs.cend(), differs) : runs.cend();
    const auto noFirmware = std::find(runs.cbegin(), runs.cend(), NoFirmware);
    if (succeeded && m_device && otherVersion != runs.cend()) {
        const QString running = otherVersion->toDisplayString();
        qWarning().noquote() << m_device->name() << "runs firmware" << running << "after the update to"
                             << m_targetVersion->toDisplayString();
        m_label->setText(tr("<b>Error:</b> \"%1\" has restarted with firmware version %2 instead of %3: the update "
                            "did not take effect.")
                             .arg(m_device->name().toHtmlEscaped(), running, m_targetVersion->toDisplayString()));
        succeeded = false;
    } else if (succeeded && m_device && noFirmware != runs.cend()) {
        // Back in its boot loader: the device runs no firmware, whichever file was sent.
        qWarning().noquote() << m_device->name() << "runs no firmware after the update";
        m_label->setText(tr("<b>Error:</b> \"%1\" has restarted without a firmware (version %2): the update did not "
                            "take effect.")
                             .arg(m_device->name().toHtmlEscaped(), noFirmware->toDisplayString()));
        succeeded = false;
    }
    setResult(succeeded ? Succeeded : NotSucceeded);
    m_pages->setCurrentIndex(ClosePage);
}

void FirmwareUpdateDialog::reject()
{
    switch (page()) {
    case ProgressPage:
        return;
    case ClosePage:
        done(result());
        return;
    case ConfirmPage:
        break;
    }
    QDialog::reject();
}

FirmwareUpdateDialog::Page FirmwareUpdateDialog::page() const
{
    return Page(m_pages->currentIndex());
}

QString FirmwareUpdateDialog::labelText() const
{
    return m_label->text();
}

int FirmwareUpdateDialog::progressValue() const
{
    return m_progressBar->value();
}
