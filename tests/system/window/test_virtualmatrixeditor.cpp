/*
 * Tests an equaliser editor in which a table and a plot share one model, and that model edits the
 * preset of a matrix object in an open project. The fixture opens the project, connects model,
 * plot and editor, and points the editor at the matrix. Tests then click, type, send hover events
 * or write to the model, and check the model, widgets, painted pixels or stored XML. Button cells
 * need a painted table before they can be looked up. Replaced presets are deleted from the event
 * loop, so tests about their lifetime drain deferred deletes explicitly.
 */
#include "editorwidgets/eqgui.h"
#include "editorwidgets/eqmarker.h"
#include "modelgui/abstracttreetablemodel.h"
#include "modelgui/dynamiceqtablemodel.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "preset/presetxmlreader.h"
#include "preset/treeitemdescription.h"
#include "system/model/presetobject.h"
#include "system/window/systemeqtabledelegate.h"
#include "system/window/virtualmatrixeditor.h"

#include "support/eventloop.h"
#include "system/model/projectfixture.h"

#include <QApplication>
#include <QBuffer>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <functional>

namespace {

using Roles = AbstractTreeTableModel;
// The order matches the header texts checked in the first test; the two button columns, first and
// last, have empty headers.
enum { ActiveColumn = 0, TypeColumn = 1, FrequencyColumn = 2, GainColumn = 3, QualityColumn = 4, RemoveColumn = 5 };

// Both sides of a comparison are brought to one size and one pixel format, because QImage equality
// also depends on the format.
QImage iconImage(const QIcon &icon, QIcon::State state)
{
    return icon.pixmap(QSize(18, 18), QIcon::Normal, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Goes through QIcon as well, so the expected picture gets the same scaling to 18x18 as the
// button's icon.
QImage pictureImage(const QString &path)
{
    return iconImage(QIcon(path), QIcon::Off);
}

class VirtualMatrixEditorTest : public ProjectFixture
{
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        openProject();
        // The plot's markers come from the theme, which the application puts in at start-up.
        Palette::initQelPalette();
        eqModel = std::make_unique<DynamicEqTableModel>();
        gui = std::make_unique<EqGui>();
        editor = std::make_unique<VirtualMatrixEditor>();
        editor->init(eqModel.get(), gui.get());
        // Needs the open project, since matrix() supplies the preset from which the next line also
        // reads the list of EQ types.
        editor->setObject(matrix());
        gui->init(eqModel.get(), preset()->itemDescriptionByTag(QStringLiteral("eqtype"))->valueList());
    }
    void TearDown() override
    {
        // The editor and the plot were given a raw pointer to the model, so both go before it, and
        // the project goes last.
        editor.reset();
        gui.reset();
        eqModel.reset();
        ProjectFixture::TearDown();
    }

    // Dereferences each link without a check, so it may be called only while the matrix has a
    // preset object.
    DevicePreset *preset() const { return matrix()->presetObject()->preset(); }
    QTableView *table() const { return editor->table(); }
    // Gives null when the cell holds no widget or one that is not a button, hence the ASSERT_NE
    // before each use.
    QAbstractButton *cellButton(int row, int column) const
    {
        return qobject_cast<QAbstractButton *>(table()->indexWidget(eqModel->index(row, column)));
    }
    // Paints the table, which gives the button cells their buttons.
    void paintTable() { (void)editor->grab(); }
    // Clicks the real button, so the limit applies: click() does nothing once the button is
    // disabled.
    void addEqs(int n)
    {
        for (int i = 0; i < n; ++i)
            editor->addButton()->click();
    }
    // A bell, whose quality can be edited.
    void addBell()
    {
        // Call this on an empty table: the type is written to row 0, which is the new EQ only if
        // there was none before.
        addEqs(1);
        eqModel->setChildItemData(0, QStringLiteral("eqtype"), 4);
    }
    double plain(int row, int column) const
    {
        return eqModel->index(row, column).data(Roles::PlainValueRole).toDouble();
    }

    // Declared before its users, so that default destruction, which runs in reverse order, would
    // also release it last.
    std::unique_ptr<DynamicEqTableModel> eqModel;
    std::unique_ptr<EqGui> gui;
    std::unique_ptr<VirtualMatrixEditor> editor;
};

TEST_F(VirtualMatrixEditorTest, AddEqAppendsAnActiveDefaultEqThatReachesTheProject)
{
    EXPECT_EQ(eqModel->rowCount(), 0);
    QStringList headers;
    for (int c = 0; c < eqModel->columnCount(); ++c)
        headers << eqModel->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"", "EQ-Type", "Frequency", "Gain", "Quality", ""}));

    // The wait() below reports only signals that arrive while it runs, so the test relies on the
    // change being announced from the event loop after both clicks.
    QSignalSpy synced(matrix(), &VirtualMatrixObject::somethingChangedOnPreset);
    addEqs(2);
    ASSERT_EQ(eqModel->rowCount(), 2);
    EXPECT_TRUE(eqModel->isRowActive(1));
    EXPECT_EQ(eqModel->index(1, TypeColumn).data().toString(), "Low Pass 6");
    EXPECT_DOUBLE_EQ(plain(1, FrequencyColumn), 1000.0);
    EXPECT_DOUBLE_EQ(plain(1, GainColumn), 0.0);
    EXPECT_DOUBLE_EQ(plain(1, QualityColumn), 0.7);

    // The matrix's preset row holds both EQs once the edits have settled.
    ASSERT_TRUE(synced.wait(TestSupport::WillHappenMs));
    // Writes waiting saves to the database first; the query below reads the stored row, not the
    // preset in memory.
    ASSERT_TRUE(presets->flushPendingSaves());
    QByteArray xml = stored("SELECT xml FROM preset WHERE id=1").toByteArray();
    QBuffer buffer(&xml);
    const std::unique_ptr<DevicePreset> reread(PresetXmlReader::buildPreset(&buffer, repo));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->nChildren(TreeItemAddress {"device", "input", 0}, "eq"), 2);
}

