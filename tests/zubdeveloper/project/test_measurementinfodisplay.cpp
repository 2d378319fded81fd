/*
 * Checks a widget that shows the facts of one measurement: sampling grid, delay, a status icon and
 * an editable voltage. The fixture adds three generated impulses to a project that already has a
 * flat entry, and the display reads them through the model. Tests choose a row and a distance,
 * then read the labels. The voltage runs both ways, from the box into the model and from a change
 * in the model back to the box, which is why several tests count signals or messages.
 */
#include "support/logcapture.h"
#include "support/scripteduserprompt.h"
#include "support/sqlfixture.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/measurementinfodisplay.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

using QelAlgo::ComplexCurve;
using QelAlgo::SamplingMetaData;

// A unit impulse delayed by the given time, on a grid of the rate and number of bins.
ComplexCurve delayedImpulse(double delay_ms, double rate, std::uint64_t bins)
{
    // A spectrum of 8193 bins belongs to a real signal of 2 * 8192 = 16384 samples. The delay is
    // rounded so that the impulse falls on a whole sample: 3.2 ms at 48000 Hz are 153.6, hence 154
    // samples or about 3.208 ms. At 44100 Hz it becomes 141 samples or about 3.197 ms.
    const double n = double(2 * (bins - 1));
    const double delaySamples = std::round(delay_ms * rate / 1000.0);
    QelAlgo::ComplexFloatVector values(static_cast<int>(bins));
    for (int k = 0; k < values.size(); ++k)
        values[k] = std::polar(1.0f, float(-2.0 * M_PI * k * delaySamples / n));
    return {values, SamplingMetaData(rate, bins)};
}

// Both texts are compared exactly, line breaks included. Of the fixture's impulses only the one in
// row 1 has the grid named in the second.
const QString DistanceTip = QStringLiteral("The detected offset is smaller than\nthe specified microphone distance.");
const QString SamplingTip = QStringLiteral("The sampling data of this measurement do not match\nthe current preset "
                                           "(48 kHz, 8193 samples).\nIt will be interpolated for FIR calculation.");

// Row 0 is the flat entry. Row 1 has the preset's grid, row 2 differs from it in the rate and row
// 3 in the number of bins, so each mismatch can be tried alone.
class MeasurementInfoTest : public SqlFixture
{
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        openFixture(QStringLiteral("project-v5.sql"));
        model = std::make_unique<DefaultFlatMeasurementListModel>(QStringLiteral("measurements"), m_db);
        ASSERT_EQ(model->addMeasurement(QStringLiteral("default grid"), delayedImpulse(3.2, 48000, 8193)), 1);
        ASSERT_EQ(model->addMeasurement(QStringLiteral("44.1 kHz"), delayedImpulse(3.2, 44100, 8193)), 2);
        ASSERT_EQ(model->addMeasurement(QStringLiteral("long"), delayedImpulse(3.2, 48000, 16385)), 3);
        display = std::make_unique<MeasurementInfoDisplay>(model.get());
    }

    void TearDown() override
    {
        // The display works on the model and the model on the database, so they are released in
        // that order.
        display.reset();
        model.reset();
        SqlFixture::TearDown();
    }

    // The display is addressed by row, but the model's calls for one measurement take the id found
    // in column 0.
    int idOfRow(int row) const { return model->data(model->index(row, 0)).toInt(); }

    // Pixmaps have no comparison of their own, so both are turned into images, which compare by
    // content.
    bool showsIcon(MeasurementInfoDisplay::MeasurementState state) const
    {
        return display->statusIcon()->pixmap(Qt::ReturnByValue).toImage() == display->pixmapForState(state).toImage();
    }

    std::unique_ptr<MeasurementListModel> model;
    std::unique_ptr<MeasurementInfoDisplay> display;
};

TEST_F(MeasurementInfoTest, TheFlatEntryShowsNoFacts)
{
    // A real measurement goes first, so that there are facts for the flat entry to clear.
    display->setMeasurementRow(1);
    display->setMeasurementRow(0);
    EXPECT_FALSE(display->hasMeasurement());
    EXPECT_EQ(display->samplingRateLabel()->text(), QStringLiteral("- kHz"));
    EXPECT_EQ(display->samplesLabel()->text(), QStringLiteral("-"));
    EXPECT_EQ(display->impulseStartLabel()->text(), QStringLiteral("- ms"));
    EXPECT_EQ(display->offsetLabel()->text(), QStringLiteral("- ms"));
    EXPECT_EQ(display->state(), MeasurementInfoDisplay::StateNone);
    EXPECT_TRUE(showsIcon(MeasurementInfoDisplay::StateNone));
    EXPECT_TRUE(display->statusIcon()->toolTip().isEmpty());
    EXPECT_FALSE(display->voltageBox()->isEnabled());
    EXPECT_EQ(display->voltageBox()->value(), 0.01);
}

