#include "zubdeveloper/project/presetmanagerfixture.h"

#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "presetlogic/amplifiercharacteristic.h"
#include "presetlogic/zubpresethelper.h"
#include "support/colourcontrast.h"
#include "support/desktoppalette.h"
#include "support/dialoganswerer.h"
#include "support/showntext.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/presetoverviewwidget.h"
#include "zubdeveloper/window/projectmanagementui.h"
#include "zubdeveloper/window/ui_presetoverviewwidget.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

using namespace ProjectDb;

class PresetOverviewWidgetTest : public PresetManagerFixture
{
protected:
    void TearDown() override
    {
        pane.reset();
        ui.reset();
        parent.reset();
        PresetManagerFixture::TearDown();
    }

    void build()
    {
        parent = std::make_unique<QWidget>();
        ui = std::make_unique<ProjectManagementUI>(manager.get(), parent.get());
        ui->setParent(nullptr);
        pane = std::make_unique<PresetOverviewWidget>(manager.get(), settings(), ui.get());
    }

    ProjectSettings *settings() const { return project->projectSettings(); }
    const Ui_PresetOverviewWidget &form() const { return *pane->ui(); }
    int currentRow() const { return pane->currentPresetRow(); }
    QStringList names() const
    {
        QStringList result;
        for (int row = 0; row < presets()->rowCount(); ++row)
            result << presets()->presetName(row);
        return result;
    }

    // Types the name into the editor of the pending row and commits it with Return.
    void commitName(const QString &name)
    {
        auto *editor = form().presetList->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        editor->setText(name);
        // What the delegate does on Return.
        QAbstractItemDelegate *delegate = form().presetList->itemDelegate();
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

    // Shows the pane, starts adding a default preset and types the name into the new row's editor, which keeps it.
    void typeNewName(const QString &name)
    {
        pane->show();
        QApplication::setActiveWindow(pane.get());
        pane->startAddingNewDefaultPreset();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return presets()->isNewRowPending(); }, Patience));
        auto *editor = form().presetList->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        QTest::keyClicks(editor, name);
    }

    // Right-clicks the row in the list, as a user does, and chooses the menu's entry; the texts it offered.
    QStringList chooseFromContextMenu(int row, int entry)
    {
        ZubPresetListView *list = form().presetList;
        const QPoint at = list->visualRect(presets()->index(row, 1)).center();
        QStringList offered;
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            chooser.stop();
            for (QAction *action : menu->actions())
                offered << action->text();
            QAction *chosen = menu->actions().at(entry);
            menu->close();
            chosen->trigger();
        });
        chooser.start(1);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        return offered;
    }

    // Builds the pane on startWithRows, makes the second row the working preset and edits it once its FIRs are designed.
    void editSecondRow()
    {
        startWithRows();
        build();
        form().presetList->setCurrentRow(1);
        ASSERT_EQ(manager->workingPresetAddr().row, 1);
        ASSERT_TRUE(firsComplete());
        working()->writeValue(gain(0), -3.0);
    }

    // startWithRows with two more rows: "<Unnamed Preset>", A, B, C, D.
    void startWithFiveRows()
    {
        startWithRows();
        addRow(QStringLiteral("C"));
        addRow(QStringLiteral("D"));
    }

    // The pane shown on startWithRows, with the second row picked in the list.
    void showWithSecondRowPicked()
    {
        startWithRows();
        build();
        pane->show();
        QApplication::setActiveWindow(pane.get());
        form().presetList->setCurrentRow(1);
    }
    // Opens the current row's name field and types over the name, without ending the edit.
    void typeIntoTheCurrentName(const QString &text)
    {
        ZubPresetListView *list = form().presetList;
        list->edit(list->currentIndex());
        auto *editor = list->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }

    // On startWithRows, types "Renamed" into the second row's name field; before it ends, the working preset is
    // switched to the row from elsewhere, which moves the list's current row under the open field.
    void typeRenameOfSecondRowThenSwitchTo(int row)
    {
        showWithSecondRowPicked();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return manager->workingPresetAddr().row == 1; }, Patience));
        ASSERT_NO_FATAL_FAILURE(typeIntoTheCurrentName(QStringLiteral("Renamed")));

        manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, row});
        ASSERT_TRUE(TestSupport::waitUntil([&] { return currentRow() == row; }, Patience));
    }

    std::unique_ptr<QWidget> parent;
    std::unique_ptr<ProjectManagementUI> ui;
    std::unique_ptr<PresetOverviewWidget> pane;
};

struct FailedSwitchCase
{
    const char *name;
    bool waitsForDesign;
};

class FailedSwitchTest : public PresetOverviewWidgetTest, public ::testing::WithParamInterface<FailedSwitchCase>
{
};

TEST_P(FailedSwitchTest, TheSelectionGoesBackToThePresetStillBeingEdited)
{
    ASSERT_NO_FATAL_FAILURE(editSecondRow());
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    std::unique_ptr<HeldPool> held;
    if (GetParam().waitsForDesign) {
        // The pool's threads are held: the write waits for the design.
        held = std::make_unique<HeldPool>();
        redesign();
    }

    form().presetList->setCurrentRow(2);
    if (GetParam().waitsForDesign) {
        EXPECT_TRUE(manager->isWritePending());
        held->letGo();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !manager->isWritePending(); }, Patience));
    }

    EXPECT_EQ(manager->workingPresetAddr().row, 1);
    EXPECT_EQ(currentRow(), 1);
    EXPECT_EQ(working()->readValue(gain(0)).toDouble(), -3.0);
    EXPECT_TRUE(manager->isWorkingPresetDirty());
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FailedSwitchTest,
    ::testing::ValuesIn(std::vector<FailedSwitchCase> {{"AtOnce", false}, {"AfterTheDesign", true}}),
    [](const ::testing::TestParamInfo<FailedSwitchCase> &info) { return std::string(info.param.name); });

// The list takes keys while the write-back of the preset being left waits for its FIR design: a user who steps on and
// back again ends on the preset chosen last.
TEST_F(PresetOverviewWidgetTest, SteppingBackWhileTheWriteBackWaitsEndsOnThePresetChosenLast)
{
    ASSERT_NO_FATAL_FAILURE(editSecondRow());
    HeldPool held;
    redesign();
    form().presetList->setCurrentRow(2);
    ASSERT_TRUE(manager->isWritePending());
    form().presetList->setCurrentRow(1);
    held.letGo();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !manager->isWritePending(); }, Patience));
    ASSERT_TRUE(firsComplete());

    EXPECT_EQ(currentRow(), 1);
    EXPECT_EQ(manager->workingPresetAddr().row, 1);
    EXPECT_EQ(working()->readValue(gain(0)).toDouble(), -3.0);
    EXPECT_EQ(presets()->presetRef(1)->readValue(gain(0)).toDouble(), -3.0);
}

struct ModelIdCase
{
    int vendor;
    int type;
    int modelId;
    const char *text;
    bool enabled;
    bool special;
};

