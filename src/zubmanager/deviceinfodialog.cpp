#include "zubmanager/deviceinfodialog.h"

#include "comm/device.h"
#include "comm/deviceextensionblocks.h"
#include "comm/submitdevicedatarequest.h"
#include "communication/projectdeviceuploader.h"
#include "modelgui/qelgui.h"
#include "preset/qelexception.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubdevicehelper.h"
#include "zubmanager/vendordatadialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

namespace {
constexpr int NFlags = 7;

QLineEdit *makeDisplay(const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setReadOnly(true);
    return edit;
}
} // namespace

DeviceInfoDialog::DeviceInfoDialog(Device *device, const ZUBDeviceConfigRepo *repo, QWidget *parent)
    : QDialog(parent)
    , m_device(device)
    , m_repo(repo)
{
    setWindowTitle(tr("Device Info"));

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    m_deviceNameLineEdit = new QLineEdit(this);
    m_deviceNameLineEdit->setObjectName(QStringLiteral("deviceNameLineEdit"));
    m_deviceNameLineEdit->setMaxLength(tDeviceData::MaxNameLength);
    form->addRow(tr("Device Name"), m_deviceNameLineEdit);
    m_vendorLineEdit = makeDisplay(QStringLiteral("vendorLineEdit"), this);
    form->addRow(tr("Vendor"), m_vendorLineEdit);
    m_modelLineEdit = makeDisplay(QStringLiteral("modelLineEdit"), this);
    m_modelLineEdit->setPlaceholderText(tr("not set"));
    form->addRow(tr("Model Name"), m_modelLineEdit);
    m_modelIdLineEdit = makeDisplay(QStringLiteral("modelIdLineEdit"), this);
    form->addRow(tr("Model Id"), m_modelIdLineEdit);

    m_deviceIdBox = new QSpinBox(this);
    m_deviceIdBox->setObjectName(QStringLiteral("deviceIdBox"));
    m_deviceIdBox->setRange(0, 65535);
    m_deviceTypeLineEdit = makeDisplay(QStringLiteral("deviceTypeLineEdit"), this);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(m_deviceIdBox);
    typeRow->addWidget(m_deviceTypeLineEdit);
    form->addRow(tr("Device Type"), typeRow);

    m_firmwareVersionLineEdit = makeDisplay(QStringLiteral("firmwareVersionLineEdit"), this);
    form->addRow(tr("Firmware Version"), m_firmwareVersionLineEdit);
    m_serialNoLineEdit = makeDisplay(QStringLiteral("serialNoLineEdit"), this);
    form->addRow(tr("Serial No."), m_serialNoLineEdit);
    m_inputConfigurationLineEdit = makeDisplay(QStringLiteral("inputConfigurationLineEdit"), this);
    form->addRow(tr("Input Configuration"), m_inputConfigurationLineEdit);

    const char *flagLabels[NFlags] = {
        QT_TR_NOOP("Flag 0 (Analog 2)"), QT_TR_NOOP("Flag 1 (AES)"),         QT_TR_NOOP("Flag 2 (Ultimo)"),
        QT_TR_NOOP("Flag 3 (SRC)"),      QT_TR_NOOP("Flag 4 (IntShiftReg)"), QT_TR_NOOP("Flag 5 (ExtShiftReg)"),
        QT_TR_NOOP("Flag 6 (Ext MCU)"),
    };
    for (int bit = 0; bit < NFlags; ++bit) {
        auto *box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("flag%1Box").arg(bit));
        form->addRow(tr(flagLabels[bit]), box);
        m_flagBoxes << box;
    }

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &DeviceInfoDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &DeviceInfoDialog::reject);

    // One copy of each, so that every field shows the same state of the device.
    const DeviceData data = device->deviceData();
    const DeviceDataExtension extension = device->deviceDataExtension();
    m_shownName = data.name();
    m_shownTypeId = data.typeId();
    m_shownFeatures = data.features();
    m_deviceNameLineEdit->setText(data.name());
    // The "unknown" text comes only with a change of the type id.
    m_deviceTypeLineEdit->setText(repo ? repo->deviceNameByTypeId(data.typeId()) : QString());
    m_deviceIdBox->setValue(data.typeId());
    m_firmwareVersionLineEdit->setText(data.firmwareVersion().toDisplayString());
    m_inputConfigurationLineEdit->setText(inputConfigurationText(data));
    // The longest configurations are wider than the other fields; show them whole.
    m_inputConfigurationLineEdit->setMinimumWidth(
        m_inputConfigurationLineEdit->fontMetrics().horizontalAdvance(m_inputConfigurationLineEdit->text()) + 16);
    m_inputConfigurationLineEdit->setCursorPosition(0);
    m_serialNoLineEdit->setText(QString::number(data.serial(), 10));
    m_vendorLineEdit->setText(vendorDisplayText(quint8(data.vendorId())));
    m_modelLineEdit->setText(Zub::modelName(extension));
    m_modelIdLineEdit->setText(Zub::fullModelId(device));

    QPushButton *upload = m_buttonBox->button(QDialogButtonBox::Ok);
    upload->setText(tr("Upload Changes"));
    upload->hide();

    for (int bit = 0; bit < NFlags; ++bit)
        m_flagBoxes.at(bit)->setChecked(data.hasFeature(bit));

    // Connected only now, so that filling the form shows no upload button.
    connect(m_deviceIdBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &DeviceInfoDialog::updateDeviceTypeName);
    for (QCheckBox *box : qAsConst(m_flagBoxes))
        connect(box, &QCheckBox::stateChanged, this, &DeviceInfoDialog::showUploadButton);
    connect(m_deviceIdBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &DeviceInfoDialog::showUploadButton);
    connect(m_deviceNameLineEdit, &QLineEdit::textChanged, this, &DeviceInfoDialog::showUploadButton);
}