TEST_F(MeasurementInfoTest, TheStatusWarnsAboutOtherGridsAndTooLargeDistances)
{
    // The distances 3.0 and 3.5 in the cases must lie on either side of the detected start. If
    // detection moved out of that range, the expected states would no longer follow.
    const double start = model->computedImpulseStartForId(idOfRow(1));
    ASSERT_GT(start, 3.0);
    ASSERT_LT(start, 3.5);
    // Row 2 at 3.5 ms meets both conditions for a warning, as its impulse was placed near 3.2 ms.
    // The sampling text has to win there.
    const struct
    {
        int row;
        double distance_ms;
        MeasurementInfoDisplay::MeasurementState state;
        QString toolTip;
        const char *rate;
        const char *samples;
    } cases[] = {
        {1, 3.0, MeasurementInfoDisplay::StateOk, QString(), "48 kHz", "8193"},
        {1, 3.5, MeasurementInfoDisplay::StateWarning, DistanceTip, "48 kHz", "8193"},
        {2, 0.0, MeasurementInfoDisplay::StateWarning, SamplingTip, "44.1 kHz", "8193"},
        {2, 3.5, MeasurementInfoDisplay::StateWarning, SamplingTip, "44.1 kHz", "8193"},
        {3, 0.0, MeasurementInfoDisplay::StateWarning, SamplingTip, "48 kHz", "16385"},
    };
    for (const auto &c : cases) {
        display->setMeasurementRow(c.row);
        display->setMeasurementDistance(c.distance_ms);
        const int id = idOfRow(c.row);
        EXPECT_TRUE(display->hasMeasurement());
        EXPECT_EQ(display->state(), c.state) << c.row << " " << c.distance_ms;
        EXPECT_TRUE(showsIcon(c.state)) << c.row << " " << c.distance_ms;
        EXPECT_EQ(display->statusIcon()->toolTip(), c.toolTip) << c.row << " " << c.distance_ms;
        EXPECT_EQ(display->samplingRateLabel()->text(), QLatin1String(c.rate));
        EXPECT_EQ(display->samplesLabel()->text(), QLatin1String(c.samples));
        EXPECT_EQ(display->offsetLabel()->text(),
                  QString::number(model->computedDelayForId(id), 'g', 6) + QStringLiteral(" ms"));
        EXPECT_EQ(display->impulseStartLabel()->text(),
                  QString::number(model->computedImpulseStartForId(id), 'g', 6) + QStringLiteral(" ms"));
        EXPECT_TRUE(display->voltageBox()->isEnabled());
    }
    // The distance alone refreshes the shown measurement.
    display->setMeasurementRow(1);
    display->setMeasurementDistance(3.0);
    EXPECT_EQ(display->state(), MeasurementInfoDisplay::StateOk);
}

// A measurement whose stored spectrum no longer parses has no grid or impulse: the status says why, not that it
// would be interpolated or that the distance is too far.
TEST_F(MeasurementInfoTest, AnUnreadableMeasurementIsShownAsUnreadable)
{
    QSqlQuery query(m_db);
    ASSERT_TRUE(query.prepare(QStringLiteral("UPDATE measurements SET spk = ? WHERE id = ?")));
    query.addBindValue(QByteArray("not a spectrum"));
    query.addBindValue(idOfRow(1));
    ASSERT_TRUE(query.exec());
    // With readable data, row 1 would give no warning at 0.0 ms and the distance warning at 3.5
    // ms. The text about unreadable data has to replace both results.
    for (const double distance_ms : {0.0, 3.5}) {
        display->setMeasurementRow(1);
        display->setMeasurementDistance(distance_ms);
        EXPECT_EQ(display->state(), MeasurementInfoDisplay::StateWarning) << distance_ms;
        EXPECT_EQ(display->statusIcon()->toolTip(),
                  QStringLiteral("The data of this measurement cannot be read.\nImport the measurement again."))
            << distance_ms;
        EXPECT_EQ(display->samplesLabel()->text(), QStringLiteral("-"));
        EXPECT_EQ(display->samplingRateLabel()->text(), QStringLiteral("- kHz"));
        EXPECT_EQ(display->impulseStartLabel()->text(), QStringLiteral("- ms"));
    }
}