TEST_F(PresetOverviewWidgetTest, ModelIdReadsVendorTypeAndZeroFilledModel)
{
    const ModelIdCase cases[] = {
        {3, 0x88, 0x12, "0x03:0088:0012", true, false},
        {4, 0x96, 0xffff, "0x04:0096:ffff", true, true},
        {3, 0x88, 0xff, "0x03:0088:00ff", true, false},
        {255, 0x88, 0xffff, "0xff:0088:ffff", false, true},
        {1, 0x80, 0xffff, "0x01:0080:ffff", false, true},
    };
    startWithRows();
    build();
    for (const ModelIdCase &c : cases) {
        settings()->set(QStringLiteral("model_id"), c.modelId);
        settings()->set(QStringLiteral("device_type_id"), c.type);
        settings()->set(QStringLiteral("vendor_id"), c.vendor);
        pane->updateModelIdentUi();
        const QSpinBox *box = form().modelIdSpinBox;
        EXPECT_EQ(box->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(box->isEnabled(), c.enabled) << c.text;
        EXPECT_EQ(box->styleSheet(), c.special ? Palette::SpecialValueStyleSheet : QString()) << c.text;
        EXPECT_EQ(box->toolTip(), c.special ? QStringLiteral("Generic Model ID for device type,\nchange for DDD export.")
                                            : QStringLiteral("Vendor Id : Type Id : Product Id"));
        EXPECT_EQ(form().vendorComboBox->currentData().toInt(), c.vendor);
    }
}

TEST_F(PresetOverviewWidgetTest, VendorsWithoutModelWriteTheGenericModelIdFirst)
{
    startWithRows();
    settings()->set(QStringLiteral("vendor_id"), 3);
    settings()->set(QStringLiteral("model_id"), 0x12);
    build();
    QComboBox *vendors = form().vendorComboBox;
    ASSERT_EQ(vendors->count(), 5);
    EXPECT_EQ(vendors->itemText(0), QStringLiteral("NOT SET"));
    EXPECT_EQ(vendors->itemData(0, Qt::ForegroundRole).value<QColor>(), Palette::SpecialValueColor);
    for (int vendor : {255, 1}) {
        settings()->set(QStringLiteral("vendor_id"), 3);
        settings()->set(QStringLiteral("model_id"), 0x12);
        QSignalSpy written(settings(), &SqlSingeltonTable::somethingChanged);
        vendors->setCurrentIndex(vendors->findData(vendor));
        QStringList keys;
        for (const QList<QVariant> &call : written)
            keys << call.first().toString();
        EXPECT_EQ(keys, (QStringList {QStringLiteral("model_id"), QStringLiteral("vendor_id")})) << vendor;
        EXPECT_EQ(settings()->modelId(), 0xffff);
        EXPECT_FALSE(form().modelIdSpinBox->isEnabled());
        EXPECT_EQ(form().modelIdSpinBox->styleSheet(), Palette::SpecialValueStyleSheet);
    }
    EXPECT_EQ(vendors->styleSheet(), QString());
    vendors->setCurrentIndex(0);
    EXPECT_EQ(vendors->styleSheet(), Palette::SpecialValueStyleSheet);
}

// The developer window keeps the desktop's palette: on a dark desktop the marked special values (vendor not set, the
// generic model id) must not keep the dark red that reads on a light box only.
TEST_F(PresetOverviewWidgetTest, SpecialValuesReadOnADarkDesktop)
{
    const TestSupport::DarkDesktop darkDesktop;

    startWithRows();
    settings()->set(QStringLiteral("vendor_id"), 255);
    settings()->set(QStringLiteral("model_id"), 0xffff);
    build();
    pane->resize(300, 400);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    pane->updateModelIdentUi();
    QComboBox *vendors = form().vendorComboBox;
    QSpinBox *model = form().modelIdSpinBox;
    ASSERT_EQ(vendors->currentIndex(), 0);
    const struct
    {
        QWidget *widget;
        QString text;
    } boxes[] = {{vendors, vendors->currentText()}, {model, model->text()}};
    for (const auto &b : boxes) {
        const QImage picture = b.widget->grab().toImage();
        // The text alone: no frame, no arrow.
        const QRect text(6, 4, b.widget->fontMetrics().horizontalAdvance(b.text), b.widget->height() - 8);
        EXPECT_GE(TestSupport::textContrast(picture, text), 4.5) << qPrintable(b.text);
    }
    // The entry in the opened list, on the list's base.
    const QColor entry = vendors->itemData(0, Qt::ForegroundRole).value<QColor>();
    EXPECT_GE(TestSupport::contrastRatio(entry, vendors->view()->palette().color(QPalette::Base)), 4.5);
}

TEST_F(PresetOverviewWidgetTest, QuickModelIdEditsWriteOnceAndAVendorChangeDropsAPendingEdit)
{
    startWithRows();
    settings()->set(QStringLiteral("vendor_id"), 3);
    settings()->set(QStringLiteral("model_id"), 0x12);
    build();
    QSignalSpy written(settings(), &SqlSingeltonTable::somethingChanged);
    QTimer *quiet = pane->modelIdTimer();
    EXPECT_EQ(quiet->interval(), 90);
    EXPECT_TRUE(quiet->isSingleShot());
    for (int value : {0x20, 0x21, 0x22})
        form().modelIdSpinBox->setValue(value);
    EXPECT_EQ(written.count(), 0);
    // The edits restarted one quiet period; its end writes the last value once.
    ASSERT_TRUE(TestSupport::fireTimer(quiet));
    EXPECT_FALSE(quiet->isActive());
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(settings()->modelId(), 0x22);

    form().modelIdSpinBox->setValue(0x30);
    EXPECT_TRUE(quiet->isActive());
    form().vendorComboBox->setCurrentIndex(form().vendorComboBox->findData(4));
    QCoreApplication::processEvents();
    // The pending edit is dropped, not written later.
    EXPECT_FALSE(quiet->isActive());
    EXPECT_EQ(settings()->modelId(), 0x22);
    EXPECT_EQ(form().modelIdSpinBox->value(), 0x22);
}

// Saving, closing and opening another project first end the edit in the focused field: a model id typed just before
// is written then, not after the quiet period, when the project may already be saved or gone.
TEST_F(PresetOverviewWidgetTest, EndingTheModelIdEditWritesItAtOnce)
{
    startWithRows();
    settings()->set(QStringLiteral("vendor_id"), 3);
    settings()->set(QStringLiteral("model_id"), 0x12);
    build();
    pane->show();
    QApplication::setActiveWindow(pane.get());
    QSpinBox *box = form().modelIdSpinBox;
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("42"));
    ASSERT_TRUE(pane->modelIdTimer()->isActive());

    QelGui::commitFocusedEdit();
    EXPECT_EQ(settings()->modelId(), 0x42);
    EXPECT_FALSE(pane->modelIdTimer()->isActive());
    EXPECT_EQ(box->value(), 0x42);
}