TEST_F(VirtualMatrixEditorTest, TheAddButtonFollowsTheLimitOfTwentyEqs)
{
    EXPECT_TRUE(editor->addButton()->isEnabled());
    addEqs(20);
    EXPECT_EQ(eqModel->rowCount(), 20);
    EXPECT_FALSE(editor->addButton()->isEnabled());
    // A click on the disabled button must leave the count at 20.
    editor->addButton()->click();
    EXPECT_EQ(eqModel->rowCount(), 20);

    editor->show();
    paintTable();
    QAbstractButton *remove = cellButton(7, RemoveColumn);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), "Remove EQ");
    remove->click();
    EXPECT_EQ(eqModel->rowCount(), 19);
    EXPECT_TRUE(editor->addButton()->isEnabled());
}

TEST_F(VirtualMatrixEditorTest, ColumnsShareTheViewportWidth)
{
    editor->show();
    QWidget *viewport = table()->viewport();
    // Adds the difference between the wanted and the present viewport width to the editor's width.
    // If the editor is 640 wide and its viewport 620, it becomes 520, which leaves 500 for the
    // viewport.
    editor->resize(editor->width() + 500 - viewport->width(), 300);
    QApplication::processEvents();
    ASSERT_EQ(viewport->width(), 500);
    QList<int> widths;
    for (int c = 0; c < 6; ++c)
        widths << table()->columnWidth(c);
    // The widths add up to the viewport exactly: 45 + 150 + 110 + 75 + 75 + 45 = 500.
    EXPECT_EQ(widths, QList<int>({45, 150, 110, 75, 75, 45}));
}

TEST_F(VirtualMatrixEditorTest, MarkersShowTheirEqsNumberAndFollowARemovedRow)
{
    addEqs(3);
    editor->show();
    paintTable();
    QAbstractButton *third = cellButton(2, ActiveColumn);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->isCheckable());
    EXPECT_TRUE(third->isChecked());
    // The id counts from 0 like the rows, while the pictures count from 1, so row 2 has id 2 and
    // shows picture 3.
    EXPECT_EQ(third->property("eqId").toInt(), 2);
    EXPECT_EQ(iconImage(third->icon(), QIcon::Off), pictureImage("://resources/eqmarkers/off-3.png"));
    EXPECT_EQ(iconImage(third->icon(), QIcon::On), pictureImage("://resources/eqmarkers/circle3.png"));

    // Unchecking the marker switches the EQ off.
    third->click();
    EXPECT_FALSE(eqModel->isRowActive(2));

    QAbstractButton *firstRemove = cellButton(0, RemoveColumn);
    ASSERT_NE(firstRemove, nullptr);
    firstRemove->click();
    ASSERT_EQ(eqModel->rowCount(), 2);
    paintTable();
    // The same button object must have moved up with its EQ from row 2 to row 1, with its id and
    // pictures renumbered after the repaint.
    ASSERT_EQ(cellButton(1, ActiveColumn), third);
    EXPECT_EQ(third->property("eqId").toInt(), 1);
    EXPECT_EQ(iconImage(third->icon(), QIcon::Off), pictureImage("://resources/eqmarkers/off-2.png"));
    EXPECT_EQ(iconImage(third->icon(), QIcon::On), pictureImage("://resources/eqmarkers/circle2.png"));
    // The EQ switched off earlier as row 2 is still off as row 1, so the state travelled with it.
    EXPECT_FALSE(eqModel->isRowActive(1));
}

