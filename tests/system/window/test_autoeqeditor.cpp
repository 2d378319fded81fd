/*
 * Checks the auto EQ editor against a project, from both sides: values are set in its widgets and
 * read from the stored object, or set on the object and read from the widgets. The widget, the
 * stored key, the configuration used for computing and the plotted target curve have to agree,
 * also for values that a box cannot hold. Tests that edit first add an auto EQ, which the editor
 * then takes as its current object. After objects are removed or the project is cleared, pending
 * deletions are run before the result is checked.
 */
#include "system/prediction/simulationfixture.h"

#include "support/eventloop.h"

#include "algo/iirfilter.h"
#include "modelgui/frequencydoublespinbox.h"
#include "system/model/autoeqobject.h"
#include "system/model/autoeqsmodel.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/prediction/autoeqtargetresponseplot.h"
#include "system/window/autoeqeditor.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>

#include <qwt_plot_curve.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

class AutoEqEditorTest : public SimulationFixture
{
protected:
    void SetUp() override
    {
        SimulationFixture::SetUp();
        editor = std::make_unique<AutoEqEditor>(manager.get());
    }
    void TearDown() override
    {
        // The editor was given a plain pointer to the manager, so it has to go before the base
        // class tears down.
        editor.reset();
        SimulationFixture::TearDown();
    }