// A pane closed by its destruction (not hidden before) loses the focus of the field being edited while it is only a
// QWidget: the field's end of edit must not reach the pane's form, which is gone by then.
TEST_F(PresetOverviewWidgetTest, APaneDestroyedWhileAFieldIsEditedGoesQuietly)
{
    startWithRows();
    settings()->set(QStringLiteral("vendor_id"), 3);
    settings()->set(QStringLiteral("model_id"), 0x12);
    settings()->set(QStringLiteral("model_name"), QStringLiteral("Stage Amp"));
    const std::function<QWidget *(const Ui_PresetOverviewWidget &)> fields[] = {
        [](const Ui_PresetOverviewWidget &form) { return form.modelNameEdit; },
        [](const Ui_PresetOverviewWidget &form) { return form.modelIdSpinBox; },
    };
    for (const auto &field : fields) {
        build();
        pane->show();
        QApplication::setActiveWindow(pane.get());
        QWidget *edited = field(form());
        edited->setFocus();
        ASSERT_TRUE(edited->hasFocus());
        QTest::keyClick(edited, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edited, QStringLiteral("43"));

        pane.reset();
        EXPECT_EQ(settings()->modelName(), QStringLiteral("Stage Amp"));
        EXPECT_EQ(settings()->modelId(), 0x12);
    }
}

// The model name field takes 23 characters; a project may hold a longer name. Ending an edit that changed nothing
// (Return, or the focus leaving the field) must not store the name cut to what the field shows.
TEST_F(PresetOverviewWidgetTest, AModelNameLongerThanTheFieldIsNotWrittenBackCut)
{
    const QString full = QStringLiteral("Stage Amp Reference 2 Mk II");
    const struct
    {
        const char *name;
        std::function<void(QLineEdit *)> finish;
    } cases[] = {
        {"Return", [](QLineEdit *edit) { QTest::keyClick(edit, Qt::Key_Return); }},
        {"focus leaving", [](QLineEdit *edit) { emit edit->editingFinished(); }},
        {"typed and typed back",
         [](QLineEdit *edit) {
             const QString shown = edit->text();
             edit->clear();
             QTest::keyClicks(edit, QStringLiteral("Other"));
             edit->clear();
             QTest::keyClicks(edit, shown);
             QTest::keyClick(edit, Qt::Key_Return);
         }},
    };
    startWithRows();
    settings()->set(QStringLiteral("model_name"), full);
    build();
    QLineEdit *edit = form().modelNameEdit;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pane->updateModelIdentUi();
        EXPECT_EQ(edit->text(), full.left(edit->maxLength()));
        c.finish(edit);
        EXPECT_EQ(settings()->modelName(), full);
    }

    // A name the user enters is stored.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("Stage Amp 3"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(settings()->modelName(), QStringLiteral("Stage Amp 3"));
}

// The device keeps its model name in Latin-1 and would show any other character as '?': the field takes none.
TEST_F(PresetOverviewWidgetTest, TheModelNameTakesOnlyCharactersTheDeviceCanHold)
{
    // Typed key by key, with characters of any script.
    const auto type = [](QLineEdit *edit, const QString &text) {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    };
    const struct
    {
        const char *name;
        std::function<void(QLineEdit *)> enter;
        QString stored;
    } cases[] = {
        {"typed", [&](QLineEdit *edit) { type(edit, QString::fromUtf8("\u039b-Series \u65e5")); },
         QStringLiteral("-Series ")},
        {"pasted", [](QLineEdit *edit) { edit->insert(QString::fromUtf8("\u039b-Series")); }, QStringLiteral("Old")},
        {"Latin-1", [&](QLineEdit *edit) { type(edit, QString::fromUtf8("B\u00fchne S\u00fcd")); },
         QString::fromUtf8("B\u00fchne S\u00fcd")},
    };
    startWithRows();
    build();
    QLineEdit *edit = form().modelNameEdit;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings()->set(QStringLiteral("model_name"), QStringLiteral("Old"));
        pane->updateModelIdentUi();
        edit->selectAll();
        c.enter(edit);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(settings()->modelName(), c.stored);
    }
}

TEST_F(PresetOverviewWidgetTest, ModelPanelAndBridgingBoxFollowTheDeviceType)
{
    struct Case
    {
        int type;
        bool modelShown;
        bool bridgingShown;
    };
    const Case cases[] = {{0x86, false, false}, {0x40, false, false}, {0x88, true, true},
                          {0x8C, true, false},  {0x89, true, true},   {0x80, true, true}};
    startWithRows();
    build();
    pane->show();
    for (const Case &c : cases) {
        DialogAnswerer answerer;
        manager->setCurrentDeviceTypeId(c.type);
        EXPECT_EQ(form().modelUi->isVisible(), c.modelShown) << c.type;
        EXPECT_EQ(form().bridgingModeBox->isVisible(), c.bridgingShown) << c.type;
        if (!c.bridgingShown)
            continue;
        const auto entries = PresetOverviewWidget::bridgingEntries(c.type);
        ASSERT_EQ(form().bridgingModeBox->count(), entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(form().bridgingModeBox->itemText(i), entries.at(i).first);
            EXPECT_EQ(form().bridgingModeBox->itemData(i).toInt(), entries.at(i).second);
        }
    }
    EXPECT_EQ(PresetOverviewWidget::bridgingEntries(0x89).first(),
              qMakePair(QStringLiteral("Ulvane ZUB-Vaxel Routing"), 2));
    EXPECT_EQ(PresetOverviewWidget::bridgingEntries(0x88).size(), 4);
    EXPECT_EQ(PresetOverviewWidget::bridgingEntries(0x84).last().first, QStringLiteral("Bridge Tied Load 2(+)+3(-)"));
    EXPECT_EQ(PresetOverviewWidget::bridgingEntries(0x8F).last().first, QStringLiteral("Bridge Tied Load 3(+)+4(-)"));
}

TEST_F(PresetOverviewWidgetTest, BridgingCancelRestoresAndConvertStoresOnlyTheMode)
{
    startWithRows();
    manager->setCurrentDeviceTypeId(0x88);
    settings()->setDeviceConfiguration(QJsonObject {{QStringLiteral("bridging_mode"), 1},
                                                     {QStringLiteral("other"), 7}});
    build();
    QComboBox *box = form().bridgingModeBox;
    EXPECT_EQ(box->currentData().toInt(), 1);
    const QJsonObject before = settings()->deviceConfiguration();
    // Cancel, and Return: the conversion rewrites every preset for the new mode and cannot be taken back.
    const std::function<void(DialogAnswerer &)> refusals[] = {
        [](DialogAnswerer &answerer) { answerer.buttons << QStringLiteral("Cancel"); },
        [](DialogAnswerer &answerer) {
            answerer.beforeAnswer = [](QMessageBox *question) { QTest::keyClick(question, Qt::Key_Return); };
        },
    };
    for (std::size_t k = 0; k < std::size(refusals); ++k) {
        {
            DialogAnswerer answerer;
            refusals[k](answerer);
            box->setCurrentIndex(box->findData(3));
            EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Changing Device Configuration")}) << k;
        }
        EXPECT_EQ(settings()->deviceConfiguration(), before) << k;
        EXPECT_EQ(box->currentData().toInt(), 1) << k;
        EXPECT_EQ(manager->nPresets(), 3) << k;
    }
    {
        DialogAnswerer answerer;
        answerer.buttons << QStringLiteral("Convert to New Configuration");
        box->setCurrentIndex(box->findData(3));
    }
    EXPECT_EQ(settings()->deviceConfiguration(), (QJsonObject {{QStringLiteral("bridging_mode"), 3}}));
    EXPECT_EQ(manager->nPresets(), 3);
    {
        DialogAnswerer answerer;
        // The converted project has unsaved changes, which are discarded.
        answerer.buttons << QStringLiteral("Start a New Project") << QStringLiteral("Discard");
        box->setCurrentIndex(box->findData(2));
    }
    EXPECT_EQ(settings()->deviceConfiguration(), (QJsonObject {{QStringLiteral("bridging_mode"), 2}}));
    EXPECT_EQ(manager->nPresets(), 1);
}

