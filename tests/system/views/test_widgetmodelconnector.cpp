/*
 * Exercises the two-way binding that WidgetModelConnector keeps between widgets and the string
 * keys of a model object. A widget is registered under a key, an object is chosen with setObject,
 * and updateUi brings its values into the widgets, since choosing an object does not refresh them.
 * From then on an edit must reach the object's key and a set on the object must reach the widget,
 * without one direction setting off the other. Signal spies, SQL statement counters and counting
 * setters are started or zeroed just before the step under test, so that they see only what that
 * step causes.
 */
#include "system/model/amplifierobject.h"
#include "system/views/widgetmodelconnector.h"

#include "support/sqlstatementcounter.h"
#include "system/model/itemsmodel.h"
#include "system/model/listenerfixture.h"
#include "system/model/projectfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTest>

namespace {

// The user data ("b") differs from the visible text ("Letter b") and from the index (1), so a test
// can tell which of the three was matched or written.
QComboBox *lettersBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    for (const char *letter : {"a", "b", "c"})
        box->addItem(QStringLiteral("Letter %1").arg(letter), QString::fromLatin1(letter));
    return box;
}

// Two items with a joined side row each: pos_x (real), name (text), extra (text), side.value (integer).
class ConnectorTest : public DesignerFixture<ItemsModel>
{
protected:
    void SetUp() override
    {
        // The tables must exist before the model is built and reloaded over them, so SqlFixture is
        // set up directly and the model is made here from this test's own schema.
        SqlFixture::SetUp();
        open("CREATE TABLE item(id INTEGER PRIMARY KEY, pos_x REAL NOT NULL, name TEXT, extra TEXT);"
             "CREATE TABLE side(id INTEGER PRIMARY KEY, value INTEGER);"
             "INSERT INTO item VALUES(1, 2.5, 'Alpha', 'b');"
             "INSERT INTO item VALUES(2, -1.0, 'Beta', 'c');"
             "INSERT INTO side VALUES(1, 1);"
             "INSERT INTO side VALUES(2, 0);");
        model = std::make_unique<ItemsModel>(m_db);
        model->reload();
        connector = new WidgetModelConnector(&window);
    }
    void TearDown() override
    {
        // The connector is a child of the window member, which is destroyed only after TearDown.
        // Deleting it here removes it from the window's children, so it goes before the base tears
        // down and is not deleted twice.
        delete connector;
        DesignerFixture<ItemsModel>::TearDown();
    }

    // Row 0 is the item with id 1 ("Alpha", 2.5, "b") and row 1 the one with id 2 ("Beta", -1.0,
    // "c"). Rows shift when an item is removed, so a pointer needed after a removal has to be
    // fetched before it.
    ItemObject *first() const { return model->item(0); }
    ItemObject *second() const { return model->item(1); }

    QWidget window;
    WidgetModelConnector *connector = nullptr;
};

// One widget kind for the parameterized tests. What is shown and what is written may differ in
// type: the combo box shows index 1 for the stored "b", and choosing index 2 writes the text "c".
struct KindCase
{
    const char *name;
    const char *key;
    // Must both create the widget and register it under the key; the parent owns the result.
    std::function<QWidget *(WidgetModelConnector &, const QString &, QWidget *)> make;
    std::function<QVariant(QWidget *)> shown;
    std::function<void(QWidget *)> edit;
    QVariant shownValue; // of the stored value
    QVariant edited;      // the value the edit writes
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of its bytes.
void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << c.name;
}

// Builds a make function for widgets that need no more than an optional setup. The connector's add
// is called with the concrete type W, although the function returns a plain QWidget pointer.
template <typename W>
std::function<QWidget *(WidgetModelConnector &, const QString &, QWidget *)> plain(std::function<void(W *)> setup = {})
{
    return [setup](WidgetModelConnector &c, const QString &key, QWidget *parent) {
        auto *w = new W(parent);
        // Setup runs before registration so that ranges are in place when the first value arrives.
        // An empty std::function would throw if called, hence the check.
        if (setup)
            setup(w);
        c.add(key, w);
        return w;
    };
}