    // Type and object name must both match, so a widget that was renamed or replaced by another
    // kind fails here with its name in the message.
    template<typename W> W *child(const char *name) const
    {
        W *w = editor->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The three headings and the three widgets that belong to them, which the editor enables and
    // disables together.
    QList<QWidget *> groups() const
    {
        return {child<QWidget>("headingTc"),       child<QWidget>("headingSrc"),     child<QWidget>("headingAlg"),
                child<QWidget>("targetCurveWidget"), child<QWidget>("srcCurveWidget"), child<QWidget>("algoWidget")};
    }

    // Adds an auto EQ the way a user does, through the editor's own action, which is recognised by
    // its text. The new object is expected to become the current one, and that is what is
    // returned; callers check it for null.
    AutoEqObject *addViaAction()
    {
        QAction *add = nullptr;
        for (QAction *action : editor->findChildren<QAction *>()) {
            if (action->text() == QStringLiteral("... new Auto EQ"))
                add = action;
        }
        EXPECT_NE(add, nullptr);
        if (add)
            add->trigger();
        return editor->currentObject();
    }

    QwtPlotCurve *targetCurve() const { return child<AutoEqTargetResponsePlot>("targetResponsePlot")->curve(); }

    // The target's gain in dB at the plot frequency nearest to f.
    double targetAt(double f) const
    {
        const QwtPlotCurve *curve = targetCurve();
        int best = 0;
        for (int i = 0; i < int(curve->dataSize()); ++i) {
            // Nearness is judged by the ratio of two frequencies, not by their difference in
            // hertz: for f = 1000, the points 500 and 2000 are equally near, as the logarithm is
            // 0.69 in size for both. On a tie the earlier point stays. The curve needs at least
            // one point, and its frequencies must be above zero.
            if (std::abs(std::log(curve->sample(i).x() / f)) < std::abs(std::log(curve->sample(best).x() / f)))
                best = i;
        }
        return curve->sample(best).y();
    }

    std::unique_ptr<AutoEqEditor> editor;
};

TEST_F(AutoEqEditorTest, ANewProjectHasNothingToEdit)
{
    EXPECT_EQ(editor->currentObject(), nullptr);
    for (QWidget *w : groups())
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(child<QLabel>("headingTc")->text(), QStringLiteral("<h3>Target Curve</h3>"));
}

TEST_F(AutoEqEditorTest, ANewAutoEqIsSelectedWithTheDefaults)
{
    AutoEqObject *eq = addViaAction();
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(eq->name(), QStringLiteral("My Auto EQ"));
    for (QWidget *w : groups())
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(child<FrequencyDoubleSpinBox>("hPFreqBox")->value(), 100.0);
    EXPECT_EQ(child<QComboBox>("hPCharBox")->currentText(), QStringLiteral("Butterworth"));
    EXPECT_EQ(child<QComboBox>("hPOrderBox")->currentText(), QStringLiteral("24 dB/Oct"));
    EXPECT_EQ(child<QDoubleSpinBox>("slopeBox")->value(), 0.0);
    EXPECT_EQ(child<FrequencyDoubleSpinBox>("lPFreqBox")->value(), 20000.0);
    EXPECT_EQ(child<QComboBox>("lPCharBox")->currentText(), QStringLiteral("Butterworth"));
    EXPECT_EQ(child<QComboBox>("lPOrderBox")->currentText(), QStringLiteral("24 dB/Oct"));
    EXPECT_EQ(child<QSpinBox>("logSmoothingBox")->value(), 3);
    EXPECT_EQ(child<QDoubleSpinBox>("maxBoostBox")->value(), 20.0);
    // An index of -1 means that no source is chosen yet.
    EXPECT_EQ(child<QComboBox>("listenerObjectSelector")->currentIndex(), -1);

    // The default target is flat across the band and falls off outside it.
    ASSERT_EQ(targetCurve()->dataSize(), 1000u);
    EXPECT_TRUE(targetCurve()->isVisible());
    for (double f : {300.0, 1000.0, 5000.0})
        EXPECT_NEAR(targetAt(f), 0.0, 0.05) << f;
    // 20 Hz lies log2(100 / 20) = 2.3 octaves below the high-pass cut-off, which at 24 dB per
    // octave makes about 56 dB, so -20 leaves wide room. 19800 Hz is just below the low-pass
    // cut-off, where a Butterworth filter is 3 dB down, so the limit there is only -2.
    EXPECT_LT(targetAt(20.0), -20.0);
    EXPECT_LT(targetAt(19800.0), -2.0);
}

TEST_F(AutoEqEditorTest, ChoicesAreStoredAsTheirItemData)
{
    AutoEqObject *eq = addViaAction();
    ASSERT_NE(eq, nullptr);
    // Each case chooses an item by its text and gives the number expected under the key. An order
    // counts 6 dB per octave, so "48 dB/Oct" is stored as 8 and "12 dB/Oct" as 2; the row of the
    // item in the box would be a different number.
    const struct
    {
        const char *box;
        const char *item;
        const char *key;
        int stored;
    } cases[] = {
        {"hPOrderBox", "48 dB/Oct", "low_cut_off_order", 8},
        {"hPCharBox", "Linkwitz-Riley", "low_cut_off_filter_char", 3},
        {"lPOrderBox", "12 dB/Oct", "high_cut_off_order", 2},
        {"lPCharBox", "Critical", "high_cut_off_filter_char", 0},
    };
    for (const auto &c : cases) {
        QComboBox *box = child<QComboBox>(c.box);
        box->setCurrentText(QString::fromLatin1(c.item));
        EXPECT_EQ(eq->get(QString::fromLatin1(c.key)).toInt(), c.stored) << c.box;
    }
    // And a stored value selects its item.
    eq->set("low_cut_off_order", 6);
    // Order 6 at 6 dB per octave each is the item "36 dB/Oct".
    EXPECT_EQ(child<QComboBox>("hPOrderBox")->currentText(), QStringLiteral("36 dB/Oct"));

    // The source is chosen among the listener objects by id.
    exec("INSERT INTO listener_object(id, name, object_type, dir_phi, pos_x, pos_y, pos_z, colour) "
         "VALUES(7, 'Front', 0, 0, 5, 0, 1.2, '#ff0000')");
    // The row was inserted with SQL, past the model, so the model has to read the table again
    // before the selector can offer it.
    manager->listenerObjectsModel()->updateCache();
    QComboBox *source = child<QComboBox>("listenerObjectSelector");
    ASSERT_EQ(source->count(), 1);
    EXPECT_EQ(source->itemText(0), QStringLiteral("Front"));
    source->setCurrentIndex(0);
    // Qt emits activated only when a user chooses an item, not for setCurrentIndex, so the test
    // emits it itself.
    emit source->activated(0);
    // The id 7 differs from the row 0, which would expose a selector that stores the row.
    EXPECT_EQ(eq->get("listener_object_id").toInt(), 7);
}

// A stored max boost that the box cannot hold (a damaged file) is computed with as the box shows it.
TEST_F(AutoEqEditorTest, TheMaxBoostShownIsTheOneComputedWith)
{
    AutoEqObject *eq = addViaAction();
    ASSERT_NE(eq, nullptr);
    // NaN equals nothing, not even itself, so its comparison passes only if the box and the
    // configuration both end up with the same real number. The last value, 12.5, is one that needs
    // no correction.
    for (const double stored : {-12.0, 150.0, std::numeric_limits<double>::quiet_NaN(), 12.5}) {
        SCOPED_TRACE(stored);
        eq->set("max_boost_db", stored);
        EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("maxBoostBox")->value(), eq->autoEqConfig().maxBoostDb);
    }
}