TEST_F(PresetOverviewWidgetTest, ANewProjectTheDatabaseRefusesAfterABridgingChangeIsReported)
{
    startWithRows();
    manager->setCurrentDeviceTypeId(0x88);
    settings()->setDeviceConfiguration(QJsonObject {{QStringLiteral("bridging_mode"), 1}});
    build();
    // A refused write, as from a full disk.
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    DialogAnswerer answerer;
    answerer.buttons << QStringLiteral("Start a New Project") << QStringLiteral("Discard");
    QComboBox *box = form().bridgingModeBox;
    box->setCurrentIndex(box->findData(2));
    ASSERT_FALSE(answerer.shown.isEmpty());
    EXPECT_EQ(answerer.shown.constLast().title, "Error Starting a New Project");
    EXPECT_EQ(answerer.shown.constLast().icon, QMessageBox::Critical);
    EXPECT_EQ(manager->nPresets(), 3);
    EXPECT_EQ(settings()->bridgingMode(), 1);
    EXPECT_EQ(box->currentData().toInt(), 1);
}

struct ConversionCase
{
    const char *name;
    bool deviceType; // else the bridging mode
    bool refused;
};

void PrintTo(const ConversionCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConversionSelectionTest : public PresetOverviewWidgetTest, public ::testing::WithParamInterface<ConversionCase>
{
};

// Converting the presets rewrites every row; converted or not, the list still marks the preset being edited.
TEST_P(ConversionSelectionTest, ThePresetBeingEditedStaysSelected)
{
    const ConversionCase c = GetParam();
    startWithRows();
    manager->setCurrentDeviceTypeId(0x88);
    settings()->setDeviceConfiguration(QJsonObject {{QStringLiteral("bridging_mode"), 1}});
    build();
    form().presetList->setCurrentRow(2);
    ASSERT_EQ(manager->workingPresetAddr().row, 2);
    if (c.refused) {
        // A refused write, as from a full disk.
        execOn(*project,
               {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF xml ON presets "
                               "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    }
    DialogAnswerer answerer;
    if (c.deviceType) {
        answerer.buttons << QStringLiteral("Convert to new device type");
        form().deviceTypeSelector->setCurrentIndex(form().deviceTypeSelector->idxByDeviceTypeId(0x89));
        ASSERT_EQ(manager->currentDeviceTypeId(), c.refused ? 0x88 : 0x89);
    } else {
        answerer.buttons << QStringLiteral("Convert to New Configuration");
        QComboBox *box = form().bridgingModeBox;
        box->setCurrentIndex(box->findData(3));
        ASSERT_EQ(settings()->deviceConfiguration().value(QStringLiteral("bridging_mode")).toInt(), c.refused ? 1 : 3);
    }
    ASSERT_EQ(answerer.shown.size(), c.refused ? 2 : 1);
    EXPECT_EQ(manager->workingPresetAddr().row, 2);
    EXPECT_EQ(currentRow(), 2);
}

INSTANTIATE_TEST_SUITE_P(Conversions, ConversionSelectionTest,
                         ::testing::ValuesIn(std::vector<ConversionCase> {
                             {"DeviceType", true, false},
                             {"RefusedDeviceType", true, true},
                             {"BridgingMode", false, false},
                             {"RefusedBridgingMode", false, true},
                         }),
                         [](const ::testing::TestParamInfo<ConversionCase> &info) {
                             return std::string(info.param.name);
                         });

struct StartNewCase
{
    const char *name;
    bool deviceType; // else the bridging mode
};

void PrintTo(const StartNewCase &c, std::ostream *os)
{
    *os << c.name;
}

class StartNewProjectTest : public PresetOverviewWidgetTest, public ::testing::WithParamInterface<StartNewCase>
{
};

// "Start a New Project" instead of a conversion leaves a new project: unnamed, and with nothing of it to save, so the
// next New or Open Project replaces it without asking.
TEST_P(StartNewProjectTest, LeavesAnUnnamedProjectWithoutUnsavedChanges)
{
    const StartNewCase c = GetParam();
    startWithRows();
    manager->setCurrentDeviceTypeId(0x88);
    settings()->setDeviceConfiguration(QJsonObject {{QStringLiteral("bridging_mode"), 1}});
    build();
    const QString file = path(QStringLiteral("show.zubp"));
    ASSERT_TRUE(project->writeProject(file));
    ui->setCurrentProjectIfExists(QFileInfo(file), false);
    ASSERT_FALSE(ui->isProjectDirty());
    {
        DialogAnswerer answerer;
        if (c.deviceType) {
            answerer.buttons << QStringLiteral("Start a new Project");
            form().deviceTypeSelector->setCurrentIndex(form().deviceTypeSelector->idxByDeviceTypeId(0x89));
            ASSERT_EQ(manager->currentDeviceTypeId(), 0x89);
        } else {
            answerer.buttons << QStringLiteral("Start a New Project");
            form().bridgingModeBox->setCurrentIndex(form().bridgingModeBox->findData(3));
            ASSERT_EQ(settings()->deviceConfiguration().value(QStringLiteral("bridging_mode")).toInt(), 3);
        }
        ASSERT_EQ(answerer.titles().size(), 1) << answerer.titles().join(QStringLiteral(", ")).toStdString();
    }
    ASSERT_EQ(manager->nPresets(), 1);
    EXPECT_TRUE(ui->currentProjectFileName().isEmpty());
    EXPECT_FALSE(ui->isProjectDirty());
    DialogAnswerer answerer;
    ui->newProject(false);
    EXPECT_TRUE(answerer.titles().isEmpty()) << answerer.titles().join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Choices, StartNewProjectTest,
                         ::testing::ValuesIn(std::vector<StartNewCase> {
                             {"DeviceType", true},
                             {"BridgingMode", false},
                         }),
                         [](const ::testing::TestParamInfo<StartNewCase> &info) {
                             return std::string(info.param.name);
                         });

struct RefusedWriteCase
{
    const char *name;
    bool deviceType; // else the bridging mode
    const char *refusal;
    bool started;
};

void PrintTo(const RefusedWriteCase &c, std::ostream *os)
{
    *os << c.name;
}

class StartNewProjectRefusedTest : public PresetOverviewWidgetTest,
                                   public ::testing::WithParamInterface<RefusedWriteCase>
{
};

// "Start a New Project" removes the presets, it does not convert them: a project whose presets cannot be removed
// stays as it was (type, mode, presets, file and mark), and one whose presets could not be rewritten still starts over.
TEST_P(StartNewProjectRefusedTest, EndsAsTheNewProjectOrAsTheProjectWas)
{
    const RefusedWriteCase c = GetParam();
    startWithRows();
    manager->setCurrentDeviceTypeId(0x88);
    settings()->setDeviceConfiguration(QJsonObject {{QStringLiteral("bridging_mode"), 1}});
    build();
    const QString file = path(QStringLiteral("show.zubp"));
    ASSERT_TRUE(project->writeProject(file));
    ui->setCurrentProjectIfExists(QFileInfo(file), false);
    QList<QByteArray> before;
    for (int row = 0; row < presets()->rowCount(); ++row)
        before << presets()->xmlPreset(row);
    // A refused write, as from a full disk.
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")
                .arg(QLatin1String(c.refusal))});
    // The DSP module takes no preset of the amplifiers: its type is one the presets cannot be converted to.
    const DeviceConfigRepo::DeviceTypeId newType = c.deviceType ? 0x86 : 0x88;
    ASSERT_FALSE(c.deviceType && manager->canConvertTo(newType));
    const int newMode = c.deviceType ? 1 : 3;
    DialogAnswerer answerer;
    if (c.deviceType) {
        answerer.buttons << QStringLiteral("Start a new Project");
        form().deviceTypeSelector->setCurrentIndex(form().deviceTypeSelector->idxByDeviceTypeId(newType));
    } else {
        answerer.buttons << QStringLiteral("Start a New Project");
        form().bridgingModeBox->setCurrentIndex(form().bridgingModeBox->findData(newMode));
    }

    const DeviceConfigRepo::DeviceTypeId type = c.started ? newType : 0x88;
    EXPECT_EQ(manager->currentDeviceTypeId(), type);
    EXPECT_EQ(fileView()->projectSettings()->deviceTypeId(), type);
    EXPECT_EQ(form().deviceTypeSelector->currentDeviceType(), type);
    if (c.started) {
        EXPECT_EQ(manager->nPresets(), 1);
        EXPECT_TRUE(ui->currentProjectFileName().isEmpty());
        EXPECT_EQ(answerer.shown.size(), 1) << answerer.titles().join(QStringLiteral(", ")).toStdString();
    } else {
        EXPECT_EQ(form().bridgingModeBox->currentData().toInt(), 1);
        QList<QByteArray> after;
        for (int row = 0; row < presets()->rowCount(); ++row)
            after << presets()->xmlPreset(row);
        EXPECT_TRUE(after == before) << "the presets were changed";
        EXPECT_EQ(ui->currentProjectFileName(), QFileInfo(file).canonicalFilePath());
        ASSERT_EQ(answerer.shown.size(), 2);
        EXPECT_EQ(answerer.shown.at(1).icon, QMessageBox::Critical);
        EXPECT_EQ(answerer.shown.at(1).text,
                  QStringLiteral("The current project could not be cleared; it stays as it was."));
    }
    EXPECT_EQ(settings()->bridgingMode(), c.started ? newMode : 1);
    EXPECT_FALSE(ui->isProjectDirty());
}

INSTANTIATE_TEST_SUITE_P(Roads, StartNewProjectRefusedTest,
                         ::testing::ValuesIn(std::vector<RefusedWriteCase> {
                             {"DeviceTypeRemovalRefused", true, "DELETE", false},
                             {"DeviceTypeRewriteRefused", true, "UPDATE OF xml", true},
                             {"BridgingModeRemovalRefused", false, "DELETE", false},
                             {"BridgingModeRewriteRefused", false, "UPDATE OF xml", true},
                         }),
                         [](const ::testing::TestParamInfo<RefusedWriteCase> &info) {
                             return std::string(info.param.name);
                         });

// A project keeps its stored bridging mode when it changes device type; a mode the new type lacks runs as single
// ended, and the box shows the mode the amplifier runs in.
struct StoredModeCase
{
    const char *name;
    int storedMode;
    int shownMode;
    int outputs;
};

class StoredBridgingModeTest : public PresetOverviewWidgetTest, public ::testing::WithParamInterface<StoredModeCase>
{
};

TEST_P(StoredBridgingModeTest, TheBoxShowsTheModeTheAmplifierRunsIn)
{
    const StoredModeCase c = GetParam();
    startWithRows();
    manager->setCurrentDeviceTypeId(0x88);
    ASSERT_TRUE(manager->setDeviceConfiguration(QJsonObject {{QStringLiteral("bridging_mode"), c.storedMode}}));
    {
        DialogAnswerer answerer;
        manager->setCurrentDeviceTypeId(0x89);
    }
    build();
    pane->show();

    QComboBox *box = form().bridgingModeBox;
    EXPECT_EQ(box->currentData().toInt(), c.shownMode);
    EXPECT_EQ(manager->amplifierCharacteristic()->nOutputs(), c.outputs);
    EXPECT_EQ(Zub::nRealOutputs(working()), c.outputs);
    // The routing the box shows is one choice away from the routing the box does not show.
    const int other = c.shownMode == 2 ? 0 : 2;
    {
        DialogAnswerer answerer;
        answerer.buttons << QStringLiteral("Convert to New Configuration");
        box->setCurrentIndex(box->findData(other));
        EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Changing Device Configuration")});
    }
    EXPECT_EQ(settings()->bridgingMode(), other);
}

INSTANTIATE_TEST_SUITE_P(Modes, StoredBridgingModeTest,
                         ::testing::ValuesIn(std::vector<StoredModeCase> {
                             {"SingleEnded", 0, 0, 3},
                             {"BridgedPair", 1, 1, 2},
                             {"VaxelRouting", 2, 2, 3},
                             {"ModeTheTypeLacks", 3, 0, 3},
                         }),
                         [](const ::testing::TestParamInfo<StoredModeCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(PresetOverviewWidgetTest, NewNamesAreTrimmedOrUnnamedAndRenamesAreKept)
{
    struct Case
    {
        const char *typed;
        const char *stored;
    };
    const Case cases[] = {{"", "<Unnamed Preset>"}, {"   ", "<Unnamed Preset>"}, {"  Loud  ", "Loud"}};
    startWithRows();
    build();
    pane->show();
    int rows = presets()->rowCount();
    for (const Case &c : cases) {
        pane->startAddingNewDefaultPreset();
        // The row opens once the preset edited before is written back, which waits for its FIR design.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return presets()->isNewRowPending(); }, Patience));
        EXPECT_EQ(currentRow(), rows);
        commitName(QString::fromLatin1(c.typed));
        ++rows;
        ASSERT_EQ(presets()->rowCount(), rows);
        EXPECT_FALSE(presets()->isNewRowPending());
        EXPECT_EQ(presets()->presetName(rows - 1), QString::fromLatin1(c.stored)) << c.typed;
        EXPECT_EQ(currentRow(), rows - 1);
        EXPECT_EQ(manager->workingPresetAddr().row, rows - 1);
    }
    // The stored preset is the default, not a copy of the preset edited before.
    EXPECT_EQ(xmlOf(presets()->presetRef(rows - 1)), xmlOf(working()));

    form().presetList->setCurrentRow(1);
    form().presetList->edit(form().presetList->currentIndex());
    commitName(QStringLiteral("  Spaced "));
    EXPECT_EQ(presets()->presetName(1), QStringLiteral("  Spaced "));
}

TEST_F(PresetOverviewWidgetTest, ClosingWhileANameIsEditedLeavesTheListWhole)
{
    startWithRows();
    build();
    pane->show();
    QApplication::setActiveWindow(pane.get());
    const int rows = presets()->rowCount();
    form().presetList->setCurrentRow(1);
    form().presetList->edit(form().presetList->currentIndex());
    auto *editor = form().presetList->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Half typed"));
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());

    // The editor loses the focus while the pane is being destroyed.
    pane.reset();
    EXPECT_EQ(presets()->rowCount(), rows);
    EXPECT_FALSE(presets()->isNewRowPending());
}

// An arrow key in the new name stores the preset, as Return does, and then moves the list on from it: the list and
// the working preset stay on one row.
TEST_F(PresetOverviewWidgetTest, AnArrowKeyInANewNameStoresThePresetAndMovesOnFromIt)
{
    startWithRows();
    build();
    ASSERT_NO_FATAL_FAILURE(typeNewName(QStringLiteral("New")));

    QTest::keyClick(form().presetList->findChild<QLineEdit *>(), Qt::Key_Up);

    EXPECT_FALSE(presets()->isNewRowPending());
    EXPECT_EQ(names(),
              (QStringList {QStringLiteral("<Unnamed Preset>"), QStringLiteral("A"), QStringLiteral("B"),
                            QStringLiteral("New")}));
    EXPECT_EQ(currentRow(), 2);
    // The new preset is written back first, which waits for its FIR design.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return manager->workingPresetAddr().row == 2; }, Patience));
}

struct TabInNameCase
{
    const char *name;
    bool newPreset; // else a rename of the second row
    Qt::Key key;
    QStringList names;
    int row;
};

void PrintTo(const TabInNameCase &c, std::ostream *os)
{
    *os << c.name;
}

class TabInNameTest : public PresetOverviewWidgetTest, public ::testing::WithParamInterface<TabInNameCase>
{
};

// Tab in a preset's name stores it, as Return does, and moves on from the list: it neither opens the name of the
// preset below (which would switch the working preset to it) nor the same name again (which would keep Tab in it).
// Backtab likewise for the preset above.
TEST_P(TabInNameTest, StoresTheNameAndLeavesTheList)
{
    const TabInNameCase &c = GetParam();
    if (c.newPreset) {
        startWithRows();
        build();
        ASSERT_NO_FATAL_FAILURE(typeNewName(QStringLiteral("New")));
    } else {
        showWithSecondRowPicked();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return manager->workingPresetAddr().row == 1; }, Patience));
        ASSERT_NO_FATAL_FAILURE(typeIntoTheCurrentName(QStringLiteral("Renamed")));
    }
    ZubPresetListView *list = form().presetList;
    auto *editor = list->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);

    QTest::keyClick(editor, c.key);

    EXPECT_FALSE(presets()->isNewRowPending());
    EXPECT_EQ(names(), c.names);
    const QList<QLineEdit *> fields = list->findChildren<QLineEdit *>();
    EXPECT_TRUE(std::none_of(fields.cbegin(), fields.cend(), [](QLineEdit *field) { return field->isVisible(); }));
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_FALSE(list->isAncestorOf(focus)) << focus->metaObject()->className();
    EXPECT_EQ(currentRow(), c.row);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return manager->workingPresetAddr().row == c.row; }, Patience));
}