// On another output's tab of a shown pane the display may wait, but when its tab is shown it holds the last row and
// distance it was given, whatever came in between.
TEST_F(MeasurementInfoTest, AShownDisplayHoldsTheLastRowAndDistanceGivenWhileItsTabWasHidden)
{
    // Only the last row and the last distance of each case count. An earlier value would give
    // another result: at 0.0 ms instead of 3.5 ms, for example, row 1 would have no warning.
    const struct
    {
        QList<int> rows;
        QList<double> distances_ms;
        MeasurementInfoDisplay::MeasurementState state;
        QString toolTip;
        const char *rate;
        double voltage;
    } cases[] = {
        {{2, 1}, {3.0}, MeasurementInfoDisplay::StateOk, QString(), "48 kHz", 1.5},
        {{1}, {0.0, 3.5}, MeasurementInfoDisplay::StateWarning, DistanceTip, "48 kHz", 1.5},
        {{1, 2}, {3.0}, MeasurementInfoDisplay::StateWarning, SamplingTip, "44.1 kHz", 2.5},
        {{2, 0}, {3.5}, MeasurementInfoDisplay::StateNone, QString(), "- kHz", 0.01},
    };
    // Different voltages let the box show which row it was loaded from.
    model->setMeasurementVoltageForId(idOfRow(1), 1.5);
    model->setMeasurementVoltageForId(idOfRow(2), 2.5);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rows.size() * 10 + c.rows.last());
        QTabWidget tabs;
        // The tab widget takes ownership, so the display is gone before the model is. The empty
        // tab is added first and becomes the current one, which keeps the display hidden while its
        // values change.
        auto *info = new MeasurementInfoDisplay(model.get());
        tabs.addTab(new QWidget, QStringLiteral("Out 1"));
        tabs.addTab(info, QStringLiteral("Out 2"));
        tabs.show();
        info->setMeasurementRow(1);
        for (const int row : c.rows)
            info->setMeasurementRow(row);
        for (const double distance : c.distances_ms)
            info->setMeasurementDistance(distance);
        // No event loop runs between this switch and the checks, so the display has to catch up
        // while it is being shown.
        tabs.setCurrentIndex(1);
        EXPECT_EQ(info->hasMeasurement(), c.rows.last() != 0);
        EXPECT_EQ(info->state(), c.state);
        EXPECT_EQ(info->statusIcon()->toolTip(), c.toolTip);
        EXPECT_EQ(info->samplingRateLabel()->text(), QLatin1String(c.rate));
        EXPECT_EQ(info->voltageBox()->value(), c.voltage);
    }
}

TEST_F(MeasurementInfoTest, OnlyTheUsersEditsWriteTheVoltage)
{
    const int id = idOfRow(1);
    model->setMeasurementVoltageForId(id, 5.5);
    QSignalSpy written(model.get(), &MeasurementListModel::measurementVoltageChanged);

    // Loading shows the stored value and writes nothing.
    display->setMeasurementRow(1);
    EXPECT_EQ(display->voltageBox()->value(), 5.5);
    // Loading another row changes the box's value too. The display must tell this from an edit, or
    // merely looking at a row would write to the project.
    display->setMeasurementRow(2);
    display->setMeasurementRow(1);
    EXPECT_EQ(written.count(), 0);

    // An edit is written.
    display->voltageBox()->setValue(7.25);
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(written.first().at(0).toInt(), id);
    EXPECT_EQ(model->measurementVoltageForId(id), 7.25);

    // A change made elsewhere is shown without being written back; other measurements' changes are not shown.
    written.clear();
    model->setMeasurementVoltageForId(id, 9.0);
    EXPECT_EQ(display->voltageBox()->value(), 9.0);
    EXPECT_EQ(written.count(), 1);
    model->setMeasurementVoltageForId(idOfRow(2), 4.0);
    EXPECT_EQ(display->voltageBox()->value(), 9.0);
    EXPECT_EQ(model->measurementVoltageForId(id), 9.0);

    // The flat entry has no voltage to edit.
    display->setMeasurementRow(0);
    written.clear();
    // Disabling a spin box stops the user but not setValue(), so the display itself has to ignore
    // this change.
    display->voltageBox()->setValue(3.0);
    EXPECT_EQ(written.count(), 0);
}

