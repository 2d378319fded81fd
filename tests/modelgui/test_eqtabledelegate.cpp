#include "editorwidgets/dynamicfiltertablemodel.h"
#include "modelgui/dynamiceqtablemodel.h"
#include "modelgui/eqtabledelegate.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "preset/embeddedpresetdescriptions.h"
#include "support/colourcontrast.h"
#include "support/desktoppalette.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QIdentityProxyModel>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

using Roles = AbstractTreeTableModel;

// Passes everything to the table model and records what the delegate asks of it; can disable one row's cells and
// give one column another editor kind.
class RecordingModel : public QIdentityProxyModel
{
public:
    struct Write
    {
        int row;
        int column;
        QVariant value;
        int role;
    };

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        writes.push_back({index.row(), index.column(), value, role});
        return QIdentityProxyModel::setData(index, value, role);
    }
    bool removeRows(int row, int count, const QModelIndex &parent) override
    {
        removals.push_back({row, count});
        return QIdentityProxyModel::removeRows(row, count, parent);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = QIdentityProxyModel::flags(index);
        return index.row() == disabledRow ? flags & ~Qt::ItemIsEnabled : flags;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Roles::EditorKindRole && index.column() == intColumn)
            return QStringLiteral("int");
        return QIdentityProxyModel::data(index, role);
    }

    std::vector<Write> writes;
    std::vector<std::pair<int, int>> removals;
    int disabledRow = -1;
    int intColumn = -1;
};

// The editors of the designer's and the controller's tables, which write a value as soon as typing ends.
class CommittingDelegate : public EqTableDelegate
{
public:
    using EqTableDelegate::EqTableDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return createCommittingEditor(parent, option, index);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        setEditorDataQuietly(editor, index);
    }
};

class EqTableDelegateTest : public testing::Test
{
protected:
    EqTableDelegateTest()
        : preset(&EmbeddedPresetDescriptions::amplifier())
        , delegate(new EqTableDelegate(&view))
    {
        preset.setNOutputs(1);
        preset.setNChildren(outputAddress(0), QStringLiteral("eq"), 3);
        preset.setNChildren(outputAddress(0), QStringLiteral("filter"), 2);
        for (int row = 0; row < 3; ++row)
            preset.writeValue(TreeItemAddress {outputAddress(0), "eq", row, "active"}, true);
        eqs.setAddress(&preset, outputAddress(0));
        filters.setAddress(&preset, outputAddress(0));
        view.setItemDelegate(delegate);
    }

    void show(QAbstractItemModel *model)
    {
        recorder.setSourceModel(model);
        view.setModel(&recorder);
        view.resize(700, 300);
        view.show();
        view.grab();
    }

    std::unique_ptr<QWidget> editorFor(int row, int column)
    {
        return std::unique_ptr<QWidget>(
            delegate->createEditor(view.viewport(), QStyleOptionViewItem(), recorder.index(row, column)));
    }

    DevicePreset preset;
    DynamicEqTableModel eqs;
    DynamicFilterTableModel filters;
    RecordingModel recorder;
    QTableView view;
    EqTableDelegate *delegate;
};

TEST_F(EqTableDelegateTest, NumbersEditInSpinBoxesOfTheValuesRangeAndResolution)
{
    show(&eqs);
    const struct
    {
        int column;
        int decimals;
        double step;
        double minimum;
        double maximum;
        const char *suffix;
    } cases[] = {{2, 0, 5.0, 20.0, 24000.0, " Hz"}, {3, 1, 1.0, -80.0, 50.0, " dB"}, {4, 2, 0.025, 0.1, 1000.0, " "}};
    for (const auto &c : cases) {
        const std::unique_ptr<QWidget> editor = editorFor(0, c.column);
        auto *box = qobject_cast<QDoubleSpinBox *>(editor.get());
        ASSERT_NE(box, nullptr) << c.column;
        EXPECT_EQ(box->decimals(), c.decimals) << c.column;
        EXPECT_DOUBLE_EQ(box->singleStep(), c.step) << c.column;
        EXPECT_DOUBLE_EQ(box->minimum(), c.minimum) << c.column;
        EXPECT_DOUBLE_EQ(box->maximum(), c.maximum) << c.column;
        EXPECT_EQ(box->suffix(), QString::fromLatin1(c.suffix)) << c.column;
    }
}