// So is a smoothing beyond the box's whole 1/1 to 1/12 octave.
TEST_F(AutoEqEditorTest, TheSmoothingShownIsTheOneComputedWith)
{
    AutoEqObject *eq = addViaAction();
    ASSERT_NE(eq, nullptr);
    // 0 and -3 lie below the range and 24 above it. 2.4 lies inside, but a QSpinBox holds whole
    // numbers, so the configuration has to arrive at the same whole number. 6 passes unchanged.
    for (const double stored : {0.0, -3.0, 2.4, 24.0, 6.0}) {
        SCOPED_TRACE(stored);
        eq->set("log_smooth_bw_oct_fraction", stored);
        EXPECT_DOUBLE_EQ(child<QSpinBox>("logSmoothingBox")->value(), eq->autoEqConfig().logSmoothBwOctFraction);
    }
}

// And so are stored cut-offs and slopes beyond the boxes' ranges.
TEST_F(AutoEqEditorTest, TheTargetShownIsTheOneComputedWith)
{
    AutoEqObject *eq = addViaAction();
    ASSERT_NE(eq, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char *key;
        const char *box;
        // Picks the configuration value that belongs to the key, so that one loop can serve all
        // three boxes.
        std::function<double(const QelAlgo::AutoEqConfig &)> read;
    } fields[] = {
        {"low_cut_off_freq", "hPFreqBox", [](const QelAlgo::AutoEqConfig &c) { return c.lowCutOffFreq; }},
        {"high_cut_off_freq", "lPFreqBox", [](const QelAlgo::AutoEqConfig &c) { return c.highCutOffFreq; }},
        {"slope_db_octave", "slopeBox", [](const QelAlgo::AutoEqConfig &c) { return c.slopeDbOctave; }},
    };
    for (const auto &field : fields) {
        for (const double stored : {-100.0, 0.0, 1e6, nan, 12.0}) {
            SCOPED_TRACE(std::string(field.key) + " " + std::to_string(stored));
            eq->set(field.key, stored);
            // The box is compared with the configuration and not with a fixed number, so the test
            // stays valid if a range changes. The frequency boxes are found here by their base
            // class.
            EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(field.box)->value(), field.read(eq->autoEqConfig()));
        }
    }
}

TEST_F(AutoEqEditorTest, EveryKeyChangeRedrawsTheTarget)
{
    AutoEqObject *eq = addViaAction();
    ASSERT_NE(eq, nullptr);
    eq->set("slope_db_octave", 3.0);
    // The slope turns about 1000 Hz: 2000 Hz is one octave above it, so 3 dB per octave gives +3
    // dB there.
    EXPECT_NEAR(targetAt(2000.0), 3.0, 0.1);
    EXPECT_NEAR(child<QDoubleSpinBox>("slopeBox")->value(), 3.0, 1e-9);
    // Keys that do not shape the target still redraw it.
    child<AutoEqTargetResponsePlot>("targetResponsePlot")->hideCurve();
    // A new name moves no point of the curve, so a redraw could not be seen from its values. The
    // curve hidden before can only become visible again through the redraw.
    eq->set("name", "Renamed");
    EXPECT_TRUE(targetCurve()->isVisible());
}