TEST_F(MeasurementInfoTest, AVoltageTheProjectRefusesIsNotShownAsStored)
{
    const int id = idOfRow(1);
    // Stored before the trigger exists, as the trigger makes every later update of the table fail.
    model->setMeasurementVoltageForId(id, 5.5);
    display->setMeasurementRow(1);
    ASSERT_TRUE(QSqlQuery(m_db).exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON measurements BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;")));
    ScriptedUserPrompt prompt;
    LogCapture log;

    display->voltageBox()->setValue(7.25);

    // The box shows what the curves and the saved project use, and the developer learns that the edit was lost.
    EXPECT_EQ(model->measurementVoltageForId(id), 5.5);
    EXPECT_EQ(display->voltageBox()->value(), 5.5);
    const QList<ScriptedUserPrompt::Shown> told = prompt.of(ScriptedUserPrompt::Tell);
    // Putting the box back to 5.5 changes its value as well. A single message shows that this was
    // not taken for another edit, which would have been refused too.
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().icon, QMessageBox::Warning);
    EXPECT_TRUE(told.first().text.contains(QStringLiteral("default grid"))) << told.first().text.toStdString();

    // Once the project takes writes again, an edit is stored as before.
    ASSERT_TRUE(QSqlQuery(m_db).exec(QStringLiteral("DROP TRIGGER refuse;")));
    // The same number as the refused edit. A spin box signals only real changes, so this one
    // reaches the model only because the box went back to 5.5.
    display->voltageBox()->setValue(7.25);
    EXPECT_EQ(model->measurementVoltageForId(id), 7.25);
    EXPECT_EQ(prompt.of(ScriptedUserPrompt::Tell).size(), 1);
}

TEST_F(MeasurementInfoTest, AWheelTurnedToScrollThePaneLeavesTheVoltage)
{
    // The displays sit in the scrolling pane of the outputs.
    QScrollArea area;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *focusHolder = new QPushButton(QStringLiteral("holds the focus"), content);
    auto *shown = new MeasurementInfoDisplay(model.get(), content);
    layout->addWidget(focusHolder);
    layout->addWidget(shown);
    layout->addSpacing(2000);
    area.setWidget(content);
    area.resize(400, 200);
    area.show();
    // A widget has the focus only inside the active window, so both hasFocus() checks depend on
    // this.
    QApplication::setActiveWindow(&area);
    shown->setMeasurementRow(1);
    const int id = idOfRow(1);
    const double stored = model->measurementVoltageForId(id);
    focusHolder->setFocus();
    ASSERT_TRUE(focusHolder->hasFocus());
    QSignalSpy written(model.get(), &MeasurementListModel::measurementVoltageChanged);
    QDoubleSpinBox *box = shown->voltageBox();
    // Sends one wheel event to the middle of the box and reports whether it was accepted. A delta
    // of 120 is one notch, upwards when positive.
    const auto wheel = [box](int delta) {
        const QPoint pos = box->rect().center();
        QWheelEvent event(pos, box->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &event);
        return event.isAccepted();
    };

    // Passing over the box, the wheel scrolls the pane.
    EXPECT_FALSE(wheel(-120));
    EXPECT_EQ(box->value(), stored);
    EXPECT_EQ(written.count(), 0);
    EXPECT_EQ(model->measurementVoltageForId(id), stored);

    // In the box the user has clicked into, it steps the voltage.
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    EXPECT_TRUE(wheel(120));
    EXPECT_EQ(written.count(), 1);
    // One notch adds 0.1, compared with a tolerance because 0.1 has no exact binary form.
    EXPECT_NEAR(model->measurementVoltageForId(id), stored + 0.1, 1e-9);
}

TEST_F(MeasurementInfoTest, ANegativeRowLeavesTheDisplayAsItWas)
{
    // Row 2 has a rate and a tooltip that differ from the empty state. Unlike row 0, -1 must not
    // clear them.
    display->setMeasurementRow(2);
    display->setMeasurementRow(-1);
    EXPECT_EQ(display->samplingRateLabel()->text(), QStringLiteral("44.1 kHz"));
    EXPECT_EQ(display->statusIcon()->toolTip(), SamplingTip);
    EXPECT_TRUE(display->hasMeasurement());
}

TEST_F(MeasurementInfoTest, EveryStateHasItsIcon)
{
    for (const auto state :
         {MeasurementInfoDisplay::StateNone, MeasurementInfoDisplay::StateWarning, MeasurementInfoDisplay::StateOk})
        EXPECT_FALSE(display->pixmapForState(state).isNull()) << state;
    // A value outside the three states gives a null pixmap and not the icon of another state.
    EXPECT_TRUE(display->pixmapForState(MeasurementInfoDisplay::MeasurementState(3)).isNull());
    EXPECT_NE(display->pixmapForState(MeasurementInfoDisplay::StateOk).toImage(),
              display->pixmapForState(MeasurementInfoDisplay::StateWarning).toImage());
}

} // namespace