// The preset holds finer steps than the spin boxes show (half hertz, quarter hundredths of the quality): an editor
// opened on such a value and committed unchanged, as the view does when the cell loses focus, must leave it.
TEST_F(EqTableDelegateTest, AnEditorCommittedUnchangedKeepsTheFinerValue)
{
    show(&eqs);
    const struct
    {
        const char *tag;
        int column;
        double stored;
        double edited;
    } cases[] = {
        {"frequency", 2, 1000.5, 1200.0},
        {"quality", 4, 1.4125, 2.0},
        {"gain", 3, -3.5, -6.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const TreeItemAddress address {outputAddress(0), "eq", 0, c.tag};
        preset.writeValue(address, c.stored);
        ASSERT_DOUBLE_EQ(preset.readValue(address).toDouble(), c.stored);
        const QModelIndex index = recorder.index(0, c.column);
        const std::unique_ptr<QWidget> editor = editorFor(0, c.column);
        auto *box = qobject_cast<QDoubleSpinBox *>(editor.get());
        ASSERT_NE(box, nullptr);
        delegate->setEditorData(box, index);
        delegate->setModelData(box, &recorder, index);
        EXPECT_DOUBLE_EQ(preset.readValue(address).toDouble(), c.stored);

        // An edit is written.
        box->setValue(c.edited);
        delegate->setModelData(box, &recorder, index);
        EXPECT_DOUBLE_EQ(preset.readValue(address).toDouble(), c.edited);
    }
}

// The other side of the above: a band at a finer step than its field shows (999.5 Hz read from the amplifier shows as
// 1000 Hz) is set to the number shown by typing that number. The typed value is an edit although the box holds it
// already; the band must not stay where it was.
TEST_F(EqTableDelegateTest, TypingTheNumberAFieldShowsSetsAFinerValueToIt)
{
    show(&eqs);
    const struct
    {
        const char *tag;
        int column;
        double stored;
        const char *keys;
        double typed;
    } cases[] = {
        {"frequency", 2, 999.5, "1000", 1000.0},
        {"quality", 4, 1.4125, "1.41", 1.41},
    };
    for (const bool committing : {false, true}) {
        if (committing)
            view.setItemDelegate(new CommittingDelegate(&view));
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.tag << (committing ? ", committing" : ""));
            const TreeItemAddress address {outputAddress(0), "eq", 0, c.tag};
            preset.writeValue(address, c.stored);
            const QModelIndex index = recorder.index(0, c.column);
            view.setCurrentIndex(index);
            view.edit(index);
            auto *box = qobject_cast<QDoubleSpinBox *>(view.indexWidget(index));
            ASSERT_NE(box, nullptr);
            ASSERT_EQ(box->cleanText(), QLatin1String(c.keys));
            box->selectAll();
            QTest::keyClicks(box, QLatin1String(c.keys));
            QTest::keyClick(box, Qt::Key_Return);
            QApplication::processEvents();
            EXPECT_EQ(view.indexWidget(index), nullptr);
            EXPECT_DOUBLE_EQ(preset.readValue(address).toDouble(), c.typed);
        }
    }
}

TEST_F(EqTableDelegateTest, ChoosingAnEqTypeWritesItsIndexAtOnce)
{
    show(&eqs);
    const std::unique_ptr<QWidget> editor = editorFor(1, 1);
    auto *box = qobject_cast<QComboBox *>(editor.get());
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 11);
    EXPECT_EQ(box->itemText(4), QStringLiteral("Bell"));
    preset.writeValue(TreeItemAddress {outputAddress(0), "eq", 1, "eqtype"}, QStringLiteral("Low Shelf 6"));
    delegate->setEditorData(box, recorder.index(1, 1));
    EXPECT_EQ(box->currentText(), QStringLiteral("Low Shelf 6"));
    EXPECT_TRUE(recorder.writes.empty());

    // The view commits the combo box through its own commit path, as when it edits the cell.
    QObject::connect(delegate, &QAbstractItemDelegate::commitData,
                     [&](QWidget *w) { delegate->setModelData(w, &recorder, recorder.index(1, 1)); });
    box->setCurrentText(QStringLiteral("Bell"));
    ASSERT_EQ(recorder.writes.size(), 1u);
    EXPECT_EQ(recorder.writes[0].value.type(), QVariant::Int);
    EXPECT_EQ(recorder.writes[0].value.toInt(), 4);
    EXPECT_EQ(recorder.writes[0].role, int(Qt::EditRole));
    EXPECT_EQ(eqs.index(1, 1).data(Roles::PlainValueRole).toInt(), 4);
}

