/*
 * Shows the stored facts of one measurement and lets the user edit its voltage. A new row or
 * distance is shown at once or, while the display is hidden in a visible window, marked as pending
 * until showEvent() loads it. Loading copies the facts from the model into members, from which the
 * labels and then the status icon are derived, so a changed distance needs just the last step.
 * Edits go to the model and come back through its change signal; m_isUpdating and signal blockers
 * keep values set by the program from being stored as edits.
 */
#include "zubdeveloper/project/measurementinfodisplay.h"

#include "editorwidgets/ewhelpers.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/qelgui.h"
#include "modelgui/userprompt.h"
#include "zubdeveloper/project/measurementlistmodel.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpacerItem>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

using EWHelpers::named;

namespace {

// General notation with 6 significant digits, trailing zeros dropped: 48000 Hz reads "48 kHz".
QString number(double value)
{
    // Large or tiny values switch to an exponent: 44.1 gives "44.1", 2.345678 gives "2.34568", and
    // 0.00001 gives "1e-05".
    return QString::number(value, 'g', 6);
}

// A layout takes a widget's own minimum width over its text's, so a fixed minimum would let a long figure be cut.
void setFigure(QLabel *label, const QString &text)
{
    constexpr int MinimumWidth = 50;
    // The text is set first because the size hint is computed from it. A shorter figure later lets
    // the minimum shrink again, down to 50 pixels.
    label->setText(text);
    label->setMinimumWidth(std::max(MinimumWidth, label->sizeHint().width()));
}

} // namespace

MeasurementInfoDisplay::MeasurementInfoDisplay(MeasurementListModel *model, QWidget *parent)
    : QFrame(parent)
    , m_model(model)
    , m_statusIcon(named(new QLabel(this), "statusIcon"))
    , m_samplingRateLabel(named(new QLabel(QStringLiteral("- kHz"), this), "samplingRateLabel"))
    , m_samplesLabel(named(new QLabel(QStringLiteral("-"), this), "samplesLabel"))
    , m_impulseStartLabel(named(new QLabel(QStringLiteral("- ms"), this), "impulseStartLabel"))
    , m_offsetLabel(named(new QLabel(QStringLiteral("- ms"), this), "offsetLabel"))
    // The display sits in a scrolling pane: a wheel turned to scroll it must not rewrite the measurement's voltage.
    , m_voltageBox(named(new CautiousDoubleSpinBox(this), "voltageBox"))
{
    setObjectName(QStringLiteral("MeasurementInfoDisplay"));
    resize(331, 66);
    setFrameShape(QFrame::StyledPanel);
    // Set here directly because showState() skips a state that is already current, and m_state
    // starts as StateNone.
    m_statusIcon->setPixmap(pixmapForState(StateNone));
    m_samplingRateLabel->setMinimumWidth(50);
    m_samplesLabel->setMinimumWidth(50);
    m_offsetLabel->setMinimumWidth(50);
    m_voltageBox->setMinimum(0.01);
    m_voltageBox->setSingleStep(0.1);
    m_voltageBox->setValue(1.0);
    m_voltageBox->setSuffix(QStringLiteral(" V"));
    // Without keyboard tracking the box reports a typed value when the entry is finished.
    // Otherwise typing 12.5 would store 1 and 12 in the project on the way.
    m_voltageBox->setKeyboardTracking(false);

    auto *grid = named(new QGridLayout(this), "gridLayout");
    grid->setVerticalSpacing(3);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->addWidget(m_statusIcon, 0, 0, 3, 1);
    grid->addWidget(named(new QLabel(tr("Sampling Rate:"), this), "label"), 0, 1);
    grid->addWidget(m_samplingRateLabel, 0, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3, 2, 1);
    grid->addWidget(named(new QLabel(tr("Samples:"), this), "label_2"), 0, 4);
    grid->addWidget(m_samplesLabel, 0, 5);
    grid->addWidget(named(new QLabel(tr("Impulse Start:"), this), "label_4"), 1, 1);
    grid->addWidget(m_impulseStartLabel, 1, 2);
    grid->addWidget(named(new QLabel(tr("Impulse Centre:"), this), "label_3"), 1, 4);
    grid->addWidget(m_offsetLabel, 1, 5);
    grid->addWidget(named(new QLabel(tr("Voltage:"), this), "label_5"), 2, 1);
    grid->addWidget(m_voltageBox, 2, 2);

    // Connected after the initial value of 1.0 is set, so constructing the display writes nothing
    // to the model.
    connect(m_voltageBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &MeasurementInfoDisplay::onVoltageEdited);
    if (m_model)
        connect(m_model, &MeasurementListModel::measurementVoltageChanged, this,
                &MeasurementInfoDisplay::onMeasurementVoltageChanged);
}