TEST_F(VirtualMatrixEditorTest, TypingAQualityCommitsOnlyWhenFinished)
{
    addBell();
    editor->show();
    const QModelIndex quality = eqModel->index(0, QualityColumn);
    table()->edit(quality);
    // While a cell is being edited, indexWidget() returns its open editor.
    auto *box = qobject_cast<QDoubleSpinBox *>(table()->indexWidget(quality));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->keyboardTracking());
    box->selectAll();
    QTest::keyClicks(box, "1.5");
    // With keyboard tracking off, intermediate texts such as "1" are not reported as values, so
    // the model keeps 0.7 until Return.
    EXPECT_DOUBLE_EQ(plain(0, QualityColumn), 0.7);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(plain(0, QualityColumn), 1.5);
}

struct StepCase
{
    double quality;
    double afterUp;
};

class QualityStepTest : public VirtualMatrixEditorTest, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(QualityStepTest, EachArrowStepCommitsAStepFittingTheQuality)
{
    addBell();
    eqModel->setChildItemData(0, QStringLiteral("quality"), GetParam().quality);
    editor->show();
    const QModelIndex quality = eqModel->index(0, QualityColumn);
    table()->edit(quality);
    auto *box = qobject_cast<QDoubleSpinBox *>(table()->indexWidget(quality));
    ASSERT_NE(box, nullptr);
    // Opening the editor alone must not round or rewrite the stored quality.
    EXPECT_DOUBLE_EQ(plain(0, QualityColumn), GetParam().quality);
    // Unlike typed digits, an arrow step reaches the model at once, without Return.
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_NEAR(plain(0, QualityColumn), GetParam().afterUp, 1e-9);
}

// The step grows with the value it starts from: 0.05 at 0.7, 0.1 at 1.95, 0.2 at 2.0 and 1 at 12.
// The pair around 2.0 pins the boundary: 1.95 still takes the smaller step although the result
// passes 2.
INSTANTIATE_TEST_SUITE_P(Steps, QualityStepTest,
                         ::testing::Values(StepCase {0.7, 0.75}, StepCase {1.95, 2.05}, StepCase {2.0, 2.2},
                                           StepCase {12.0, 13.0}));

TEST_F(VirtualMatrixEditorTest, TableAndPlotHighlightTheSameEq)
{
    addEqs(5);
    editor->show();
    gui->resize(600, 400);
    gui->show();
    QApplication::processEvents();
    paintTable();
    QAbstractButton *remove = cellButton(3, RemoveColumn);
    ASSERT_NE(remove, nullptr);
    // Hover is simulated by sending the events directly, so the test does not depend on where the
    // real pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(remove, &enter);
    ASSERT_NE(gui->currentMarkerOrNull(), nullptr);
    EXPECT_EQ(gui->currentMarkerOrNull()->id(), 3);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(table(), &leave);
    EXPECT_EQ(gui->currentMarkerOrNull(), nullptr);

    // A marker under the pointer in the plot frames its row in the table.
    emit gui->eqHovered(2);
    EXPECT_TRUE(eqModel->index(2, GainColumn).data(Roles::HoveredRole).toBool());
    EXPECT_FALSE(eqModel->index(1, GainColumn).data(Roles::HoveredRole).toBool());
    // The viewport is grabbed, not the whole table, because visualRect() gives viewport
    // coordinates.
    const QImage shot = table()->viewport()->grab().toImage();
    const QRect cell = table()->visualRect(eqModel->index(2, GainColumn));
    const QRect other = table()->visualRect(eqModel->index(1, GainColumn));
    EXPECT_EQ(shot.pixelColor(cell.center().x(), cell.top()), Palette::EqTableHoverBorder);
    EXPECT_EQ(shot.pixelColor(cell.center().x(), cell.bottom()), Palette::EqTableHoverBorder);
    // The top edge of row 1 is sampled because its bottom edge adjoins the framed row 2.
    EXPECT_NE(shot.pixelColor(other.center().x(), other.top()), Palette::EqTableHoverBorder);
}

TEST_F(VirtualMatrixEditorTest, TheSameMatrixKeepsTheModelAndAMatrixWithoutPresetShowsNoEqs)
{
    addEqs(2);
    // Counts resets from here on: neither setting the same matrix again nor setting null may reset
    // the model, and null leaves both rows in place.
    QSignalSpy resets(eqModel.get(), &QAbstractItemModel::modelReset);
    editor->setObject(matrix());
    EXPECT_EQ(resets.count(), 0);
    editor->setObject(nullptr);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(eqModel->rowCount(), 2);

    // A project whose preset row went missing, its matrix shown as the models are reloaded: the previous matrix's
    // preset, still alive until the event loop deletes it, must neither be shown nor take an edit.
    QPointer<DevicePreset> previous = preset();
    ASSERT_TRUE(QSqlQuery(m_db).exec("DELETE FROM preset WHERE id=1"));
    presets->reload();
    model->reload();
    ASSERT_NE(matrix(), nullptr);
    ASSERT_EQ(matrix()->presetObject(), nullptr);
    editor->setObject(matrix());
    EXPECT_EQ(eqModel->rowCount(), 0);
    EXPECT_FALSE(editor->addButton()->isEnabled());
    EXPECT_EQ(eqModel->addElement(), -1);
    // Confirms the old preset is still alive, so the count below shows that the refused
    // addElement() did not reach it.
    ASSERT_FALSE(previous.isNull());
    EXPECT_EQ(previous->nChildren(TreeItemAddress {"device", "input", 0}, "eq"), 2);
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(table()->model()->rowCount(), 0);
    EXPECT_FALSE(editor->addButton()->isEnabled());
}