TEST_F(EqTableDelegateTest, LinkwitzRileyOrdersAreEvenAndWrittenAsText)
{
    show(&filters);
    preset.writeValue(TreeItemAddress {outputAddress(0), "filter", 0, "characteristic"},
                      QStringLiteral("Linkwitz-Riley"));
    const std::unique_ptr<QWidget> editor = editorFor(0, 4);
    auto *box = qobject_cast<QComboBox *>(editor.get());
    ASSERT_NE(box, nullptr);
    for (int i = 0; i < box->count(); ++i)
        EXPECT_EQ(box->itemText(i).toInt() % 2, 0) << qPrintable(box->itemText(i));
    QObject::connect(delegate, &QAbstractItemDelegate::commitData,
                     [&](QWidget *w) { delegate->setModelData(w, &recorder, recorder.index(0, 4)); });
    box->setCurrentText(QStringLiteral("6"));
    ASSERT_EQ(recorder.writes.size(), 1u);
    EXPECT_EQ(recorder.writes[0].value.type(), QVariant::String);
    EXPECT_EQ(recorder.writes[0].value.toString(), QStringLiteral("6"));
    EXPECT_EQ(filters.getFilterOrder(0), 6);
}

// A loaded preset may hold an order that its characteristic's list leaves out. The combo box has no entry for it:
// committed unchanged, as the view does when the cell loses focus, it must not write the list's first order instead.
TEST_F(EqTableDelegateTest, AnOrderOutsideTheOfferedListSurvivesAnUnchangedCommit)
{
    show(&filters);
    const struct
    {
        const char *characteristic;
        int stored;
        const char *chosen;
    } cases[] = {
        {"Bessel", 12, "8"},
        {"Linkwitz-Riley", 3, "4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.characteristic);
        recorder.writes.clear();
        const TreeItemAddress filter {outputAddress(0), "filter", 0};
        preset.writeValue(filter.child("characteristic"), QString::fromLatin1(c.characteristic));
        preset.writeValue(filter.child("order"), c.stored);
        ASSERT_EQ(filters.getFilterOrder(0), c.stored);
        const QModelIndex index = recorder.index(0, 4);
        const std::unique_ptr<QWidget> editor = editorFor(0, 4);
        auto *box = qobject_cast<QComboBox *>(editor.get());
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->findText(QString::number(c.stored)), -1);
        delegate->setEditorData(box, index);
        EXPECT_TRUE(box->currentText().isEmpty()) << qPrintable(box->currentText());
        delegate->setModelData(box, &recorder, index);
        EXPECT_TRUE(recorder.writes.empty());
        EXPECT_EQ(filters.getFilterOrder(0), c.stored);

        // Choosing an order writes it.
        const QMetaObject::Connection commit
            = QObject::connect(delegate, &QAbstractItemDelegate::commitData,
                               [&](QWidget *w) { delegate->setModelData(w, &recorder, index); });
        box->setCurrentText(QString::fromLatin1(c.chosen));
        QObject::disconnect(commit);
        EXPECT_EQ(filters.getFilterOrder(0), QString::fromLatin1(c.chosen).toInt());
    }
}

TEST_F(EqTableDelegateTest, RemoveButtonRemovesItsRow)
{
    show(&eqs);
    auto *button = qobject_cast<QPushButton *>(view.indexWidget(recorder.index(2, 5)));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->icon().isNull());
    button->click();
    ASSERT_EQ(recorder.removals.size(), 1u);
    EXPECT_EQ(recorder.removals[0], std::make_pair(2, 1));
    EXPECT_EQ(eqs.rowCount(), 2);
}