const TabInNameCase TabInNameCases[] = {
    {"NewPresetTab", true, Qt::Key_Tab, {"<Unnamed Preset>", "A", "B", "New"}, 3},
    {"NewPresetBacktab", true, Qt::Key_Backtab, {"<Unnamed Preset>", "A", "B", "New"}, 3},
    {"RenameTab", false, Qt::Key_Tab, {"<Unnamed Preset>", "Renamed", "B"}, 1},
    {"RenameBacktab", false, Qt::Key_Backtab, {"<Unnamed Preset>", "Renamed", "B"}, 1},
};

INSTANTIATE_TEST_SUITE_P(Names, TabInNameTest, ::testing::ValuesIn(TabInNameCases),
                         [](const ::testing::TestParamInfo<TabInNameCase> &info) {
                             return std::string(info.param.name);
                         });

struct MenuOnNewNameCase
{
    const char *name;
    int row; // a stored row: the new row's editor covers its own
    int action; // the entry of the row's context menu
    QStringList names;
};

void PrintTo(const MenuOnNewNameCase &c, std::ostream *os)
{
    *os << c.name;
}

class MenuOnNewNameTest : public PresetOverviewWidgetTest, public ::testing::WithParamInterface<MenuOnNewNameCase>
{
};

// A right click while a new preset is being named ends the name as a click elsewhere does: the preset is stored,
// and the menu's command acts on the stored rows.
TEST_P(MenuOnNewNameTest, TheNewPresetIsStoredBeforeTheCommand)
{
    const MenuOnNewNameCase &c = GetParam();
    startWithRows();
    build();
    ASSERT_NO_FATAL_FAILURE(typeNewName(QStringLiteral("New")));

    const QString clicked = QStringLiteral("\"%1\"").arg(presets()->presetName(c.row));
    DialogAnswerer answerer;
    const QStringList offered = chooseFromContextMenu(c.row, c.action);

    EXPECT_TRUE(answerer.shown.isEmpty()) << answerer.titles().join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_TRUE(offered.constLast().contains(clicked)) << offered.constLast().toStdString();
    EXPECT_FALSE(presets()->isNewRowPending());
    EXPECT_EQ(names().join(QLatin1Char('|')).toStdString(), c.names.join(QLatin1Char('|')).toStdString());
    EXPECT_EQ(fileView()->presetListModel()->rowCount(), c.names.size());
    // The project view and the working preset agree on a stored row.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return manager->workingPresetAddr().row == currentRow(); }, Patience));
    ASSERT_GE(currentRow(), 0);
    EXPECT_LT(currentRow(), presets()->rowCount());
}

