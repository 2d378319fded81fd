/*
 * Shows a preset's DSP use as coloured bars under a message built from its error reports. Signals
 * of the preset lead either to updateStructure, which decides which bars are visible and then
 * refreshes the numbers, or straight to updateValues, which only refreshes them. The numbers come
 * from a ResourceChecker built anew for each refresh. The functions that draw a bar, its style
 * sheet and the message are static and work without a widget instance.
 */
#include "presetlogic/resourceoverviewwidget.h"

#include "preset/devicepreset.h"
#include "preset/preseterrorreport.h"
#include "preset/tuvtags.h"
#include "presetlogic/resourcechecker.h"
#include "presetlogic/zubdevicehelper.h"
#include "presetlogic/zubpresetcontext.h"
#include "presetlogic/zubpresethelper.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>

namespace {

// The report kind that gets a readable sentence in messageForReports; other kinds show their
// number.
constexpr int SoftRangeViolation = 3;

} // namespace

ResourceOverviewWidget::ResourceOverviewWidget(QWidget *parent)
    : QGroupBox(parent)
    , m_messageLabel(new QLabel(this))
    , m_delayMemBar(new QProgressBar(this))
    , m_firTapsBar(new QProgressBar(this))
    , m_biquadsBar(new QProgressBar(this))
    , m_inputsBar(new QProgressBar(this))
    , m_delayMemCaption(new QLabel(tr("Delay Mem"), this))
    , m_biquadsCaption(new QLabel(tr("Biquads"), this))
    , m_inputsCaption(new QLabel(tr("Inputs"), this))
{
    m_messageLabel->setMinimumHeight(50);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setMargin(0);
    // messageForReports returns HTML, a table or a heading, so the label must not treat it as
    // plain text.
    m_messageLabel->setTextFormat(Qt::RichText);

    m_biquadsBar->setToolTip(tr("Maximum biquads per output"));
    m_firTapsBar->setToolTip(tr("Total number of FIR taps"));
    m_inputsBar->setToolTip(tr("Number of input channels"));
    m_firTapsBar->setMinimum(0);

    auto *layout = new QGridLayout(this);
    // A column span of -1 stretches the message to the right edge, across the caption and bar
    // columns.
    layout->addWidget(m_messageLabel, 0, 0, 1, -1);
    layout->addWidget(m_delayMemCaption, 1, 0);
    layout->addWidget(m_delayMemBar, 1, 1);
    // The layout's widget takes the caption over.
    layout->addWidget(new QLabel(tr("FIR Taps")), 2, 0);
    layout->addWidget(m_firTapsBar, 2, 1);
    layout->addWidget(m_biquadsCaption, 3, 0);
    layout->addWidget(m_biquadsBar, 3, 1);
    layout->addWidget(m_inputsCaption, 4, 0);
    layout->addWidget(m_inputsBar, 4, 1);
}

// The preset must not be null: it is connected and read at once. Until this call m_preset is null,
// and the update slots, which read through it without a test, must not run.
void ResourceOverviewWidget::setPreset(const DevicePreset *preset)
{
    m_preset = preset;
    connect(preset, &DevicePreset::valueChanged, this, &ResourceOverviewWidget::onValueChanged);
    connect(preset, &DevicePreset::structureChanged, this, &ResourceOverviewWidget::updateValues);
    connect(preset, &DevicePreset::presetChanged, this, &ResourceOverviewWidget::updateStructure);
    updateStructure();
}

void ResourceOverviewWidget::onValueChanged(const TreeItemAddress &addr)
{
    // The device type decides whether the inputs bar is shown, so a change of it needs the
    // visibility worked out again. For other values fresh numbers are enough.
    if (addr.lastTag() == ZubPresetContext::DeviceTypeId)
        updateStructure();
    else
        updateValues();
}

void ResourceOverviewWidget::updateStructure()
{
    // Every amplifier type runs its presets in the same image, with its biquads per output and its delay memory; the
    // DSP module has neither.
    const bool amplifier = m_preset->presetTypeId() != ResourceChecker::DspModulePresetType;
    m_biquadsBar->setVisible(amplifier);
    m_biquadsCaption->setVisible(amplifier);
    m_delayMemBar->setVisible(amplifier);
    m_delayMemCaption->setVisible(amplifier);

    const TreeItemAddress deviceType = ZubPresetContext::keyAddress(ZubPresetContext::DeviceTypeId);
    // A preset without a device type in its context is treated as type 0.
    const int deviceTypeId = m_preset->hasAddress(deviceType) ? m_preset->readValue(deviceType).toInt() : 0;
    const bool inputs = Zub::inputMisconfigurationPossible(deviceTypeId);
    m_inputsBar->setVisible(inputs);
    m_inputsCaption->setVisible(inputs);
    // Visibility is settled first, then the numbers, so a bar that has just become visible does
    // not keep the figures of an earlier state.
    updateValues();
}