// The remove buttons show nothing but their cross: it must stand out from the button on the desktop's light buttons
// (the developer window's tables), on a dark desktop, and on the dark table buttons of the application's style sheet.
TEST_F(EqTableDelegateTest, RemoveCrossStandsOutFromItsButton)
{
    const struct
    {
        const char *what;
        bool darkDesktop;
        bool applicationSheet;
    } cases[] = {{"light desktop", false, false},
                 {"dark desktop", true, false},
                 {"application style sheet", false, true},
                 {"application style sheet on a dark desktop", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const TestSupport::DesktopScheme desktop(c.darkDesktop);
        QWidget window;
        if (c.applicationSheet)
            window.setStyleSheet(Palette::buildApplicationStylesheet());
        QTableView table(&window);
        table.setItemDelegate(new EqTableDelegate(&table));
        table.setModel(&eqs);
        table.resize(700, 300);
        window.resize(700, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        table.grab();
        auto *button = qobject_cast<QPushButton *>(table.indexWidget(eqs.index(0, 5)));
        ASSERT_NE(button, nullptr);
        // A picture is not text: WCAG asks 3:1 of graphics that carry meaning.
        EXPECT_GE(TestSupport::iconContrast(button), 3.0);
    }
}

TEST_F(EqTableDelegateTest, CheckBoxesShowActivityAndWriteOnlyClicks)
{
    show(&eqs);
    auto *box = qobject_cast<QAbstractButton *>(view.indexWidget(recorder.index(0, 0)));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(recorder.writes.empty());

    box->click();
    ASSERT_EQ(recorder.writes.size(), 1u);
    EXPECT_EQ(recorder.writes[0].column, 0);
    EXPECT_EQ(recorder.writes[0].value, QVariant(false));
    EXPECT_FALSE(eqs.isRowActive(0));

    view.viewport()->repaint();
    view.grab();
    EXPECT_EQ(recorder.writes.size(), 1u);

    // The model changing elsewhere shows in the box at the next paint, without a write.
    preset.writeValue(TreeItemAddress {outputAddress(0), "eq", 0, "active"}, true);
    view.grab();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(recorder.writes.size(), 1u);
}

TEST_F(EqTableDelegateTest, DisabledCellsDisableTheirButtons)
{
    recorder.disabledRow = 1;
    show(&eqs);
    for (int column : {0, 5}) {
        EXPECT_TRUE(view.indexWidget(recorder.index(0, column))->isEnabled()) << column;
        EXPECT_FALSE(view.indexWidget(recorder.index(1, column))->isEnabled()) << column;
    }
}

TEST_F(EqTableDelegateTest, KindsWithoutEditorLogAWarning)
{
    recorder.intColumn = 2;
    show(&eqs);
    LogCapture log;
    EXPECT_EQ(editorFor(0, 2), nullptr);
    EXPECT_EQ(log.count(QtWarningMsg), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("No editor implemented for type")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("in EqTableDelegate!")));
    // Button cells have their button and no editor, silently.
    EXPECT_EQ(editorFor(0, 0), nullptr);
    EXPECT_EQ(log.count(QtWarningMsg), 1);
}

// A field left open while another preset takes the rows (the next preset loaded once the one left was written back,
// the amplifier's preset downloaded again) belongs to the band of the preset it was opened on: what was typed or
// chosen in it must not land in the band that took its row, even where that band holds the same value.
TEST_F(EqTableDelegateTest, AnOpenFieldWritesNothingIntoTheRowsOfAReplacedPreset)
{
    const TreeItemAddress band {outputAddress(0), "eq", 0};
    show(&eqs);
    for (const bool committing : {false, true}) {
        if (committing)
            view.setItemDelegate(new CommittingDelegate(&view));
        for (const int column : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "committing " << committing << ", column " << column);
            preset.writeValue(band.child("frequency"), 1000.0);
            preset.writeValue(band.child("eqtype"), QStringLiteral("Low Shelf 6"));
            const QVariant type = preset.readValue(band.child("eqtype"));
            recorder.writes.clear();
            const QModelIndex index = recorder.index(0, column);
            view.setCurrentIndex(index);
            view.edit(index);
            const QPointer<QWidget> editor = view.indexWidget(index);
            ASSERT_NE(editor, nullptr);
            auto *spin = qobject_cast<QDoubleSpinBox *>(editor.data());
            if (spin) {
                spin->selectAll();
                QTest::keyClicks(spin, QStringLiteral("250"));
            }

            // The next preset differs elsewhere in the band; its frequency and type are those of the one left.
            const std::unique_ptr<DevicePreset> next(preset.clone());
            next->writeValue(band.child("gain"), 6.0);
            preset.copyStateFrom(*next);
            QApplication::processEvents();
            EXPECT_EQ(view.indexWidget(index), nullptr);

            // The user ends typing, or picks from the list still open.
            if (editor && spin)
                QTest::keyClick(spin, Qt::Key_Return);
            else if (auto *box = qobject_cast<QComboBox *>(editor.data()))
                box->setCurrentIndex(box->findText(QStringLiteral("Bell")));
            QApplication::processEvents();

            EXPECT_TRUE(recorder.writes.empty());
            EXPECT_DOUBLE_EQ(preset.readValue(band.child("frequency")).toDouble(), 1000.0);
            EXPECT_EQ(preset.readValue(band.child("eqtype")), type);
            EXPECT_DOUBLE_EQ(preset.readValue(band.child("gain")).toDouble(), 6.0);
            if (QWidget *open = view.indexWidget(index))
                QTest::keyClick(open, Qt::Key_Escape);
            QApplication::processEvents();
        }
    }
}

} // namespace