// What the user sets in the boxes is what the project keeps: saved, cleared and opened again, the auto EQ and the
// editor show the same values.
TEST_F(AutoEqEditorTest, EditedValuesSurviveSavingAndOpeningTheProject)
{
    ASSERT_GT(manager->listenerObjectsModel()->addListenerObject(1), 0);
    ListenerObject *area = manager->listenerObjectsModel()->listenerObject(0);
    area->set("name", QStringLiteral("Stalls"));
    AutoEqObject *eq = addViaAction();
    ASSERT_NE(eq, nullptr);

    // Each value set from here on differs from the default of a new auto EQ, so one that is lost
    // on saving or reading cannot pass unnoticed.
    child<FrequencyDoubleSpinBox>("hPFreqBox")->setValue(250.0);
    child<QComboBox>("hPCharBox")->setCurrentIndex(1);
    child<QComboBox>("hPOrderBox")->setCurrentIndex(3);
    child<QDoubleSpinBox>("slopeBox")->setValue(-2.5);
    child<FrequencyDoubleSpinBox>("lPFreqBox")->setValue(8000.0);
    child<QComboBox>("lPCharBox")->setCurrentIndex(3);
    child<QComboBox>("lPOrderBox")->setCurrentIndex(0);
    child<QSpinBox>("logSmoothingBox")->setValue(6);
    child<QDoubleSpinBox>("maxBoostBox")->setValue(12.5);
    QComboBox *source = child<QComboBox>("listenerObjectSelector");
    source->setCurrentIndex(0);
    emit source->activated(0);

    // Runs once on the edited project and once on the reopened one. It fetches the object from the
    // model each time, because the eq pointer above must not be used after the project is cleared.
    // A failed ASSERT in here leaves only the lambda, not the test.
    const auto expectStored = [this](const char *when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(manager->autoEqsModel()->rowCount(), 1);
        AutoEqObject *stored = manager->autoEqsModel()->autoEqObject(0);
        const QelAlgo::AutoEqConfig c = stored->autoEqConfig();
        EXPECT_DOUBLE_EQ(c.lowCutOffFreq, 250.0);
        EXPECT_EQ(int(c.lowCutOffFilterChar), 1);
        EXPECT_EQ(c.lowCutOffOrder, 8);
        EXPECT_DOUBLE_EQ(c.slopeDbOctave, -2.5);
        EXPECT_DOUBLE_EQ(c.highCutOffFreq, 8000.0);
        EXPECT_EQ(int(c.highCutOffFilterChar), 3);
        EXPECT_EQ(c.highCutOffOrder, 2);
        EXPECT_DOUBLE_EQ(c.logSmoothBwOctFraction, 6.0);
        EXPECT_DOUBLE_EQ(c.maxBoostDb, 12.5);
        // The source is checked by its name through the stored object, so the link between the
        // auto EQ and the listener object has to survive, not just a number.
        ASSERT_NE(stored->listenerObject(), nullptr);
        EXPECT_EQ(stored->listenerObject()->get("name").toString(), QStringLiteral("Stalls"));

        EXPECT_EQ(editor->currentObject(), stored);
        EXPECT_EQ(child<FrequencyDoubleSpinBox>("hPFreqBox")->value(), 250.0);
        EXPECT_EQ(child<QComboBox>("hPCharBox")->currentText(), QStringLiteral("Bessel"));
        EXPECT_EQ(child<QComboBox>("hPOrderBox")->currentText(), QStringLiteral("48 dB/Oct"));
        EXPECT_EQ(child<QDoubleSpinBox>("slopeBox")->value(), -2.5);
        EXPECT_EQ(child<FrequencyDoubleSpinBox>("lPFreqBox")->value(), 8000.0);
        EXPECT_EQ(child<QComboBox>("lPCharBox")->currentText(), QStringLiteral("Linkwitz-Riley"));
        EXPECT_EQ(child<QComboBox>("lPOrderBox")->currentText(), QStringLiteral("12 dB/Oct"));
        EXPECT_EQ(child<QSpinBox>("logSmoothingBox")->value(), 6);
        EXPECT_EQ(child<QDoubleSpinBox>("maxBoostBox")->value(), 12.5);
        EXPECT_EQ(child<QComboBox>("listenerObjectSelector")->currentText(), QStringLiteral("Stalls"));
        for (QWidget *w : groups())
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    };
    expectStored("edited");

    const QString file = path(QStringLiteral("eq.wem"));
    ASSERT_TRUE(manager->writeProject(file));
    ASSERT_TRUE(manager->clearProject());
    // Emptying the project and letting the old objects go before reading makes sure that the
    // second check sees values from the file, not leftovers.
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(manager->autoEqsModel()->rowCount(), 0);
    ASSERT_TRUE(manager->readProject(file));
    TestSupport::drainDeferredDeletes();
    expectStored("opened again");
}