MeasurementInfoDisplay::~MeasurementInfoDisplay() = default;

// Returns the icon from a cache indexed by the state's number, so the order of the file names must
// follow the enumeration: 0 none, 1 warning, 2 ok.
QPixmap MeasurementInfoDisplay::pixmapForState(MeasurementState state) const
{
    static const char *const files[] = {"://resources/mono/block32.png", "://resources/mono/warning32.png",
                                        "://resources/mono/check32.png"};
    const int n = int(state);
    // The enumeration could carry a cast value; checking it first keeps both arrays from being
    // read out of bounds.
    if (n < 0 || n >= int(std::size(files)))
        return QPixmap();
    QPixmap &pixmap = m_statePixmaps[n];
    if (pixmap.isNull())
        pixmap.load(QString::fromLatin1(files[n]));
    return pixmap;
}

void MeasurementInfoDisplay::setMeasurementRow(int row)
{
    if (row < 0 || !m_model)
        return;
    // Column 0 holds the id. The display keeps the id and not the row, because rows shift when
    // measurements are removed.
    m_measurementId = m_model->data(m_model->index(row, 0)).toInt();
    // The id changes at once, but the facts in the members still belong to the earlier measurement
    // until loadMeasurement() runs.
    if (defersRefresh()) {
        m_refreshPending = true;
        return;
    }
    loadMeasurement();
}

void MeasurementInfoDisplay::loadMeasurement()
{
    m_refreshPending = false;
    // Loading shows the stored voltage; only the user's edits are written back.
    m_isUpdating = true;
    // Resets the flag on every way out of the function, an exception included; a flag left set
    // would make onVoltageEdited() ignore the user's edits from then on.
    struct Clear
    {
        bool &flag;
        ~Clear() { flag = false; }
    } clear {m_isUpdating};
    if (m_measurementId != 0) {
        m_samplingMetaData = m_model->samplingForId(m_measurementId);
        m_delay_ms = m_model->computedDelayForId(m_measurementId);
        m_impulseStart_ms = m_model->computedImpulseStartForId(m_measurementId);
        m_voltageBox->setEnabled(true);
        m_voltageBox->setValue(m_model->measurementVoltageForId(m_measurementId));
    } else {
        // Without a measurement there is no voltage to edit. The sampling, delay and start members
        // keep their old values here, so the functions below test the id before they use them.
        m_voltageBox->setEnabled(false);
        m_voltageBox->setValue(0.0);
    }
    updateDistanceRelatedValues();
}

void MeasurementInfoDisplay::setMeasurementDistance(double distance_ms)
{
    m_measurementDistance_ms = distance_ms;
    // With a refresh pending, the facts do not yet belong to the current id, and a state computed
    // now would mix the two. The new distance is already stored, so the later load takes it into
    // account.
    if (m_refreshPending || defersRefresh()) {
        m_refreshPending = true;
        return;
    }
    updateState();
}

bool MeasurementInfoDisplay::defersRefresh() const
{
    // In a window that is itself not shown, the answer is false and the facts are loaded right
    // away.
    return !isVisible() && window()->isVisible();
}

void MeasurementInfoDisplay::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (m_refreshPending)
        loadMeasurement();
}

void MeasurementInfoDisplay::onVoltageEdited(double value)
{
    // Ignores the changes that loadMeasurement() makes to the box, and edits without a measurement
    // to write to.
    if (m_isUpdating || m_measurementId == 0 || !m_model)
        return;
    // On success the model emits its change signal, which brings the value back to
    // onMeasurementVoltageChanged(); there it equals the shown one and changes nothing.
    if (m_model->setMeasurementVoltageForId(m_measurementId, value))
        return;
    // The curves, the FIR designs and the saved project keep the stored voltage: the box shows it again.
    const double stored = m_model->measurementVoltageForId(m_measurementId);
    {
        // Blocked so that restoring the old voltage does not count as another edit and try to
        // store it again.
        const QSignalBlocker blocker(m_voltageBox);
        m_voltageBox->setValue(stored);
    }
    UserPrompt::current().tell(
        this, QMessageBox::Warning, tr("Voltage Not Stored"),
        QelGui::plainForAutoText(tr("The voltage of the measurement \"%1\" could not be stored in the project. It "
                                    "stays at %2 V.")
                                     .arg(m_model->nameById(m_measurementId))
                                     .arg(stored)));
}

