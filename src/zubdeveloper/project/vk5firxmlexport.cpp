/*
 * Turns the mapped outputs of a preset into an XML document with one channel-data element per fed
 * channel, and stores it as a file. exportPresetToVk5Xml leads the run: it reads the mapping,
 * refuses a preset that exceeds the module's resources, has presetToVk5Xml build the whole
 * document in memory, encrypts it on request and saves it last. A channel that cannot be written
 * raises a Vk5ExportError, which the export turns into false and a reason, while a direct caller
 * of presetToVk5Xml has to catch it.
 */
#include "zubdeveloper/project/vk5firxmlexport.h"

#include "preset/aescrypt.h"
#include "preset/devicepreset.h"
#include "preset/devicevalue.h"
#include "preset/floatvector.h"
#include "preset/treeitem.h"
#include "preset/treeitemaddress.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/resourcechecker.h"
#include "presetlogic/zubpresetrules.h"
#include "tools/filesaver.h"

#include <QDebug>
#include <QDomDocument>

#include <cmath>

namespace {

// Six significant digits, fixed or exponent form, whichever is shorter, trailing zeros dropped.
QString number(double value)
{
    // QString::number ignores the locale, so the decimal sign is a point on every system;
    // 0.00001234567 becomes 1.23457e-05.
    return QString::number(value, 'g', 6);
}

// An empty unit leaves the attribute out. The value goes in as a text node, so the serialiser
// escapes characters such as "&" in a preset name.
void appendValue(QDomDocument &document, QDomElement &parent, const QString &name, const QString &unit,
                 const QString &value)
{
    QDomElement element = document.createElement(name);
    if (!unit.isEmpty())
        element.setAttribute(QStringLiteral("unit"), unit);
    element.appendChild(document.createTextNode(value));
    parent.appendChild(element);
}

// The text of a value the module takes as it stands. A value that no device may have is refused, as the amplifiers'
// images refuse it: a threshold of "nan" or of 0 W would leave the speaker unguarded, a delay of "nan" or beyond
// the module's delay line would leave the channel out of time. `what` names the kind of value in the message.
QString checkedValueText(const TreeItem *item, const QString &tag, int channel, const QString &what)
{
    const TreeItem *child = item->childOrNull(tag);
    // Receives the value as the device would hold it; used further down for whole counts.
    qint32 deviceInteger = 0;
    const QString refusal = child ? child->description()->deviceValueRefusal(child->data(), &deviceInteger)
                                  : QStringLiteral("is missing");
    if (!refusal.isEmpty()) {
        // A missing child cannot name itself, so its name is put together from the parent's name
        // and the tag.
        const QString name
            = child ? DeviceValue::itemName(child) : DeviceValue::itemName(item) + QLatin1Char('/') + tag;
        const QString value = child ? QStringLiteral(" = %1").arg(child->data().toString()) : QString();
        throw Vk5ExportError(
            QStringLiteral("The %1 %2%3 of channel %4 %5.").arg(what, name, value).arg(channel + 1).arg(refusal));
    }
    // The module reads a whole count (samples, seconds) where the description keeps one: a fraction is rounded as the
    // amplifiers' images round it, not handed on for the module to misread.
    const TreeItemDescription *description = child->description();
    // With a factor or an offset the device integer is on another scale than the stored value, so
    // it may replace the stored text only when both are neutral.
    if (description->qType() == QMetaType::Int && description->transformFactor() == 1.0
        && description->transformOffset() == 0.0)
        return QString::number(deviceInteger);
    return child->data().toString();
}

QString limiterValueText(const TreeItem *item, const QString &tag, int channel)
{
    return checkedValueText(item, tag, channel, QStringLiteral("limiter value"));
}

} // namespace

Vk5ExportError::Vk5ExportError(const QString &message)
    : QelException(message)
{
}

// An entry that the preset lacks reads as -1, the same as an unmapped channel, so the list has
// nChannels entries even for a preset without any map.
QList<int> Vk5FirXmlExport::channelMapping(const DevicePreset *preset)
{
    QList<int> mapping;
    for (int k = 0; k < nChannels; ++k) {
        const TreeItemAddress address {TuvTags::Device, TuvTags::OutputMap, k};
        mapping << (preset->hasAddress(address) ? preset->readValue(address).toInt() : -1);
    }
    return mapping;
}