// A damaged project may hold a cut-off the target cannot be built from (an order far beyond what the editor offers
// would take the memory and time of millions of sections); the editor shows no target instead of the error ending
// the application, and a valid choice brings the target back.
TEST_F(AutoEqEditorTest, AStoredCutOffThatCannotBeBuiltShowsNoTarget)
{
    AutoEqObject *eq = addViaAction();
    ASSERT_NE(eq, nullptr);
    // A Linkwitz-Riley filter is two equal filters in series, so its order has to be even and 3
    // cannot be built. 1 << 20 is an order of 1048576.
    const struct
    {
        QelAlgo::IirFilter::FilterChar characteristic;
        int order;
    } cases[] = {{QelAlgo::IirFilter::Bessel, 12},
                 {QelAlgo::IirFilter::LinkwitzRiley, 3},
                 {QelAlgo::IirFilter::Butterworth, 1 << 20}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.order);
        // The order is 4 at this point, from the defaults or from the end of the previous round,
        // and 4 can be built with each of the three characteristics. So it is the order set next
        // that makes the target disappear.
        eq->set("low_cut_off_filter_char", int(c.characteristic));
        EXPECT_NO_THROW(eq->set("low_cut_off_order", c.order));
        EXPECT_FALSE(targetCurve()->isVisible());
        eq->set("low_cut_off_order", 4);
        EXPECT_TRUE(targetCurve()->isVisible());
    }
}

TEST_F(AutoEqEditorTest, DestroyingTheCurrentAutoEqDisablesTheGroupsAndKeepsThePlot)
{
    AutoEqObject *eq = addViaAction();
    ASSERT_NE(eq, nullptr);
    eq->remove();
    // The removed object goes away when pending deletions run, so eq must not be used from here
    // on.
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(manager->autoEqsModel()->rowCount(), 0);
    EXPECT_EQ(editor->currentObject(), nullptr);
    for (QWidget *w : groups())
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The last target stays drawn with all its points; that nothing can be edited is shown by the
    // disabled groups alone.
    EXPECT_TRUE(targetCurve()->isVisible());
    EXPECT_EQ(targetCurve()->dataSize(), 1000u);
}

// The source selector names the listener object the auto EQ stores, whatever happens to the list of listener
// objects; a selector that picked a neighbour on its own would show a source the auto EQ does not use.
struct SourceCase
{
    const char *what;
    int sourceRow; // of the listener objects before the step; -1: no source
    // Runs after the auto EQ has been added with its source, and gets the model as an argument
    // because this table stands outside the fixture.
    std::function<void(ListenerObjectsModel *)> step;
    const char *shown; // the selector's text; nullptr: no item
};

// A combo box that was empty selects its first item on its own, which the first case would show as
// a source that was never stored. In the third case the source moves from row 1 to row 0, so the
// selector has to follow the object and not its row.
const SourceCase sourceCases[] = {
    {"first listener object added while the source is empty", -1,
     [](ListenerObjectsModel *m) { m->addListenerObject(0); }, nullptr},
    {"the source removed", 1, [](ListenerObjectsModel *m) { m->listenerObject(1)->remove(); }, nullptr},
    {"the object before the source removed", 1, [](ListenerObjectsModel *m) { m->listenerObject(0)->remove(); },
     "Second"},
    {"another object added", 0, [](ListenerObjectsModel *m) { m->addListenerObject(1); }, "First"},
};