// Each edit moves away from the shown value, because Qt's change signals fire only on a real
// change. The reals 2.5 and 4.25 are exact in binary and fit a spin box's two default decimals, so
// they can be compared for equality.
const KindCase kindCases[] = {
    {"DoubleSpinBox", "pos_x", plain<QDoubleSpinBox>([](QDoubleSpinBox *b) { b->setRange(-100, 100); }),
     [](QWidget *w) { return QVariant(static_cast<QDoubleSpinBox *>(w)->value()); },
     [](QWidget *w) { static_cast<QDoubleSpinBox *>(w)->setValue(4.25); }, 2.5, 4.25},
    {"SpinBox", "side.value", plain<QSpinBox>(),
     [](QWidget *w) { return QVariant(static_cast<QSpinBox *>(w)->value()); },
     [](QWidget *w) { static_cast<QSpinBox *>(w)->setValue(9); }, 1, 9},
    {"ComboBox", "extra",
     [](WidgetModelConnector &c, const QString &key, QWidget *parent) {
         QComboBox *box = lettersBox(parent);
         c.add(key, box);
         return box;
     },
     [](QWidget *w) { return QVariant(static_cast<QComboBox *>(w)->currentIndex()); },
     [](QWidget *w) { static_cast<QComboBox *>(w)->setCurrentIndex(2); }, 1, QString("c")},
    {"CheckBox", "side.value", plain<QCheckBox>(),
     [](QWidget *w) { return QVariant(static_cast<QCheckBox *>(w)->isChecked()); },
     [](QWidget *w) { static_cast<QCheckBox *>(w)->setChecked(false); }, true, false},
    {"LineEdit", "name", plain<QLineEdit>(),
     [](QWidget *w) { return QVariant(static_cast<QLineEdit *>(w)->text()); },
     [](QWidget *w) {
         auto *edit = static_cast<QLineEdit *>(w);
         // setText does not emit editingFinished, so the end of the edit is signalled by hand.
         edit->setText("Gamma");
         emit edit->editingFinished();
     },
     QString("Alpha"), QString("Gamma")},
};

class ConnectorKindTest : public ConnectorTest, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(ConnectorKindTest, ARefreshShowsTheValueAndWritesNothing)
{
    const KindCase &c = GetParam();
    QWidget *widget = c.make(*connector, c.key, &window);
    connector->setObject(first());
    // Both observers start before the refresh, so a value written back by the widget's own change
    // signal during updateUi would be counted.
    QSignalSpy changed(first(), &AbstractPersistentObject::somethingChanged);
    SqlStatementCounter counter(m_db);

    connector->updateUi();

    EXPECT_EQ(c.shown(widget), c.shownValue);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(first()->isSavePending());
    EXPECT_EQ(counter.count("UPDATE"), 0);
}

TEST_P(ConnectorKindTest, AnEditWritesTheWidgetsValueToItsKey)
{
    const KindCase &c = GetParam();
    QWidget *widget = c.make(*connector, c.key, &window);
    connector->setObject(first());
    // Without this refresh the check box would still be unchecked, and setChecked(false) would
    // emit nothing and write nothing.
    connector->updateUi();
    QSignalSpy changed(first(), &AbstractPersistentObject::somethingChanged);

    c.edit(widget);

    EXPECT_EQ(first()->get(c.key), c.edited);
    QStringList keys;
    // One edit may announce other keys too, so only the notifications for the edited key are
    // counted, and there must be exactly one.
    for (const auto &args : changed)
        keys << args.at(0).toString();
    EXPECT_EQ(keys.count(c.key), 1) << keys.join(' ').toStdString();
    EXPECT_FALSE(second()->isSavePending());
    ASSERT_TRUE(model->flushPendingSaves());
}

// The names become part of the test names, so they have to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Kinds, ConnectorKindTest, ::testing::ValuesIn(kindCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConnectorTest, AComboBoxValueMatchingNoItemShowsNoneAndWritesNothing)
{
    QComboBox *box = lettersBox(&window);
    connector->add("extra", box);
    // lettersBox does not set this property; registration does.
    EXPECT_TRUE(box->property("use_data").toBool());
    connector->setObject(first());
    connector->updateUi();
    ASSERT_EQ(box->currentIndex(), 1);
    QSignalSpy changed(first(), &AbstractPersistentObject::somethingChanged);
    QSignalSpy indexChanged(box, QOverload<int>::of(&QComboBox::currentIndexChanged));

    first()->set("extra", "zzz");
    EXPECT_EQ(box->currentIndex(), -1);
    connector->updateUi();
    EXPECT_EQ(box->currentIndex(), -1);

    // The index moves once, from 1 to -1. The second refresh finds it at -1 already, so the signal
    // stays at one emission.
    EXPECT_EQ(indexChanged.count(), 1);
    EXPECT_EQ(changed.count(), 1); // the write above, not the combo's change to no item
    EXPECT_EQ(first()->get("extra").toString(), "zzz");
}