bool Vk5FirXmlExport::exportPresetToVk5Xml(const DevicePreset *preset, const QString &fileName, bool encrypt,
                                           QString *error) const
{
    // Logs the reason, hands it over if the caller asked for it, and returns false, so that an
    // early exit is a single return statement.
    const auto fail = [error](const QString &reason) {
        qWarning().noquote() << "VK5 FIR export failed:" << reason;
        if (error)
            *error = reason;
        return false;
    };
    if (!preset)
        return fail(QStringLiteral("There is no preset to export."));
    const QList<int> mapping = channelMapping(preset);
    qDebug() << "Exporting to" << fileName << ", mapping:" << mapping;
    // The module could not load a file whose channels need more than it has.
    const QString exceeded = ResourceChecker(preset).exceededResources();
    if (!exceeded.isEmpty())
        return fail(QStringLiteral("The preset needs more of the module's DSP than it has: %1").arg(exceeded));
    QByteArray document;
    // Nothing has been written at this point, so a refused channel leaves an existing file as it
    // was. The base class is caught, which covers Vk5ExportError and other errors raised while the
    // preset is read.
    try {
        document = presetToVk5Xml(preset, mapping);
    } catch (const QelException &e) {
        return fail(e.message());
    }
    const QByteArray content = encrypt ? AesCrypt::encrypt(document, AesCrypt::commonFileKey()) : document;
    QString saveError;
    if (!FileSaver::save(fileName, content, &saveError))
        return fail(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, saveError));
    return true;
}