TEST_F(AutoEqEditorTest, TheSourceSelectorShowsTheStoredListenerObject)
{
    for (const SourceCase &c : sourceCases) {
        SCOPED_TRACE(c.what);
        ListenerObjectsModel *listeners = manager->listenerObjectsModel();
        // Each case starts without listener objects. Row 0 is removed until none is left, and each
        // removal is completed before the next object is fetched.
        while (listeners->rowCount() > 0) {
            ASSERT_TRUE(listeners->listenerObject(0)->remove());
            TestSupport::drainDeferredDeletes();
        }
        // Without a source the list stays empty, so that the object added by the step is really
        // the first one.
        if (c.sourceRow >= 0) {
            for (const char *name : {"First", "Second"}) {
                ASSERT_GT(listeners->addListenerObject(0), 0);
                listeners->listenerObject(listeners->rowCount() - 1)->set("name", QString::fromLatin1(name));
            }
        }
        AutoEqObject *eq = nullptr;
        if (c.sourceRow >= 0)
            ASSERT_GT(manager->autoEqsModel()->addEqForListenerObject(listeners->listenerObject(c.sourceRow)), 0);
        else
            ASSERT_GT(manager->autoEqsModel()->addDefaultEq(), 0);
        // The editor moves on to an auto EQ when it is added, so this is the one of the present
        // case, although earlier cases have added theirs to the same project.
        eq = editor->currentObject();
        ASSERT_NE(eq, nullptr);

        c.step(listeners);
        TestSupport::drainDeferredDeletes();

        QComboBox *source = child<QComboBox>("listenerObjectSelector");
        const ListenerObject *stored = eq->listenerObject();
        if (c.shown) {
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->get("name").toString(), QString::fromLatin1(c.shown));
            EXPECT_EQ(source->currentText(), QString::fromLatin1(c.shown));
        } else {
            EXPECT_EQ(stored, nullptr);
            // Should the selector have picked a neighbour, the message names it.
            EXPECT_EQ(source->currentIndex(), -1) << qPrintable(source->currentText());
        }
    }
}

// Counts the connections to a signal from outside the object.
struct SignalReceivers : QObject
{
    // The signal is given in the form the SIGNAL macro makes. A connection made twice counts
    // twice, which is how a repeated connect shows up.
    static int of(const QObject *sender, const char *signal)
    {
        // Taken through this class, the pointer to the protected member calls it on any object without a cast to a
        // type the object does not have.
        int (QObject::*receiversOf)(const char *) const = &SignalReceivers::receivers;
        return (sender->*receiversOf)(signal);
    }
};

TEST_F(AutoEqEditorTest, SelectingTheSameObjectAgainDoesNotReconnectIt)
{
    AutoEqObject *eq = addViaAction();
    ASSERT_NE(eq, nullptr);
    // The counts are taken as a starting point and not compared with fixed numbers, since objects
    // other than the editor may be connected as well.
    const int changed = SignalReceivers::of(eq, SIGNAL(somethingChanged(QString)));
    const int destroyed = SignalReceivers::of(eq, SIGNAL(destroyed(QObject *)));
    // The row and the pointer name the same auto EQ, so both ways of selecting have to notice that
    // nothing changes.
    editor->onObjectSelected(0);
    editor->selectObject(eq);
    EXPECT_EQ(SignalReceivers::of(eq, SIGNAL(somethingChanged(QString))), changed);
    EXPECT_EQ(SignalReceivers::of(eq, SIGNAL(destroyed(QObject *))), destroyed);

    // Another object takes the connections with it.
    manager->autoEqsModel()->addDefaultEq();
    ASSERT_NE(editor->currentObject(), eq);
    // Fewer, not none: only the editor has to let go of the old object, while other receivers may
    // keep their connections.
    EXPECT_LT(SignalReceivers::of(eq, SIGNAL(somethingChanged(QString))), changed);
}

} // namespace
