/*
 * Builds the plan's tool bar, turns its two band boxes into a frequency band for the simulation
 * and passes zoom, fit and mode on as signals. A new band type refills the band box, which then
 * selects the band nearest to the last frequency; that selection, through onBandSelected(),
 * updates both the remembered frequency and the simulation. The constructor fills the boxes before
 * it connects them, so it makes these updates itself. The move button's checked state is the only
 * record of the mode here, and the view and the tool bar keep each other in step through
 * modeChanged and setMode().
 */
#include "system/views/topviewplotcontrol.h"

#include "modelgui/palette.h"
#include "system/prediction/dinfrequencyband.h"
#include "system/prediction/simulation.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace {
// Stored as item data in signalBox, so the choice doesn't depend on the order of the rows.
constexpr int SignalOff = 1;
constexpr int SignalOn = 2;
} // namespace

// The tool bar's widgets, laid out as the designer drew them.
struct TopViewPlotControl::Form
{
    QHBoxLayout *horizontalLayout;
    QHBoxLayout *horizontalLayout_2;
    QPushButton *zoomInButton;
    QPushButton *zoomOutButton;
    QPushButton *fitToScenarioButton;
    QComboBox *signalBox;
    QComboBox *bandSelectorBox;
    QComboBox *bandTypeBox;
    QPushButton *moveButton;

    static QPushButton *toolButton(QWidget *parent, const char *name, const QString &toolTip)
    {
        auto *button = new QPushButton(parent);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(20, 20);
        button->setToolTip(toolTip);
        return button;
    }

    static QComboBox *comboBox(QWidget *parent, const char *name)
    {
        auto *box = new QComboBox(parent);
        box->setObjectName(QLatin1String(name));
        box->setFixedHeight(20);
        return box;
    }

    void setupUi(QWidget *form)
    {
        form->setObjectName(QStringLiteral("Form"));
        form->resize(396, 34);
        horizontalLayout = new QHBoxLayout(form);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSizeConstraint(QLayout::SetFixedSize);
        QMargins margins = horizontalLayout->contentsMargins();
        margins.setTop(5);
        horizontalLayout->setContentsMargins(margins);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(0);

        zoomInButton = toolButton(form, "zoomInButton", tr("Zoom In"));
        zoomInButton->setProperty("blockPos", QStringLiteral("left"));
        zoomOutButton = toolButton(form, "zoomOutButton", tr("Zoom Out"));
        zoomOutButton->setProperty("blockPos", QStringLiteral("centre"));
        fitToScenarioButton = toolButton(form, "fitToScenarioButton", tr("Fit to Scenario"));
        fitToScenarioButton->setProperty("blockPos", QStringLiteral("right"));
        horizontalLayout_2->addWidget(zoomInButton);
        horizontalLayout_2->addWidget(zoomOutButton);
        horizontalLayout_2->addWidget(fitToScenarioButton);
        horizontalLayout->addLayout(horizontalLayout_2);

        signalBox = comboBox(form, "signalBox");
        bandSelectorBox = comboBox(form, "bandSelectorBox");
        bandSelectorBox->setToolTip(tr("Input Signal"));
        bandTypeBox = comboBox(form, "bandTypeBox");
        moveButton = toolButton(form, "moveButton", tr("Move Object"));
        moveButton->setCheckable(true);
        horizontalLayout->addWidget(signalBox);
        horizontalLayout->addWidget(bandSelectorBox);
        horizontalLayout->addWidget(bandTypeBox);
        horizontalLayout->addWidget(moveButton);
    }

    // Form is no QObject; its texts are looked up in TopViewPlotControl's translation context.
    static QString tr(const char *text) { return TopViewPlotControl::tr(text); }
};

TopViewPlotControl::TopViewPlotControl(Simulation *simulation, QWidget *parent)
    : PlotControl(parent)
    , ui(std::make_unique<Form>())
    , simulation(simulation)
{
    qRegisterMetaType<ZubSystem::UiMode>("ZubSystem::UiMode");
    ui->setupUi(this);

    // The row index serves as the BandType value throughout, so the types must be added in enum
    // order without a gap, Broadband as row 0.
    for (int type = DinFrequencyBand::Broadband; type <= DinFrequencyBand::Octave1_24; ++type)
        ui->bandTypeBox->addItem(DinFrequencyBand::bandTypeName(DinFrequencyBand::BandType(type)));
    ui->bandTypeBox->setCurrentIndex(DinFrequencyBand::Octave1_12);
    // No signal is connected yet: with no remembered frequency this selects row 0, the next line
    // picks the starting band, and the two calls after it record its frequency and send it to the
    // simulation.
    updateBandSelector();
    ui->bandSelectorBox->setCurrentIndex(12 - DinFrequencyBand::Octave1_12Start);
    updateMidbandFreq();
    updateSimulation();

    ui->zoomInButton->setIcon(Palette::makeIcon(QStringLiteral("zoom_in"), Palette::DarkIcon));
    ui->zoomOutButton->setIcon(Palette::makeIcon(QStringLiteral("zoom_out"), Palette::DarkIcon));
    ui->fitToScenarioButton->setIcon(Palette::makeIcon(QStringLiteral("zoom_to_fit"), Palette::DarkIcon));
    ui->moveButton->setIcon(Palette::makeIcon(QStringLiteral("hand32"), Palette::DarkIcon));
    // Filled before the connection below, as the first item added to an empty box becomes current
    // and would otherwise switch the simulation off.
    ui->signalBox->addItem(tr("Simulation Off"), SignalOff);
    ui->signalBox->addItem(tr("Simulation On"), SignalOn);

    connect(ui->signalBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TopViewPlotControl::onInputSignalSelected);
    connect(ui->moveButton, &QPushButton::toggled, this, &TopViewPlotControl::onMoveButtonToggled);
    connect(ui->fitToScenarioButton, &QPushButton::clicked, this, &TopViewPlotControl::fitToScenarioRequested);
    connect(ui->zoomInButton, &QPushButton::clicked, this, &TopViewPlotControl::zoomInRequested);
    connect(ui->zoomOutButton, &QPushButton::clicked, this, &TopViewPlotControl::zoomOutRequested);
    connect(ui->bandTypeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TopViewPlotControl::updateBandSelector);
    connect(ui->bandSelectorBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TopViewPlotControl::onBandSelected);
}