DeviceInfoDialog::~DeviceInfoDialog() = default;

QString DeviceInfoDialog::inputConfigurationText(const DeviceData &data)
{
    QStringList parts;
    parts << (data.hasFeature(DeviceData::Analog2Feature) ? tr("2 Channel Analog") : tr("DRC Analog"));
    if (data.hasFeature(DeviceData::AesFeature))
        parts << tr("AES");
    if (data.hasFeature(DeviceData::DanteFeature))
        parts << tr("Dante");
    if (data.hasFeature(DeviceData::SrcFeature))
        parts << tr("SR Converter");
    return parts.join(QStringLiteral(" + "));
}

void DeviceInfoDialog::updateDeviceTypeName(int typeId)
{
    const QString name = m_repo ? m_repo->deviceNameByTypeId(quint16(typeId)) : QString();
    m_deviceTypeLineEdit->setText(name.isEmpty() ? tr("-- unknown --") : name);
}

void DeviceInfoDialog::showUploadButton()
{
    m_buttonBox->button(QDialogButtonBox::Ok)->show();
}

void DeviceInfoDialog::accept()
{
    if (!m_device) {
        reject();
        return;
    }
    DeviceData data = m_device->deviceData();

    bool nameChanged = false;
    // A record without the name's zero byte holds one character more than the field takes: the field showing that
    // name cut is no rename, and writing the cut name would lose its last character.
    // Compared with what was shown: a value another client set meanwhile is not written back.
    const QString name = QelGui::textToStore(m_deviceNameLineEdit, m_shownName);
    if (name != m_shownName) {
        if (!DeviceData::isLatin1Name(name)) {
            QMessageBox::warning(this, tr("Invalid Device Name"), tr("A device name can hold only Latin-1 characters."),
                                 QMessageBox::Ok);
            return;
        }
        try {
            data.setName(name);
        } catch (const IllegalDeviceName &) {
            // Nothing is sent; the user may correct the name.
            QMessageBox::warning(this, tr("Invalid Device Name"),
                                 tr("A device name needs 1 to %1 characters.").arg(tDeviceData::MaxNameLength),
                                 QMessageBox::Ok);
            return;
        }
        nameChanged = true;
    }

    // Only the flags and the type the user changed are taken from the form: the device may have come back meanwhile
    // with other hardware (a card fitted while it was off), or had them set by another client. Bits 7 to 31 have no
    // box; they are written as 0.
    constexpr quint32 BoxBits = (1u << NFlags) - 1;
    const quint32 boxes = featureWordOf(m_flagBoxes);
    const quint32 edited = (boxes ^ m_shownFeatures) & BoxBits;
    const quint32 features = ((data.features() & ~edited) | (boxes & edited)) & BoxBits;
    const auto boxTypeId = quint16(m_deviceIdBox->value());
    const quint16 typeId = boxTypeId != m_shownTypeId ? boxTypeId : data.typeId();
    bool hardwareChanged = false;
    if (data.typeId() != typeId || data.features() != features) {
        data.data().setTypeId(typeId);
        data.data().setFeatures(features);
        hardwareChanged = true;
    }
    // Unplugged while the dialog was open: another device may have taken its line since, and would take the changes.
    if ((hardwareChanged || nameChanged) && !m_device->isOnline()) {
        QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("Failed Setting Device Info"),
                                     tr("%1 is no longer connected. Nothing was sent.").arg(m_device->name()));
        // The changes stay, to be uploaded once the device is back.
        return;
    }
    // An upload writes its own identity to the device; the record made here from what the device held before would
    // go behind it and put the old identity (its vendor id among it) back.
    if ((hardwareChanged || nameChanged)
        && ProjectDeviceUploader::refuseWhileUploadRuns(m_device, this, tr("Failed Setting Device Info"),
                                                        "Device Info not sent:"))
        return;

    m_buttonBox->setEnabled(false);
    if (hardwareChanged) {
        SubmitDeviceDataRequest *request
            = m_device->submitDeviceDataExtension(makeIdentityBlock(features, typeId, data.serial(), data.vendorId()));
        if (!request) {
            onWriteFailed(BasicRequest::ErrorProcessing);
            return;
        }
        connect(request, &BasicRequest::finished, this, [this, data, nameChanged] {
            if (m_ended)
                return;
            // The record goes after the block, so it carries the new type id and flags as well as the name.
            if (nameChanged)
                writeDeviceData(data);
            else
                reject();
        });
        connect(request, &BasicRequest::failed, this, &DeviceInfoDialog::onWriteFailed);
    } else if (nameChanged) {
        writeDeviceData(data);
    } else {
        reject();
    }
}

