/*
 * Checks the helpers that carry model values into Qt widgets, the delegate that draws HTML in
 * table cells, and a stacked widget sized by its current page. The value tests push data through
 * ModelGui functions and read it back from real widgets, so Qt's own clamping and signals take
 * part. The delegate tests compare size hints and counts of dark pixels, so no reference picture
 * tied to one font is needed.
 */
#include "connectorfixture.h"

#include "modelgui/delayeditor.h"
#include "modelgui/flexiblesizestackedwidget.h"
#include "modelgui/htmldelegate.h"
#include "modelgui/modelgui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTextDocument>

namespace {

// The number fills two columns, padded with a space, behind a name cut to 20 characters, so the
// 21-letter name loses its U. Once 1 to 9 are taken, 10 fills both columns, hence Bass10 without a
// space. Taken names are compared with case: bass 1 does not block Bass 1.
TEST(SubstitutePresetName, AppendsTheFirstFreeNumber)
{
    const struct
    {
        const char *name;
        QStringList taken;
        const char *result;
    } cases[] = {
        {"Bass", {}, "Bass 1"},
        {"Bass", {"Bass 1", "Bass 2"}, "Bass 3"},
        {"Bass", {"Bass 1", "Bass 2", "Bass 3", "Bass 4", "Bass 5", "Bass 6", "Bass 7", "Bass 8", "Bass 9"}, "Bass10"},
        {"Bass", {"bass 1"}, "Bass 1"},
        {"ABCDEFGHIJKLMNOPQRSTU", {}, "ABCDEFGHIJKLMNOPQRST 1"},
        {"ABCDEFGHIJKLMNOPQRST", {}, "ABCDEFGHIJKLMNOPQRST 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ModelGui::findSubstitutePresetName(QLatin1String(c.name), c.taken), QLatin1String(c.result))
            << c.name;

    // Takes 1 to 99 in the same two-column form, so the next number outgrows its columns and the
    // result gets longer instead of repeating a name.
    QStringList many;
    for (int n = 1; n < 100; ++n)
        many << QStringLiteral("Bass%1").arg(n, 2, 10, QLatin1Char(' '));
    EXPECT_EQ(ModelGui::findSubstitutePresetName(QStringLiteral("Bass"), many), QStringLiteral("Bass100"));
}

TEST(SetDataOnBox, EveryKindTakesTheValue)
{
    QWidget form;
    auto *check = new QCheckBox(&form);
    auto *dspin = new QDoubleSpinBox(&form);
    auto *spin = new QSpinBox(&form);
    auto *group = new QGroupBox(&form);
    // A group box starts out checked once it is checkable, so it is cleared first; otherwise the
    // later check would pass without any write. The button must be checkable too, or Qt ignores
    // setChecked.
    group->setCheckable(true);
    group->setChecked(false);
    auto *button = new QPushButton(&form);
    button->setCheckable(true);
    auto *slider = new QSlider(&form);
    auto *line = new QLineEdit(&form);
    auto *plain = new QPlainTextEdit(&form);
    auto *editor = new DelayEditor(&form);

    ModelGui::setDataOnBox(check, true);
    ModelGui::setDataOnBox(dspin, QStringLiteral("3.5"));
    // A fraction sent to an integer box is rounded, not cut off: 7.6 must arrive as 8.
    ModelGui::setDataOnBox(spin, 7.6);
    ModelGui::setDataOnBox(group, true);
    ModelGui::setDataOnBox(button, true);
    ModelGui::setDataOnBox(slider, 42);
    ModelGui::setDataOnBox(line, 12.5);
    ModelGui::setDataOnBox(plain, QStringLiteral("notes"));
    ModelGui::setDataOnBox(editor, 20);

    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(dspin->value(), 3.5);
    EXPECT_EQ(spin->value(), 8);
    EXPECT_TRUE(group->isChecked());
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(slider->value(), 42);
    EXPECT_EQ(line->text(), QStringLiteral("12.5"));
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("notes"));
    EXPECT_EQ(editor->numericalValue(), 20);
}

TEST(SetDataOnBox, ComboBoxesByIndexOrByData)
{
    QComboBox combo;
    combo.addItem(QStringLiteral("a"), QStringLiteral("x"));
    combo.addItem(QStringLiteral("b"), QStringLiteral("y"));
    combo.addItem(QStringLiteral("c"), QStringLiteral("z"));
    ModelGui::setDataOnBox(&combo, 2);
    EXPECT_EQ(combo.currentIndex(), 2);

    // dataBox marks the box through its use_data property and hands the same pointer back. After
    // that a value is looked up among the items' data instead of being taken as an index.
    EXPECT_EQ(ModelGui::dataBox(&combo), &combo);
    EXPECT_TRUE(combo.property("use_data").toBool());
    ModelGui::setDataOnBox(&combo, QStringLiteral("y"));
    EXPECT_EQ(combo.currentIndex(), 1);
    // The lookup respects case, and a value without a match clears the selection (index -1)
    // instead of leaving the old item shown.
    ModelGui::setDataOnBox(&combo, QStringLiteral("Y"));
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST(SetDataOnBox, UnchangedValueEmitsNothing)
{
    QSpinBox spin;
    spin.setValue(3);
    QSignalSpy changed(&spin, QOverload<int>::of(&QSpinBox::valueChanged));
    ModelGui::setDataOnBox(&spin, 3);
    EXPECT_EQ(changed.count(), 0);
    ModelGui::setDataOnBox(&spin, 4);
    EXPECT_EQ(changed.count(), 1);
}

TEST(SpinBoxesFromItems, RangeComesFirstSoTheValueIsNotClamped)
{
    EvenCountPreset fixture;
    fixture.preset->writeValue(EvenCountPreset::value(0, "gain"), 15.5);
    fixture.preset->writeValue(EvenCountPreset::value(0, "count"), 18);
    QDoubleSpinBox gain;
    // The box starts with a range far too small for the data. Were the value set before the range,
    // 15.5 would be clamped to 1 and stay there after the range had grown to -20..20.
    gain.setRange(0, 1);
    ModelGui::updateDoubleSpinBoxFromItem(fixture.preset->itemForAddress(EvenCountPreset::value(0, "gain")), &gain);
    EXPECT_EQ(gain.minimum(), -20);
    EXPECT_EQ(gain.maximum(), 20);
    EXPECT_EQ(gain.value(), 15.5);

    QSpinBox count;
    count.setRange(0, 1);
    ModelGui::updateSpinBoxFromItem(fixture.preset->itemForAddress(EvenCountPreset::value(0, "count")), &count);
    EXPECT_EQ(count.maximum(), 20);
    EXPECT_EQ(count.value(), 18);
}

// Two table cells drawn by the delegate.
class HtmlDelegateTest : public testing::Test
{
protected:
    HtmlDelegateTest()
        : model(2, 1)
    {
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        option.initFrom(&view);
    }

    // The view owns neither the model nor the delegate, so the fixture holds them by value; the
    // model, declared first, outlives the view that reads it.
    QStandardItemModel model;
    QTableView view;
    HtmlDelegate delegate;
    QStyleOptionViewItem option;
};

TEST_F(HtmlDelegateTest, DrawsMarkupAndSizesToIt)
{
    model.setData(model.index(0, 0), QStringLiteral("<b>WWWW</b>"));
    model.setData(model.index(1, 0), QString());
    option.rect = QRect(0, 0, 300, 30);
    option.decorationSize = QSize(16, 16);
    const QSize bold = delegate.sizeHint(option, model.index(0, 0));
    model.setData(model.index(0, 0), QStringLiteral("WWWW"));
    const QSize plain = delegate.sizeHint(option, model.index(0, 0));
    EXPECT_GT(bold.width(), plain.width());
    const QSize empty = delegate.sizeHint(option, model.index(1, 0));
    EXPECT_GE(empty.width(), 16);
    EXPECT_GE(empty.height(), 16);

    // Painting shows the text, not the markup: the bold run covers more pixels than the plain one.
    auto inkOf = [&](const QString &text) {
        // Counts the pixels darker than mid-grey. Black text on white is forced, since the palette
        // taken from the view could hold colours that the threshold of 128 would miss.
        model.setData(model.index(0, 0), text);
        QImage image(300, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem paintOption = option;
        paintOption.palette.setColor(QPalette::Text, Qt::black);
        delegate.paint(&painter, paintOption, model.index(0, 0));
        painter.end();
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 128;
        return ink;
    };
    const int boldInk = inkOf(QStringLiteral("<b>WWWW</b>"));
    const int plainInk = inkOf(QStringLiteral("WWWW"));
    EXPECT_GT(plainInk, 0);
    EXPECT_GT(boldInk, plainInk);
    EXPECT_EQ(inkOf(QStringLiteral("<b></b>")), 0);
}

// A warning of several lines beside its icon: every line is drawn inside the row that the size hint asks for, not
// only the first one, cut at the cell's right edge.
TEST_F(HtmlDelegateTest, LongTextWrapsWithinTheRowItsSizeHintAsksFor)
{
    const QString text = QStringLiteral("Working load per pin exceeded at component <b>3</b>.<br/>Additional rigging "
                                        "hardware required");
    model.setData(model.index(0, 0), text);
    model.setData(model.index(0, 0), QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning),
                  Qt::DecorationRole);
    option.decorationSize = QSize(32, 32);
    option.palette.setColor(QPalette::Text, Qt::black);
    // The width is what counts here: the text has to wrap into what 220 pixels leave beside the
    // 32-pixel icon. The height gives way to the hint's before painting.
    option.rect = QRect(0, 0, 220, 30);
    const QSize hint = delegate.sizeHint(option, model.index(0, 0));

    // Starts at x = 40, past the 32-pixel icon, so that the icon's dark pixels do not count as
    // text.
    auto inkRightOfIcon = [](const QImage &image, int top) {
        int ink = 0;
        for (int y = top; y < image.height(); ++y)
            for (int x = 40; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 128;
        return ink;
    };
    QImage cell(220, hint.height(), QImage::Format_ARGB32);
    cell.fill(Qt::white);
    QPainter painter(&cell);
    option.rect = cell.rect();
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();

    // The same text laid out without a width limit, with nothing cut.
    QTextDocument document;
    document.setDefaultFont(option.font);
    document.setHtml(text);
    // Widened and shifted by 40 pixels, so that the text starts where the counting does.
    QImage whole(document.size().toSize() + QSize(40, 0), QImage::Format_ARGB32);
    whole.fill(Qt::white);
    QPainter wholePainter(&whole);
    wholePainter.translate(40, 0);
    document.drawContents(&wholePainter);
    wholePainter.end();

    // The text has one break, so unwrapped it takes two lines; ink further down proves that it
    // wrapped. The total may fall up to a tenth short of the uncut text, since wrapping moves
    // glyphs to other pixel positions.
    const int lineHeight = QFontMetrics(option.font).height();
    EXPECT_GT(inkRightOfIcon(cell, 2 * lineHeight), 0); // lines below the two of the unwrapped text
    EXPECT_GT(inkRightOfIcon(cell, 0), inkRightOfIcon(whole, 0) * 9 / 10);
}

// A plain QStackedWidget takes its hint from the largest page, so the 400 x 300 page would keep it
// large while the small one shows. The large page goes in first and becomes current at once, which
// makes the switch to the small one a real change.
TEST(FlexibleStack, SizeFollowsTheCurrentPage)
{
    FlexibleSizeStackedWidget stack;
    auto *small = new QWidget;
    small->setMinimumSize(20, 10);
    auto *large = new QPushButton(QStringLiteral("A very long caption for a large page"));
    large->setMinimumSize(400, 300);
    stack.addWidget(large);
    stack.addWidget(small);
    stack.setCurrentWidget(small);
    EXPECT_EQ(stack.sizeHint(), small->sizeHint());
    EXPECT_EQ(stack.minimumSizeHint(), small->minimumSizeHint());
    stack.setCurrentWidget(large);
    EXPECT_EQ(stack.sizeHint(), large->sizeHint());
}

} // namespace