const MenuOnNewNameCase MenuOnNewNameCases[] = {
    {"DeleteAPreset", 2, 3, {"<Unnamed Preset>", "A", "New"}},
    {"MoveAPresetDown", 1, 1, {"<Unnamed Preset>", "B", "A", "New"}},
    {"MoveThePresetAboveTheNewOneDown", 2, 1, {"<Unnamed Preset>", "A", "New", "B"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, MenuOnNewNameTest, ::testing::ValuesIn(MenuOnNewNameCases),
                         [](const ::testing::TestParamInfo<MenuOnNewNameCase> &info) {
                             return std::string(info.param.name);
                         });

// A rename still being typed is handed over before the menu's command moves the rows under it.
TEST_F(PresetOverviewWidgetTest, ARightClickKeepsARenameBeingTyped)
{
    showWithSecondRowPicked();
    ASSERT_NO_FATAL_FAILURE(typeIntoTheCurrentName(QStringLiteral("Renamed")));

    chooseFromContextMenu(0, 1);

    EXPECT_EQ(names().join(QLatin1Char('|')).toStdString(), "Renamed|<Unnamed Preset>|B");
    EXPECT_EQ(presets()->presetName(currentRow()), QStringLiteral("Renamed"));
}

class RenameAfterSwitchTest : public PresetOverviewWidgetTest, public ::testing::WithParamInterface<int>
{
};

// The working preset can change while a name is typed (another pane, the device): the name still goes to the preset
// whose field it was typed in, and the preset the list moved to keeps its own.
TEST_P(RenameAfterSwitchTest, TheNameGoesToTheRowItWasTypedFor)
{
    const int switchedTo = GetParam();
    ASSERT_NO_FATAL_FAILURE(typeRenameOfSecondRowThenSwitchTo(switchedTo));
    auto *editor = form().presetList->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    QPointer<QLineEdit> field(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate ends the edit queued.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !field || !field->isVisible(); }, Patience));

    EXPECT_EQ(names().join(QLatin1Char('|')).toStdString(), "<Unnamed Preset>|Renamed|B");
}

