/*
 * Fits a preset's channels to the hardware of a device, working directly on the children of the
 * device item. adaptPresetToDevice turns feature bits into channel counts, lets
 * trimNonDanteChannels and setDanteInstalled write the "installed" values, and then clears delay
 * exclusions for old firmware. The query functions read back the same "installed" values and
 * hardware numbers. Muting and supplementing hardware outputs are separate steps that
 * adaptPresetToDevice does not run.
 */
#include "deviceadaptation.h"

#include "preset/devicedata.h"
#include "preset/devicepreset.h"
#include "preset/firmwareversionnumber.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <QDebug>
#include <QList>

namespace Sorrelby {

namespace {

using namespace TuvTags;

const FirmwareVersionNumber FirstFirmwareWithDelayExclusion(1, 2, 0, 102);

QList<TreeItem *> channels(const DevicePreset *preset, const QString &tag)
{
    return preset->deviceItem()->childrenByXmlTag(tag);
}

QString hardwareTag(const QString &channelTag)
{
    // Any tag other than Input is treated as an output.
    return channelTag == Input ? QString(Hardwareinput) : QString(Hardwareoutput);
}

bool isInstalled(const TreeItem *channel)
{
    return channel->getChildData(Installed).toBool();
}

bool isAnalogChannel(const TreeItem *item, const QString &tag)
{
    const QString hardware = hardwareTag(tag);
    // The order matters: null, tag and presence of the child are tested before its value is read.
    return item && item->xmlTag() == tag && item->hasChild(hardware)
        && item->child(hardware, 0)->binaryExportValue() < FirstDigitalHardwareNumber;
}

} // namespace

void adaptPresetToDevice(DevicePreset *preset, const DeviceData &data)
{
    const bool sixteenInputs = data.hasFeature(SixteenInputsFeature);
    const bool sixteenOutputs = data.hasFeature(SixteenOutputsFeature);
    // The base is 8 inputs: one of the two extra features gives 12, both give 16. That 16 differs
    // from SixteenInputsFeature, which also puts inputs 8 to 15 on digital hardware numbers.
    const int nInputs = sixteenInputs
        ? 16
        : 8 + 4 * int(data.hasFeature(FourMoreInputsFeature)) + 4 * int(data.hasFeature(FourFurtherInputsFeature));
    const int nOutputs = sixteenOutputs ? 16 : 8 + 8 * int(data.hasFeature(EightMoreOutputsFeature));
    trimNonDanteChannels(preset, Input, nInputs, sixteenInputs);
    trimNonDanteChannels(preset, Output, nOutputs, sixteenOutputs);
    setDanteInstalled(preset, data.hasFeature(DanteFeature));

    if (data.firmwareVersion() < FirstFirmwareWithDelayExclusion) {
        RoutingMatrix *matrix = preset->routingMatrix();
        for (int i = 0; i < matrix->inputCount(); ++i) {
            for (int o = 0; o < matrix->outputCount(); ++o) {
                // Only excluded crosspoints are touched; the others keep their delay.
                if (matrix->excludeFromDelay(i, o)) {
                    matrix->setExcludeFromDelay(i, o, false);
                    matrix->setDelay(i, o, 0.0);
                }
            }
        }
    }
}

void muteNotInstalledChannels(DevicePreset *preset)
{
    for (const QString &tag : {QString(Input), QString(Output)}) {
        for (TreeItem *channel : channels(preset, tag)) {
            // Installed channels keep their mute as it is, so nothing is unmuted here.
            if (!isInstalled(channel))
                channel->setChildDataFromVariant(Mute, true);
        }
    }
}

void supplementHardwareOutputs(DevicePreset *preset)
{
    const QList<TreeItem *> outputs = channels(preset, Output);
    for (int o = 0; o < outputs.size(); ++o) {
        TreeItem *hardware = outputs.at(o)->child(Hardwareoutput, 0);
        // The test is for empty text and not for zero, because 0 is the proper hardware number of
        // output 0.
        if (!hardware->data().toString().isEmpty())
            continue;
        qDebug().noquote() << "Supplementing hwoutput" << o << "to" << preset->getName();
        // Output 15 gets 15, output 16 gets 24.
        hardware->setDataFromBinaryImported(o < NonDanteChannels ? o : o + DigitalHardwareOffset);
    }
}

void trimNonDanteChannels(DevicePreset *preset, const QString &tag, int count, bool digital9To16)
{
    const QList<TreeItem *> all = channels(preset, tag);
    const QString hardware = hardwareTag(tag);
    const int n = qMin(int(all.size()), NonDanteChannels);
    for (int i = 0; i < n; ++i) {
        TreeItem *channel = all.at(i);
        // With a count of 12, channels 0 to 11 become installed and 12 to 15 not, whatever they
        // were before.
        channel->setChildDataFromVariant(Installed, i < count);
        // Channels 0 to 7 keep their hardware number. Channel 8 gets 16 when digital and 8
        // otherwise.
        if (i >= 8)
            channel->setChildDataFromBinaryImported(hardware, digital9To16 ? i + DigitalHardwareOffset : i);
    }
}

void setDanteInstalled(DevicePreset *preset, bool installed)
{
    for (const QString &tag : {QString(Input), QString(Output)}) {
        const QList<TreeItem *> all = channels(preset, tag);
        // With 16 channels or fewer the loop does not run.
        for (int i = NonDanteChannels; i < all.size(); ++i)
            all.at(i)->setChildDataFromVariant(Installed, installed);
    }
}

bool isDanteInstalled(const DevicePreset *preset)
{
    // One input can answer for all Dante channels because setDanteInstalled gives them the same
    // value.
    return isInstalled(preset->deviceItem()->child(Input, NonDanteChannels));
}

int nInstalledNonDanteChannels(const DevicePreset *preset, const QString &tag)
{
    const QList<TreeItem *> all = channels(preset, tag);
    const int n = qMin(int(all.size()), NonDanteChannels);
    int installed = 0;
    // Counting stops at the first gap: if 0 to 7 and 9 are installed but 8 is not, the result is
    // 8.
    while (installed < n && isInstalled(all.at(installed)))
        ++installed;
    return installed;
}

bool isDigital9To16(const DevicePreset *preset, const QString &tag)
{
    // Channel 12 lies in the range that trimNonDanteChannels renumbers as a whole, to 20 when
    // digital and 12 otherwise.
    const TreeItem *channel12 = preset->deviceItem()->child(tag, 12);
    return channel12->child(hardwareTag(tag), 0)->binaryExportValue() >= FirstDigitalHardwareNumber;
}

bool isAnalogInput(const TreeItem *item)
{
    return isAnalogChannel(item, Input);
}

bool isAnalogOutput(const TreeItem *item)
{
    return isAnalogChannel(item, Output);
}

} // namespace Sorrelby