// The project replaced while another device is on show: the editor is not pointed at any matrix, and the preset
// it showed goes. The table and the plot must not keep its EQs, and nothing may write to it.
TEST_F(VirtualMatrixEditorTest, ThePresetShownGoingEmptiesTableAndPlot)
{
    addEqs(2);
    editor->show();
    gui->resize(600, 400);
    gui->show();
    QApplication::processEvents();
    paintTable();
    // Counts visible markers, not existing ones. isVisible() also needs the plot itself to be
    // shown, which is why gui->show() comes first.
    const auto shownMarkers = [this] {
        return std::count_if(gui->markers().begin(), gui->markers().end(), [](EqMarker *m) { return m->isVisible(); });
    };
    // The header counts the sections the view has learned of through model signals, so it shows
    // whether the view was told of a change.
    ASSERT_EQ(table()->verticalHeader()->count(), 2);
    ASSERT_EQ(shownMarkers(), 2);
    editor->setObject(nullptr);

    // Taken before the reload, while the matrix still leads to the old preset; the QPointer turns
    // null once that is deleted.
    QPointer<DevicePreset> previous = preset();
    presets->reload();
    model->reload();
    TestSupport::drainDeferredDeletes();
    ASSERT_TRUE(previous.isNull());

    EXPECT_EQ(eqModel->preset(), nullptr);
    EXPECT_EQ(table()->verticalHeader()->count(), 0);
    EXPECT_EQ(shownMarkers(), 0);
    EXPECT_FALSE(editor->addButton()->isEnabled());
    // Row 0 no longer exists here; the write must simply return without a preset to write to.
    eqModel->setChildItemData(0, QStringLiteral("gain"), 3.0);
    EXPECT_EQ(eqModel->itemDescriptionByXmlTag(QStringLiteral("gain")), nullptr);
    paintTable();
}

} // namespace

// The table announces a whole row changed when the pointer moves onto or off an EQ (table or plot) and when another
// field of the row is written; a number being typed into the row must survive that and be the one stored.
TEST_F(VirtualMatrixEditorTest, ANumberBeingTypedSurvivesOtherChangesOfItsRow)
{
    addBell();
    // A second place for the focus to go. It is created before show() because a child added to a
    // visible parent stays hidden until shown itself, and a hidden widget cannot take the focus.
    QLineEdit elsewhere(editor.get());
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    const struct
    {
        const char *name;
        std::function<void()> meanwhile;
    } cases[] = {
        {"pointer onto the EQ", [this] { eqModel->setHoveredEq(0); }},
        {"pointer off the EQ", [this] { eqModel->setHoveredEq(-1); }},
        {"gain written", [this] { eqModel->setChildItemData(0, QStringLiteral("gain"), -3.0); }},
    };
    // Each round types another number, 2100, 2200 and then 2300, so a value left from the round
    // before cannot pass.
    double typed = 2000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        typed += 100;
        const QModelIndex frequency = eqModel->index(0, FrequencyColumn);
        table()->edit(frequency);
        auto *box = qobject_cast<QAbstractSpinBox *>(table()->indexWidget(frequency));
        ASSERT_NE(box, nullptr);
        box->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return box->hasFocus(); }));
        box->selectAll();
        QTest::keyClicks(box, QString::number(typed));
        // The change strikes while the typed text is still uncommitted; moving the focus away
        // afterwards commits it and closes the box.
        c.meanwhile();
        elsewhere.setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !table()->indexWidget(frequency); }));
        EXPECT_DOUBLE_EQ(plain(0, FrequencyColumn), typed);
    }

    // A new value of the field itself still replaces what the box shows.
    const QModelIndex gain = eqModel->index(0, GainColumn);
    table()->edit(gain);
    auto *box = qobject_cast<QDoubleSpinBox *>(table()->indexWidget(gain));
    ASSERT_NE(box, nullptr);
    // Nothing has been typed into this box, and the write concerns its own field, so it must move
    // from the -3.0 of the last case to 4.5.
    eqModel->setChildItemData(0, QStringLiteral("gain"), 4.5);
    EXPECT_DOUBLE_EQ(box->value(), 4.5);
}