INSTANTIATE_TEST_SUITE_P(Rows, RenameAfterSwitchTest, ::testing::Values(0, 2));

// A right click hands over a rename typed before the working preset was switched from elsewhere, as it does any other.
TEST_F(PresetOverviewWidgetTest, ARightClickKeepsARenameTypedBeforeASwitch)
{
    ASSERT_NO_FATAL_FAILURE(typeRenameOfSecondRowThenSwitchTo(2));

    chooseFromContextMenu(0, 1);

    EXPECT_EQ(names().join(QLatin1Char('|')).toStdString(), "Renamed|<Unnamed Preset>|B");
}

TEST_F(PresetOverviewWidgetTest, AFailedStoreOfANewRowIsReportedAndTheRowRemoved)
{
    startWithRows();
    build();
    pane->show();
    execOn(*project, {QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON presets BEGIN SELECT RAISE(ABORT, "
                                     "'refused'); END;")});
    pane->startAddingNewClonedPreset();
    DialogAnswerer answerer;
    commitName(QStringLiteral("New"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !answerer.shown.isEmpty(); }, Patience));
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Error Adding Preset")});
    EXPECT_FALSE(presets()->isNewRowPending());
    EXPECT_EQ(names(), (QStringList {QStringLiteral("<Unnamed Preset>"), QStringLiteral("A"), QStringLiteral("B")}));
    // The project view and the working preset agree on a stored row again.
    EXPECT_GE(currentRow(), 0);
    EXPECT_EQ(manager->workingPresetAddr().row, currentRow());
    EXPECT_EQ(manager->workingPresetName(), presets()->presetName(currentRow()));
}

// A refused rename says so, and the list shows the name the project holds; the refusal does not stay behind to fail the
// write-back of the preset being edited.
TEST_F(PresetOverviewWidgetTest, ARefusedRenameIsReportedAndTheEditsStillGoToTheirRow)
{
    ASSERT_NO_FATAL_FAILURE(editSecondRow());
    const QStringList before = names();
    // A refused write, as from a full disk.
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF name ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    DialogAnswerer answerer;
    form().presetList->edit(form().presetList->currentIndex());
    commitName(QStringLiteral("Renamed"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !answerer.shown.isEmpty(); }, Patience));
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Error Renaming Preset")});
    EXPECT_EQ(names(), before);
    EXPECT_EQ(presets()->index(1, 1).data().toString(), before.at(1));

    form().presetList->setCurrentRow(0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return manager->workingPresetAddr().row == 0; }, Patience));
    EXPECT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(presets()->presetRef(1)->readValue(gain(0)).toDouble(), -3.0);
    ASSERT_TRUE(presets()->select());
    EXPECT_EQ(names(), before);
    EXPECT_EQ(presets()->presetRef(1)->readValue(gain(0)).toDouble(), -3.0);
}

class LeftNewRowTest : public PresetOverviewWidgetTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(LeftNewRowTest, EscapeInTheNewNameDropsTheRowAndStoresNothing)
{
    const bool fromDefault = GetParam();
    startWithRows();
    build();
    pane->show();
    // The last row differs from the default preset, so that a default left in the working preset shows.
    form().presetList->setCurrentRow(2);
    ASSERT_TRUE(firsComplete());
    working()->writeValue(gain(0), -3.0);
    const QStringList before = names();

    fromDefault ? pane->startAddingNewDefaultPreset() : pane->startAddingNewClonedPreset();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return presets()->isNewRowPending(); }, Patience));
    auto *editor = form().presetList->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Never stored"));
    QTest::keyClick(editor, Qt::Key_Escape);

    EXPECT_FALSE(presets()->isNewRowPending());
    EXPECT_EQ(names(), before);
    EXPECT_EQ(fileView()->presetListModel()->rowCount(), before.size());
    // The view and the working preset agree on a stored row, whose content the working preset holds unchanged.
    ASSERT_GE(currentRow(), 0);
    EXPECT_EQ(manager->workingPresetAddr().row, currentRow());
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    EXPECT_EQ(xmlOf(working()), xmlOf(presets()->presetRef(currentRow())));
    EXPECT_EQ(presets()->presetRef(2)->readValue(gain(0)).toDouble(), -3.0);

    // Adding works again afterwards.
    pane->startAddingNewClonedPreset();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return presets()->isNewRowPending(); }, Patience));
    commitName(QStringLiteral("Added"));
    EXPECT_EQ(names(), before + QStringList {QStringLiteral("Added")});
}

INSTANTIATE_TEST_SUITE_P(Adding, LeftNewRowTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "DefaultPreset" : "ClonedPreset");
                         });

struct RowCase
{
    const char *name;
    bool move;
    int current;
    int rowA;
    int rowB; // the delete's row for deletions
    int selected;
};

void PrintTo(const RowCase &c, std::ostream *os)
{
    *os << c.name;
}

class RowCommandTest : public PresetOverviewWidgetTest, public ::testing::WithParamInterface<RowCase>
{
};

const RowCase RowCases[] = {
    {"DeleteCurrentFirst", false, 0, 0, 0, 0},
    {"DeleteBelowCurrent", false, 1, 3, 3, 1},
    {"DeleteAboveCurrent", false, 3, 1, 1, 2},
    {"MoveCurrentDown", true, 2, 2, 3, 3},
    {"MoveLowerNeighbourUp", true, 2, 3, 2, 3},
    {"MoveOthers", true, 1, 3, 4, 1},
};