void ResourceOverviewWidget::updateValues()
{
    const ResourceChecker checker(m_preset);
    updateBar(m_firTapsBar, checker.firTaps());
    // The inputs bar is shown by device type, not by preset type: it has to count every preset it is shown for.
    updateBar(m_inputsBar, checker.inputs());
    // The same test as in updateStructure: the biquads and delay memory bars are hidden for the
    // DSP module, and their resources are not asked then. The two conditions have to change
    // together.
    if (m_preset->presetTypeId() != ResourceChecker::DspModulePresetType) {
        updateBar(m_biquadsBar, checker.biquads());
        updateBar(m_delayMemBar, checker.delayMem());
    }
    m_messageLabel->setText(messageForReports(m_preset->errorReports(), m_preset));
}

QString ResourceOverviewWidget::messageForReports(const QList<PresetErrorReport> &reports, const DevicePreset *preset)
{
    QString rows;
    for (const PresetErrorReport &report : reports) {
        QString text;
        // A soft violation without an address has nothing to name and falls through to the
        // numbered text below.
        if (report.kind == SoftRangeViolation && !report.addresses.isEmpty()) {
            const TreeItemAddress &address = report.addresses.first();
            if (address.lastTag() == TuvTags::TargetDelay) {
                // Past virtual outputs below, the position is not the number the output's tab shows.
                const int output = address.positionOf(TuvTags::Output);
                const QString name = preset ? Zub::nameForOutput(preset, output) : QString();
                // If the preset gives no name, or there is no preset, the position counted from
                // one stands in: position 2 reads "Out 3".
                text = QStringLiteral("\"Target Latency\" (%1) is out of range.")
                           .arg(name.isEmpty() ? QStringLiteral("Out %1").arg(output + 1) : name);
            } else {
                text = address.toString() + QStringLiteral(" out of recommended range.");
            }
        } else {
            // The addresses are appended one after another, so kind 7 with two addresses reads
            // "Preset Error Code 7: first: second".
            text = QStringLiteral("Preset Error Code %1").arg(report.kind);
            for (const TreeItemAddress &address : report.addresses)
                text += QStringLiteral(": ") + address.toString();
        }
        rows += QStringLiteral("<tr><td><img src=\"://resources/warning_16x14.png\"/></td><td>") + text
            + QStringLiteral("</td></tr>");
    }
    // The heading is looked up under the translation context "QObject", not the widget's class. A
    // translation is found by context and source text together, so changing either one loses it.
    if (rows.isEmpty())
        return QCoreApplication::translate("QObject", "<h3 align=center>No range violations</h3>");
    return QStringLiteral("<table>") + rows + QStringLiteral("</table>");
}

QString ResourceOverviewWidget::barStyleSheet(BarFill fill)
{
    // Whatever is neither Good nor AlmostFull gets the red chunk, including a fill level added
    // later.
    const char *chunkBackground = fill == BarFill::Good ? "rgba(69, 130, 230, 0.65)"
        : fill == BarFill::AlmostFull                   ? "rgba(243, 243, 35, 0.85)"
                                                        : "rgba(243, 35, 35, 0.95)";
    return QStringLiteral("QProgressBar { text-align: center; }"
                          "QProgressBar::chunk { background-color: %1; margin: 2px; }")
        .arg(QLatin1String(chunkBackground));
}

void ResourceOverviewWidget::updateBar(QProgressBar *bar, const AbstractResource &resource)
{
    // The maximum is set before the value because QProgressBar ignores a value outside its current
    // range.
    bar->setMaximum(resource.totalAmount());
    const int used = resource.usedAmount();
    const int total = resource.totalAmount();
    const double ratio = double(used) / double(total);
    // The test for at most 1.0 comes first so that NaN, from 0 used of 0, fails it and counts as
    // overfull. Of a total of 4, 3 used gives 0.75 and blue, 4 gives 1.0 and yellow, 5 gives 1.25
    // and red.
    const BarFill fill = ratio <= 1.0 ? (ratio < 0.9 ? BarFill::Good : BarFill::AlmostFull) : BarFill::OverFull;
    bar->setStyleSheet(barStyleSheet(fill));
    // An overfull bar stands at its total, as the real number would be out of range and ignored.
    // The text set below still shows the real use, such as "5 / 4".
    bar->setValue(fill == BarFill::OverFull ? total : used);
    // The number of a bar that is (almost) full sits on the yellow or red chunk: black there, not the desktop's text
    // colour, which is light on a dark desktop. Other bars keep the desktop's colours.
    QPalette palette;
    if (fill != BarFill::Good)
        palette.setColor(QPalette::Text, Qt::black);
    // Set on every call, also for blue bars, so that a bar which drops below 90 % loses the black
    // text it was given before.
    bar->setPalette(palette);
    bar->setFormat(QStringLiteral("%1 / %2").arg(used).arg(total));
}