TEST_F(ConnectorTest, ALineEditWritesOnlyWhenEditingFinishes)
{
    auto *edit = new QLineEdit(&window);
    connector->add("name", edit);
    connector->setObject(first());
    connector->updateUi();
    QSignalSpy changed(first(), &AbstractPersistentObject::somethingChanged);
    // Selecting everything makes the typed text replace "Alpha" rather than extend it.
    edit->selectAll();
    QTest::keyClicks(edit, "Delta");
    EXPECT_EQ(edit->text(), "Delta");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(first()->get("name").toString(), "Alpha");
    // Return emits editingFinished, and that alone turns the five keystrokes into a single write.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(first()->get("name").toString(), "Delta");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ConnectorTest, ANameStillBeingTypedGoesToItsObjectWhenAnotherIsShown)
{
    // Double-clicking another object in a list or the plan, neither of which takes the focus, switches the editor.
    auto *edit = new QLineEdit(&window);
    connector->add("name", edit);
    connector->setObject(first());
    connector->updateUi();
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    // The case depends on real focus: the field must still be in the middle of an edit when the
    // object changes.
    ASSERT_TRUE(edit->hasFocus());
    edit->selectAll();
    QTest::keyClicks(edit, "Stage Left");

    // The field keeps the focus, so Qt reports no finished edit here. The typed text has to reach
    // the first object as part of the switch, before the field is refreshed with "Beta".
    connector->setObject(second());
    connector->updateUi();
    EXPECT_EQ(first()->get("name").toString(), "Stage Left");
    EXPECT_EQ(edit->text(), "Beta");
    // Finishing the edit after the switch must find only the second object's own name in the
    // field, with nothing left over from the earlier typing.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(second()->get("name").toString(), "Beta");
    EXPECT_EQ(first()->get("name").toString(), "Stage Left");
}

TEST_F(ConnectorTest, AnotherObjectTakesOverReadsWritesAndNotifications)
{
    auto *edit = new QLineEdit(&window);
    int shown = 0;
    // A setter is looked up by widget and replaces the usual way of showing a value; this one also
    // counts how often the widget is refreshed.
    connector->customSetters.insert(edit, [&shown](QWidget *w, QVariant v) {
        ++shown;
        static_cast<QLineEdit *>(w)->setText(v.toString());
    });
    connector->add("name", edit);
    connector->setObject(first());
    connector->updateUi();
    ASSERT_EQ(edit->text(), "Alpha");

    connector->setObject(second());
    EXPECT_EQ(edit->text(), "Alpha"); // shown again only on request
    connector->updateUi();
    EXPECT_EQ(edit->text(), "Beta");
    EXPECT_EQ(connector->object(), second());

    first()->set("name", "Alpha 2");
    EXPECT_EQ(edit->text(), "Beta");
    edit->setText("Gamma");
    emit edit->editingFinished();
    EXPECT_EQ(second()->get("name").toString(), "Gamma");
    EXPECT_EQ(first()->get("name").toString(), "Alpha 2");

    // Choosing the same object again connects nothing twice.
    connector->setObject(second());
    // Zeroed after the repeated setObject, so the count covers just the next set. A doubled
    // connection would make it 2.
    shown = 0;
    second()->set("name", "Delta");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(edit->text(), "Delta");
}

TEST_F(ConnectorTest, AfterTheObjectIsDestroyedNothingIsWrittenOrShown)
{
    auto *edit = new QLineEdit(&window);
    auto *box = new QDoubleSpinBox(&window);
    box->setRange(-100, 100);
    connector->add("name", edit);
    connector->add("pos_x", box);
    connector->setObject(first());
    connector->updateUi();
    // Fetched before the removal, because afterwards the model has a single row and second() would
    // ask for row 1.
    ItemObject *other = second();
    first()->remove();
    // The object is destroyed through a deferred delete, so the queue is drained before the
    // connector is expected to hold null.
    TestSupport::drainDeferredDeletes();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(connector->object(), nullptr);

    // Started after the removal, so the statements that removal needs are not counted.
    SqlStatementCounter counter(m_db);
    edit->setText("Lost");
    emit edit->editingFinished();
    box->setValue(50);
    connector->updateUi();
    connector->updateUiWidget(edit);
    EXPECT_EQ(edit->text(), "Lost");
    EXPECT_EQ(box->value(), 50);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_FALSE(other->isSavePending());

    // A new object is connected as usual.
    connector->setObject(other);
    connector->updateUi();
    EXPECT_EQ(edit->text(), "Beta");
    other->set("pos_x", 7.5);
    EXPECT_EQ(box->value(), 7.5);
}

TEST_F(ConnectorTest, ACustomSetterAndAReRegisteredKeyTakeOver)
{
    auto *oldBox = new QDoubleSpinBox(&window);
    auto *newBox = new QDoubleSpinBox(&window);
    // The default maximum of 99.99 would clamp the centimetre values, such as 250 for 2.5 m.
    for (QDoubleSpinBox *b : {oldBox, newBox})
        b->setRange(-1000, 1000);
    // Shown in centimetres, stored in metres.
    connector->customSetters.insert(newBox, [](QWidget *w, QVariant v) {
        static_cast<QDoubleSpinBox *>(w)->setValue(v.toDouble() * 100);
    });
    connector->add("pos_x", oldBox);
    connector->setObject(first());
    connector->updateUi();
    ASSERT_EQ(oldBox->value(), 2.5);

    // Registering the same key again displaces oldBox. The getter undoes the setter's scaling: 425
    // in the box is written as 425 / 100 = 4.25.
    connector->addInternal("pos_x", newBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
                           [](const QWidget *w) { return static_cast<const QDoubleSpinBox *>(w)->value() / 100; });
    connector->updateUi();
    EXPECT_EQ(newBox->value(), 250);
    first()->set("pos_x", 3.0);
    EXPECT_EQ(newBox->value(), 300);
    // The displaced box keeps its last value although the object now holds 3.0.
    EXPECT_EQ(oldBox->value(), 2.5);
    newBox->setValue(425);
    EXPECT_DOUBLE_EQ(first()->get("pos_x").toDouble(), 4.25);
    oldBox->setValue(1.0);
    connector->updateUiWidget(oldBox); // no longer registered: not refreshed
    EXPECT_EQ(oldBox->value(), 1.0);
}

TEST_F(ConnectorTest, ADestroyedRegisteredWidgetIsNeverWrittenTo)
{
    auto *edit = new QLineEdit(&window);
    auto *box = new QDoubleSpinBox(&window);
    box->setRange(-100, 100);
    int writes = 0;
    // The setter only counts and never touches the widget, so a call made for the deleted field
    // would show up as a wrong count instead of a crash.
    connector->customSetters.insert(edit, [&writes](QWidget *, QVariant) { ++writes; });
    connector->add("name", edit);
    connector->add("pos_x", box);
    connector->setObject(first());
    connector->updateUi();
    ASSERT_EQ(writes, 1);

    delete edit;
    connector->updateUi();
    first()->set("name", "Renamed");
    EXPECT_EQ(writes, 1); // only the refresh before the widget went
    EXPECT_EQ(box->value(), 2.5); // the living widget is still served
    first()->set("pos_x", 6.0);
    EXPECT_EQ(box->value(), 6.0);
}

// A DSP amplifier edited through a spin box with keyboard tracking, as the device editor binds it.
class FocusedConnectorTest : public ProjectFixture
{
};

TEST_F(FocusedConnectorTest, TypedValuesAreWrittenWithoutTheirEchoAndDependentKeysFollow)
{
    openProject("INSERT INTO dsp VALUES(4, 130, NULL, NULL);"
                "INSERT INTO device VALUES(3, 0, 'Amp A', 4);");
    DeviceObject *amp = model->deviceObject(model->rowById(3));
    // What the setter and the change slot write to outlives the window: closing it with the box focused ends the
    // edit, which refreshes the box and may write once more.
    int typeBoxRefreshes = 0;
    QList<int> written;
    QStringList namesShown;
    QWidget window;
    auto *typeBox = new QSpinBox(&window);
    typeBox->setRange(0, 10000);
    // With keyboard tracking the box reports each keystroke, so typing 132 writes 1, then 13, then
    // 132.
    typeBox->setKeyboardTracking(true);
    auto *typeName = new QLineEdit(&window);
    auto *connector = new WidgetModelConnector(&window);
    connector->customSetters.insert(typeBox, [&](QWidget *w, QVariant v) {
        ++typeBoxRefreshes;
        static_cast<QSpinBox *>(w)->setValue(v.toInt());
    });
    connector->add("dsp.device_type_id", typeBox);
    connector->add("calc.device_type", typeName);
    connector->setObject(amp);
    connector->updateUi();
    ASSERT_EQ(typeBox->value(), 130);
    ASSERT_EQ(typeName->text(), repo->deviceNameByTypeId(130));

    window.show();
    QApplication::setActiveWindow(&window);
    typeBox->setFocus();
    ASSERT_TRUE(typeBox->hasFocus());
    // Connected after setObject; Qt runs slots in connection order, so the name field has already
    // been refreshed when its text is recorded here.
    QObject::connect(amp, &AbstractPersistentObject::somethingChanged, &window, [&](const QString &key) {
        if (key == "dsp.device_type_id")
            written << amp->get(key).toInt();
        if (key == "calc.device_type")
            namesShown << typeName->text();
    });
    typeBoxRefreshes = 0;

    typeBox->selectAll();
    QTest::keyClicks(typeBox, "132");

    EXPECT_EQ(written, QList<int>({1, 13, 132}));
    // The box being typed in is not set again by the notifications of its own writes, which could
    // disturb the cursor or the text.
    EXPECT_EQ(typeBoxRefreshes, 0);
    EXPECT_EQ(typeBox->value(), 132);
    // The name field follows the intermediate types 1 and 13 as well. Only the final name is
    // required to be non-empty.
    EXPECT_EQ(namesShown, QStringList({repo->deviceNameByTypeId(1), repo->deviceNameByTypeId(13),
                                       repo->deviceNameByTypeId(132)}));
    EXPECT_EQ(typeName->text(), repo->deviceNameByTypeId(132));
    EXPECT_FALSE(typeName->text().isEmpty());

    // A change the connector is not writing reaches the focused box at once.
    amp->set("dsp.device_type_id", 130);
    EXPECT_EQ(typeBoxRefreshes, 1);
    EXPECT_EQ(typeBox->value(), 130);
    ASSERT_TRUE(model->flushPendingSaves());
    EXPECT_EQ(stored("SELECT device_type_id FROM dsp WHERE id=4").toInt(), 130);
}

// A total length typed below the rise of a trapezium: the area takes the rise as its total length.
struct FinishCase
{
    const char *name;
    const char *typed;
    double shownWhileTyping;
    // Ends the edit, either by a key in the box itself or by moving the focus to the next widget;
    // each case uses just one of the two arguments.
    std::function<void(QWidget *box, QWidget *next)> finish;
    double shownAfter;
};

void PrintTo(const FinishCase &c, std::ostream *os)
{
    *os << c.name;
}

class FinishedEditTest : public ListenerFixture, public ::testing::WithParamInterface<FinishCase>
{
};

TEST_P(FinishedEditTest, AFinishedEditShowsWhatTheObjectTook)
{
    const FinishCase &c = GetParam();
    ListenerObject *area = add(ZubSystem::Trapezium);
    ASSERT_NE(area, nullptr);
    // Sets the rise that limits the total: a typed 2 is taken by the object as 3, while a typed 5
    // stays 5.
    area->set("geom.pos_z", 3.0);
    QWidget window;
    auto *total = new QDoubleSpinBox(&window);
    total->setRange(0, 500);
    // Not registered with the connector; it exists only to take the focus away from the box.
    auto *next = new QDoubleSpinBox(&window);
    auto *connector = new WidgetModelConnector(&window);
    connector->add("calc.l_total", total);
    connector->setObject(area);
    connector->updateUi();
    window.show();
    QApplication::setActiveWindow(&window);
    total->setFocus();
    ASSERT_TRUE(total->hasFocus());

    total->selectAll();
    QTest::keyClicks(total, c.typed);
    // Typing is not disturbed by what the object makes of each keystroke.
    EXPECT_DOUBLE_EQ(total->value(), c.shownWhileTyping);
    // Until this point the box may differ from the object, 2 against 3. Finishing the edit must
    // bring the object's value into the box.
    c.finish(total, next);
    EXPECT_DOUBLE_EQ(total->value(), c.shownAfter);
    EXPECT_DOUBLE_EQ(area->get("calc.l_total").toDouble(), c.shownAfter);
}

// Return and loss of focus both end an edit in Qt, so both must correct the box. The third case
// checks that a total the object accepts is left as typed.
INSTANTIATE_TEST_SUITE_P(
    TypedTotals, FinishedEditTest,
    ::testing::Values(FinishCase {"BelowTheRiseByReturn", "2", 2.0,
                                  [](QWidget *box, QWidget *) { QTest::keyClick(box, Qt::Key_Return); }, 3.0},
                      FinishCase {"BelowTheRiseByFocusElsewhere", "2", 2.0,
                                  [](QWidget *, QWidget *next) { next->setFocus(); }, 3.0},
                      FinishCase {"AboveTheRise", "5", 5.0,
                                  [](QWidget *box, QWidget *) { QTest::keyClick(box, Qt::Key_Return); }, 5.0}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