void MeasurementInfoDisplay::onMeasurementVoltageChanged(int id, double value)
{
    if (id != m_measurementId)
        return;
    const double shown = m_voltageBox->value();
    // Compares relative to the smaller of the two: 2.0 against 2.5 gives 5e11, far above 2.0, so
    // the box is updated, while two equal values, zeros included, give 0 and end here.
    if (std::abs(shown - value) * 1e12 <= std::min(std::abs(shown), std::abs(value)))
        return;
    // The value is already stored in the model, so the box must not report it as an edit.
    const QSignalBlocker blocker(m_voltageBox);
    m_voltageBox->setValue(value);
}

void MeasurementInfoDisplay::updateDistanceRelatedValues()
{
    // An import refuses a grid of fewer than two samples: such a grid is a measurement whose data no longer parse.
    if (m_measurementId == 0 || !hasReadableData()) {
        setFigure(m_offsetLabel, QStringLiteral("- ms"));
        m_impulseStartLabel->setText(QStringLiteral("- ms"));
        setFigure(m_samplesLabel, QStringLiteral("-"));
        setFigure(m_samplingRateLabel, QStringLiteral("- kHz"));
        updateState();
        return;
    }
    // The rate is stored in Hz and shown in kHz, so 44100 reads "44.1 kHz".
    setFigure(m_offsetLabel, number(m_delay_ms) + QStringLiteral(" ms"));
    m_impulseStartLabel->setText(number(m_impulseStart_ms) + QStringLiteral(" ms"));
    setFigure(m_samplesLabel, QString::number(m_samplingMetaData.nSamples()));
    setFigure(m_samplingRateLabel, number(m_samplingMetaData.sampleRate / 1000.0) + QStringLiteral(" kHz"));
    updateState();
}

// The checks run from the most basic to the most specific, and the first that applies decides: no
// measurement, unreadable data, a foreign sampling grid, then the distance. A grid warning
// therefore hides a distance warning.
void MeasurementInfoDisplay::updateState()
{
    if (m_measurementId == 0) {
        showState(StateNone, QString());
        return;
    }
    if (!hasReadableData()) {
        showState(StateWarning, tr("The data of this measurement cannot be read.\nImport the measurement again."));
        return;
    }
    // A default-constructed object serves as the reference grid. The sample counts must be equal,
    // and the rates may differ by rounding alone: at 48000 Hz the tolerance is about 1e-11 Hz.
    const QelAlgo::SamplingMetaData standard;
    const bool standardGrid = m_samplingMetaData.nSamples() == standard.nSamples()
        && std::abs(m_samplingMetaData.sampleRate - standard.sampleRate)
            <= m_samplingMetaData.sampleRate * std::numeric_limits<double>::epsilon();
    if (!standardGrid) {
        showState(StateWarning,
                  tr("The sampling data of this measurement do not match\nthe current preset (%1 kHz, %2 samples).\n"
                     "It will be interpolated for FIR calculation.")
                      .arg(number(standard.sampleRate / 1000.0))
                      .arg(standard.nSamples()));
    } else if (m_measurementDistance_ms > m_impulseStart_ms) {
        // The impulse cannot arrive before the sound has covered the distance: 3.0 ms of distance
        // against a start at 2.5 ms warns, while equal values pass.
        showState(StateWarning, tr("The detected offset is smaller than\nthe specified microphone distance."));
    } else {
        showState(StateOk, QString());
    }
}

bool MeasurementInfoDisplay::hasReadableData() const
{
    return m_samplingMetaData.nSamples() >= 2;
}

void MeasurementInfoDisplay::showState(MeasurementState state, const QString &toolTip)
{
    // The tool tip is compared too, because different warnings share StateWarning and differ just
    // in their text.
    if (state == m_state && toolTip == m_statusIcon->toolTip())
        return;
    m_state = state;
    m_statusIcon->setPixmap(pixmapForState(state));
    m_statusIcon->setToolTip(toolTip);
}