// Defined here, where Form is complete, as the unique_ptr must be able to delete it.
TopViewPlotControl::~TopViewPlotControl() = default;

void TopViewPlotControl::onMoveButtonToggled()
{
    emit modeChanged(mode());
}

void TopViewPlotControl::setMode(ZubSystem::UiMode mode)
{
    // toggled comes only when the state changes, so a call from the view with the mode already
    // shown ends here and the two don't call each other for ever.
    ui->moveButton->setChecked(mode == ZubSystem::Move);
}

ZubSystem::UiMode TopViewPlotControl::mode() const
{
    return ui->moveButton->isChecked() ? ZubSystem::Move : ZubSystem::Default;
}

void TopViewPlotControl::onInputSignalSelected()
{
    if (simulation)
        simulation->setActive(ui->signalBox->currentData().toInt() != SignalOff);
}

void TopViewPlotControl::onBandSelected(int index)
{
    // clear() in updateBandSelector() reports index -1; without this check a band that doesn't
    // exist would be remembered and simulated.
    if (index < 0)
        return;
    updateMidbandFreq();
    updateSimulation();
}

void TopViewPlotControl::updateSimulation()
{
    if (simulation) {
        simulation->setFreqBand(DinFrequencyBand::frequencyBandVector(
            DinFrequencyBand::BandType(currentBandType()), currentBandIndex()));
    }
}

void TopViewPlotControl::updateBandSelector()
{
    // Read first: the refill selects the first band, which becomes the remembered one.
    const double remembered = rememberedFrequency;
    // Once connected, the refill passes through onBandSelected(): -1 is ignored, then row 0 is
    // remembered and sent to the simulation, before the nearest band replaces it.
    ui->bandSelectorBox->clear();
    ui->bandSelectorBox->addItems(DinFrequencyBand::bandNamesForBandType(DinFrequencyBand::BandType(currentBandType())));
    // The band whose mid-band lies nearest on the octave scale, the lower one on a tie. The mid-bands of the 1/6 to
    // 1/24 octave types lie half a band off those of the others, so the highest band not above the last frequency
    // went a band lower with every change of type and back, an octave lower between octave and 1/6 octave.
    int best = 0;
    // Zero or less means no frequency to compare with, as in the constructor, where it is still
    // -1; row 0 is then kept.
    if (remembered > 0.0) {
        double bestDistance = std::numeric_limits<double>::infinity();
        for (int i = 0; i < ui->bandSelectorBox->count(); ++i) {
            // Ratios, not differences: from 1000 Hz, 800 and 1250 both lie 0.0969 away. The margin
            // of 1e-9 below keeps rounding from handing such a tie to the later row.
            const double distance = std::abs(std::log10(midbandFrequency(i) / remembered));
            if (distance < bestDistance - 1e-9) {
                best = i;
                bestDistance = distance;
            }
        }
    }
    ui->bandSelectorBox->setCurrentIndex(best);
}

double TopViewPlotControl::updateMidbandFreq()
{
    rememberedFrequency = midbandFrequency(currentBandIndex());
    return rememberedFrequency;
}

int TopViewPlotControl::currentBandType() const
{
    return ui->bandTypeBox->currentIndex();
}

int TopViewPlotControl::currentBandIndex() const
{
    return ui->bandSelectorBox->currentIndex();
}

// Takes the type selected now, so the same index can mean another frequency after a change of
// type; that is why a frequency is remembered and not an index.
double TopViewPlotControl::midbandFrequency(int index) const
{
    return DinFrequencyBand::exactMidbandByIndex(DinFrequencyBand::BandType(currentBandType()), index);
}

// The widgets are children of the tool bar, which deletes them; callers only borrow these
// pointers.
QPushButton *TopViewPlotControl::zoomInButton() const { return ui->zoomInButton; }
QPushButton *TopViewPlotControl::zoomOutButton() const { return ui->zoomOutButton; }
QPushButton *TopViewPlotControl::fitToScenarioButton() const { return ui->fitToScenarioButton; }
QPushButton *TopViewPlotControl::moveButton() const { return ui->moveButton; }
QComboBox *TopViewPlotControl::signalBox() const { return ui->signalBox; }
QComboBox *TopViewPlotControl::bandSelectorBox() const { return ui->bandSelectorBox; }
QComboBox *TopViewPlotControl::bandTypeBox() const { return ui->bandTypeBox; }