// The position in outputMap is the channel and the value is the output: {1, -1, 0} writes channel
// 0 from output 1 and channel 2 from output 0, and no element for channel 1. One channel that
// cannot be written gives up the whole document.
QByteArray Vk5FirXmlExport::presetToVk5Xml(const DevicePreset *preset, const QList<int> &outputMap) const
{
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = document.createElement(QStringLiteral("vk5-firdata"));
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    document.appendChild(root);
    appendValue(document, root, QStringLiteral("name"), QString(), preset->getName());
    // The rate the coefficients are designed and the delays counted at, whatever rate the preset stores.
    appendValue(document, root, QStringLiteral("samplingrate"), QString(), QString::number(Zub::DelayCountRate));

    for (int channel = 0; channel < outputMap.size(); ++channel) {
        const int output = outputMap.at(channel);
        if (output < 0)
            continue;
        // The index is checked before the item is fetched, since a stored mapping can name an
        // output that the preset no longer has.
        const TreeItem *item = output < preset->nOutputs() ? preset->outputItem(output) : nullptr;
        if (!item) {
            throw Vk5ExportError(QStringLiteral("Channel %1 is mapped to output %2, which the preset does not have.")
                                     .arg(channel + 1)
                                     .arg(output + 1));
        }
        const TreeItem *rmsLimiter = item->child(TuvTags::Rmslimiter, 0);
        const TreeItem *peakLimiter = item->child(TuvTags::Peaklimiter, 0);
        // Both items are dereferenced when their thresholds are read below, so they have to exist.
        if (!rmsLimiter || !peakLimiter) {
            throw Vk5ExportError(
                QStringLiteral("Output %1 of channel %2 has no limiter settings.").arg(output + 1).arg(channel + 1));
        }
        // With its FIR switched off the output runs none, whatever it still stores: it passes its signal unchanged.
        const TreeItem *crossover
            = item->hasChild(TuvTags::CrossoverFir) ? item->child(TuvTags::CrossoverFir, 0) : nullptr;
        // An output without any crossover item counts as switched off as well. Its single
        // coefficient 1 then gives a peak of 1, a gain of 0 dB and one line "1".
        const bool firOff = !crossover || !crossover->getChildData(TuvTags::Active).toBool();
        const FloatVector coefficients
            = firOff ? FloatVector(QVector<float> {1.f}) : item->getChildData(TuvTags::Fir).value<FloatVector>();
        // The earliest coefficient of the largest magnitude is the peak.
        float peak = 0.f;
        // Tracked apart from the peak: a NaN fails the comparison below, so it would pass through
        // the peak search unnoticed.
        bool finite = true;
        for (float c : coefficients) {
            finite = finite && std::isfinite(c);
            if (std::fabs(c) > peak)
                peak = std::fabs(c);
        }
        if (!finite) {
            throw Vk5ExportError(QStringLiteral("The FIR of output %1 (channel %2) holds a value that is not a number.")
                                     .arg(output + 1)
                                     .arg(channel + 1));
        }
        // An empty FIR ends here too, because the loop then leaves the peak at 0. Both the
        // reciprocal and the logarithm below need a peak above zero.
        if (!(peak > 0.f)) {
            throw Vk5ExportError(
                QStringLiteral("The FIR of output %1 (channel %2) has no coefficient other than zero.")
                    .arg(output + 1)
                    .arg(channel + 1));
        }
        // A positive peak can still be too small: below about 2.9e-39 the reciprocal exceeds the
        // range of a float and becomes infinite.
        const float reciprocal = 1.f / peak;
        if (!std::isfinite(reciprocal)) {
            throw Vk5ExportError(QStringLiteral("The FIR of output %1 (channel %2) is too small to be normalised.")
                                     .arg(output + 1)
                                     .arg(channel + 1));
        }

        QDomElement channelData = document.createElement(QStringLiteral("channel-data"));
        // Counts from 0 in the file, while the error messages count channels and outputs from 1.
        channelData.setAttribute(QStringLiteral("number"), QString::number(channel));
        root.appendChild(channelData);

        // Carries the level that the normalisation takes out of the coefficients: a peak of 0.5 is
        // written as -6.0206 dB, and the coefficients are doubled.
        const float gain = 20.f * std::log10(peak);
        appendValue(document, channelData, QStringLiteral("passband-gain"), QStringLiteral("dB"), number(gain));
        appendValue(document, channelData, QStringLiteral("downsampling"), QString(), QStringLiteral("1"));
        appendValue(document, channelData, QStringLiteral("pre-delay"), QString(),
                    checkedValueText(item, TuvTags::Delay, channel, QStringLiteral("delay")));

        QDomElement limiter = document.createElement(QStringLiteral("limiter"));
        limiter.setAttribute(QStringLiteral("reference"), QStringLiteral("amp-output"));
        channelData.appendChild(limiter);
        // The amplifier's figures and the impedance come from the output item, the speaker's
        // thresholds and the time from its two limiter items. Each value passes the device check,
        // and a refusal throws.
        appendValue(document, limiter, QStringLiteral("amp-gain"), QStringLiteral("dB"),
                    limiterValueText(item, TuvTags::Extgain, channel));
        appendValue(document, limiter, QStringLiteral("amp-rms-power"), QStringLiteral("W"),
                    limiterValueText(item, TuvTags::Maxw, channel));
        appendValue(document, limiter, QStringLiteral("speaker-rms-power"), QStringLiteral("W"),
                    limiterValueText(rmsLimiter, TuvTags::Powerthreshold, channel));
        appendValue(document, limiter, QStringLiteral("speaker-rms-time"), QStringLiteral("s"),
                    limiterValueText(rmsLimiter, TuvTags::Timeconstant, channel));
        appendValue(document, limiter, QStringLiteral("speaker-peak-power"), QStringLiteral("W"),
                    limiterValueText(peakLimiter, TuvTags::Powerthreshold, channel));
        appendValue(document, limiter, QStringLiteral("impedance"), QString(),
                    limiterValueText(item, TuvTags::Impedance, channel));

        QString text;
        // Only an estimate of the text length per coefficient, to avoid repeated reallocation;
        // longer numbers still fit, as the string grows.
        text.reserve(coefficients.size() * 12);
        // Last coefficient first: {0.25, 0.5, -0.125} has the peak 0.5 and the reciprocal 2, and
        // becomes the lines -0.25, 1 and 0.5.
        for (auto it = coefficients.crbegin(); it != coefficients.crend(); ++it) {
            text += number(double(*it * reciprocal));
            text += QLatin1Char('\n');
        }
        appendValue(document, channelData, QStringLiteral("coeffs"), QString(), text);
    }
    return document.toByteArray(1);
}