TEST_P(RowCommandTest, SelectionStaysWithThePreset)
{
    const RowCase &c = GetParam();
    startWithFiveRows();
    build();
    form().presetList->setCurrentRow(c.current);
    const QString currentName = presets()->presetName(c.current);
    if (c.move)
        pane->swapPresets(c.rowA, c.rowB);
    else
        pane->deletePreset(c.rowB);
    EXPECT_EQ(currentRow(), c.selected);
    EXPECT_EQ(presets()->rowCount(), c.move ? 5 : 4);
    if (c.move || c.rowB != c.current) {
        EXPECT_EQ(presets()->presetName(currentRow()), currentName);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RowCommandTest, ::testing::ValuesIn(RowCases),
                         [](const ::testing::TestParamInfo<RowCase> &info) { return std::string(info.param.name); });

class RefusedRowCommandTest : public RowCommandTest
{
};

TEST_P(RefusedRowCommandTest, ARefusalIsReportedAndRowsSelectionAndWorkingPresetStay)
{
    const RowCase &c = GetParam();
    startWithFiveRows();
    build();
    form().presetList->setCurrentRow(c.current);
    ASSERT_EQ(manager->workingPresetAddr().row, c.current);
    const QStringList before = names();
    // A refused write, as from a full disk.
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuseDelete BEFORE DELETE ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;"),
            QStringLiteral("CREATE TRIGGER refuseMove BEFORE UPDATE OF pos ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    DialogAnswerer answerer;
    if (c.move)
        pane->swapPresets(c.rowA, c.rowB);
    else
        pane->deletePreset(c.rowB);
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(currentRow(), c.current);
    // The working preset's edits still go to the row they were made on.
    EXPECT_EQ(manager->workingPresetAddr().row, c.current);
}

INSTANTIATE_TEST_SUITE_P(Rows, RefusedRowCommandTest, ::testing::ValuesIn(RowCases),
                         [](const ::testing::TestParamInfo<RowCase> &info) { return std::string(info.param.name); });

// Preset names are free text: the refusal boxes show names that look like markup as they are.
TEST_F(PresetOverviewWidgetTest, RefusalsNamePresetsAsTheyAre)
{
    startWithRows();
    ASSERT_TRUE(presets()->renamePresetInRow(1, QStringLiteral("<b>Stage</b> & <A>")));
    ASSERT_TRUE(presets()->renamePresetInRow(2, QStringLiteral("<i>Fill</i>")));
    build();
    pane->show();
    form().presetList->setCurrentRow(0);
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuseDelete BEFORE DELETE ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;"),
            QStringLiteral("CREATE TRIGGER refuseMove BEFORE UPDATE OF pos ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;"),
            QStringLiteral("CREATE TRIGGER refuseInsert BEFORE INSERT ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;")});
    DialogAnswerer answerer;
    QStringList seen;
    answerer.beforeAnswer = [&seen](QMessageBox *box) {
        seen << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    pane->deletePreset(1);
    pane->swapPresets(1, 2);
    pane->startAddingNewClonedPreset();
    commitName(QStringLiteral("<b>New</b> <A>"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return seen.size() == 3; }, Patience)) << seen.join('|').toStdString();
    EXPECT_EQ(seen.at(0), QStringLiteral("The preset \"<b>Stage</b> & <A>\" could not be removed from the project."));
    EXPECT_EQ(seen.at(1),
              QStringLiteral("The presets \"<b>Stage</b> & <A>\" and \"<i>Fill</i>\" could not be swapped "
                             "in the project."));
    EXPECT_TRUE(
        seen.at(2).startsWith(QStringLiteral("The preset \"<b>New</b> <A>\" could not be stored in the project: ")))
        << seen.at(2).toStdString();
}

TEST_F(PresetOverviewWidgetTest, MenuEntriesAreEnabledByPositionAndARightClickSelectsNothing)
{
    startWithRows();
    build();
    pane->resize(250, 498);
    pane->show();
    ZubPresetListView *list = form().presetList;
    struct Case
    {
        int row;
        bool up;
        bool down;
    };
    for (const Case &c : {Case {0, false, true}, Case {1, true, true}, Case {2, true, false}}) {
        std::unique_ptr<QMenu> menu(list->contextMenuForRow(c.row, nullptr));
        const QList<QAction *> actions = menu->actions();
        ASSERT_EQ(actions.size(), 4);
        const QString name = presets()->presetName(c.row);
        EXPECT_EQ(actions.at(0)->text(), QStringLiteral("Move \"%1\" up in list").arg(name));
        EXPECT_EQ(actions.at(0)->isEnabled(), c.up);
        EXPECT_EQ(actions.at(1)->isEnabled(), c.down);
        EXPECT_TRUE(actions.at(2)->isSeparator());
        EXPECT_EQ(actions.at(3)->text(), QStringLiteral("Delete \"%1\"").arg(name));
        EXPECT_TRUE(actions.at(3)->isEnabled());
    }
    QSignalSpy swaps(list, &ZubPresetListView::presetSwapRequested);
    std::unique_ptr<QMenu> menu(list->contextMenuForRow(1, nullptr));
    menu->actions().at(1)->trigger();
    ASSERT_EQ(swaps.count(), 1);
    EXPECT_EQ(swaps.first(), (QList<QVariant> {1, 2}));

    list->setCurrentRow(0);
    const QRect second = list->visualRect(presets()->index(2, 1));
    ASSERT_TRUE(second.isValid());
    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, second.center());
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(manager->workingPresetAddr().row, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_EQ(currentRow(), 2);
    EXPECT_EQ(manager->workingPresetAddr().row, 2);

    // With one preset left nothing can be deleted.
    pane->deletePreset(2);
    pane->deletePreset(1);
    std::unique_ptr<QMenu> last(list->contextMenuForRow(0, nullptr));
    EXPECT_FALSE(last->actions().at(3)->isEnabled());
}

TEST_F(PresetOverviewWidgetTest, ListMenuPicturesStandOutOnLightAndDarkDesktops)
{
    startWithRows();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark desktop" : "light desktop");
        const TestSupport::DesktopScheme desktop(dark);
        build();
        // The list's menu on the middle row, where every entry is enabled, and the New button's menu.
        std::unique_ptr<QMenu> listMenu(form().presetList->contextMenuForRow(1, nullptr));
        for (QMenu *menu : {listMenu.get(), form().newButton->menu()}) {
            for (QAction *entry : menu->actions()) {
                if (entry->isSeparator())
                    continue;
                ASSERT_TRUE(entry->isEnabled()) << entry->text().toStdString();
                // A picture is not text: WCAG asks 3:1 of graphics that carry meaning.
                EXPECT_GE(TestSupport::menuPictureContrast(menu, entry), 3.0) << entry->text().toStdString();
            }
            menu->hide();
        }
    }
}

TEST_F(PresetOverviewWidgetTest, MenuEntriesShowANameWithAmpersandsAsItIs)
{
    // A single "&" in an entry's text marks its shortcut letter and is not shown.
    startWithRows();
    ASSERT_TRUE(presets()->renamePresetInRow(1, QStringLiteral("Rock & Roll && R&B")));
    build();
    std::unique_ptr<QMenu> menu(form().presetList->contextMenuForRow(1, nullptr));
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    // The text the entry shows, with the shortcut marks taken out.
    EXPECT_EQ(actions.at(0)->iconText(), QStringLiteral("Move \"Rock & Roll && R&B\" up in list"));
    EXPECT_EQ(actions.at(1)->iconText(), QStringLiteral("Move \"Rock & Roll && R&B\" down in list"));
    EXPECT_EQ(actions.at(3)->iconText(), QStringLiteral("Delete \"Rock & Roll && R&B\""));
}

} // namespace