void DeviceInfoDialog::done(int result)
{
    // Writes still running end without the dialog, and no further write starts.
    m_ended = true;
    QDialog::done(result);
}

void DeviceInfoDialog::writeDeviceData(const DeviceData &data)
{
    if (!m_device) {
        reject();
        return;
    }
    SubmitDeviceDataRequest *request = m_device->submitDeviceData(data);
    if (!request) {
        onWriteFailed(BasicRequest::ErrorProcessing);
        return;
    }
    connect(request, &BasicRequest::finished, this, [this] {
        if (!m_ended)
            reject();
    });
    connect(request, &BasicRequest::failed, this, &DeviceInfoDialog::onWriteFailed);
}

void DeviceInfoDialog::onWriteFailed(BasicRequest::FailureReason reason)
{
    if (m_ended)
        return;
    const QString deviceName = m_device ? m_device->name() : QString();
    const QString text = reason == BasicRequest::TimedOut
        ? tr("I couldn't get an answer from %1 to our request for changing the Device Info.").arg(deviceName)
        : tr("Setting Device Info on %1 failed due to a system error.").arg(deviceName);
    // The changes typed in stay for another upload (a device busy or restarting), which writes what the device does
    // not hold yet; Close drops them.
    m_buttonBox->setEnabled(true);
    QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("Failed Setting Device Info"), text);
}
