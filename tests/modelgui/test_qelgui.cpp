#include "modelgui/frequencydoublespinbox.h"
#include "modelgui/qelgui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QStyle>

namespace {

TEST(QelGuiSteps, QualityStepsFollowTheTable)
{
    const struct
    {
        double value;
        double step;
    } cases[]
        = {{0.99, 0.05}, {1, 0.1}, {4.9, 0.2}, {9.9, 0.5}, {19, 1}, {49, 2}, {99, 5}, {199, 10}, {499, 20}, {1000, 50}};
    QDoubleSpinBox box;
    box.setRange(0, 10000);
    box.setDecimals(2);
    for (const auto &c : cases) {
        box.setValue(c.value);
        QelGui::adaptSingleStep(&box, QelGui::DefaultQualitySteps);
        EXPECT_DOUBLE_EQ(box.singleStep(), c.step) << c.value;
    }
}

TEST(QelGuiSteps, NoBoundAboveTheValueLeavesTheStep)
{
    QDoubleSpinBox box;
    box.setRange(0, 1000);
    box.setValue(600);
    box.setSingleStep(3);
    QelGui::adaptSingleStep(&box, {{100, 1}, {500, 2}});
    EXPECT_EQ(box.singleStep(), 3);
}

// A field of four characters filled with a stored text and then possibly edited.
TEST(QelGuiText, OnlyAStoredTextShownCutIsStoredWhole)
{
    const struct
    {
        const char *what;
        const char *stored;
        const char *shown;
        const char *result;
    } cases[] = {
        {"shown cut, not edited", "Longer", "Long", "Longer"},
        {"shortened by the user", "Longer", "Lon", "Lon"},
        {"replaced by the user", "Longer", "Abcd", "Abcd"},
        {"cleared by the user", "Longer", "", ""},
        {"fits the field", "Four", "Four", "Four"},
        {"fits, shortened", "Four", "Fou", "Fou"},
        {"nothing stored", "", "Abc", "Abc"},
    };
    QLineEdit edit;
    edit.setMaxLength(4);
    for (const auto &c : cases) {
        edit.setText(QString::fromLatin1(c.shown));
        EXPECT_EQ(QelGui::textToStore(&edit, QString::fromLatin1(c.stored)).toStdString(), c.result) << c.what;
    }
}

TEST(FrequencyBox, StepsFollowTheFrequency)
{
    const struct
    {
        double value;
        double step;
    } cases[]
        = {{20, 5}, {99.9, 5}, {100, 10}, {499, 20}, {999, 50}, {1000, 100}, {4000, 200}, {9000, 500}, {15000, 1000}};
    FrequencyDoubleSpinBox box;
    box.setDecimals(1);
    box.setRange(10, 24000);
    for (const auto &c : cases) {
        box.setValue(c.value);
        EXPECT_DOUBLE_EQ(box.singleStep(), c.step) << c.value;
    }
}

// A frequency box and a second box to move the focus to, in an active window.
class FrequencyBoxFocus : public testing::Test
{
protected:
    FrequencyBoxFocus()
        : box(new FrequencyDoubleSpinBox(&window))
        , other(new QDoubleSpinBox(&window))
    {
        box->setRange(10, 24000);
        other->move(0, 40);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QWidget window;
    FrequencyDoubleSpinBox *box;
    QDoubleSpinBox *other;
};

TEST_F(FrequencyBoxFocus, ShowsKiloHertzOnlyWithoutFocus)
{
    other->setFocus();
    ASSERT_TRUE(other->hasFocus());

    box->setValue(999);
    EXPECT_EQ(box->text(), QStringLiteral("999 Hz"));
    box->setValue(1000);
    EXPECT_EQ(box->text(), QStringLiteral("1 kHz"));
    box->setValue(1500);
    EXPECT_EQ(box->text(), QStringLiteral("1.5 kHz"));

    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    box->setValue(1000);
    EXPECT_EQ(box->suffix(), QStringLiteral(" Hz"));
    EXPECT_EQ(box->text(), QStringLiteral("1000 Hz"));
}

TEST_F(FrequencyBoxFocus, TypedValueSurvivesLeavingTheBox)
{
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    box->setValue(100);

    QLineEdit *edit = box->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    edit->insert(QStringLiteral("2500 Hz"));
    other->setFocus();
    EXPECT_EQ(box->value(), 2500);
    EXPECT_EQ(box->text(), QStringLiteral("2.5 kHz"));
}

TEST(QelGuiStyle, PropertyChangeRepolishesOnlyWhenTheValueChanges)
{
    QLabel label;
    label.setStyleSheet(QStringLiteral("QLabel { color: #000000; } QLabel[isEdited=\"true\"] { color: #ff0000; }"));
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::black));

    QelGui::setStyleProperty(&label, "isEdited", true);
    EXPECT_TRUE(label.property("isEdited").toBool());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red));

    // Setting the same value again must not re-polish: a palette put in by hand survives.
    QPalette marked = label.palette();
    marked.setColor(QPalette::WindowText, Qt::green);
    label.setPalette(marked);
    QelGui::setStyleProperty(&label, "isEdited", true);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::green));

    QelGui::setStyleProperty(&label, "isEdited", false);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::black));
}

// Also a picture that an icon gives at a scaled screen's pixels (1.5 or 2 of them to a point): it is padded at its size
// in points and keeps its pixels.
TEST(QelGuiPixmaps, PaddingCentresTheSourceOnTransparency)
{
    for (const int ratio : {1, 2, 3}) {
        SCOPED_TRACE(ratio);
        QPixmap source(4 * ratio, 2 * ratio);
        source.setDevicePixelRatio(ratio);
        source.fill(Qt::red);
        const QPixmap pixmap = QelGui::padPixmapToSize(source, QSize(9, 6));
        EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
        const QImage padded = pixmap.toImage();
        ASSERT_EQ(padded.size(), QSize(9, 6) * ratio);
        // The pixel at the centre of a point.
        const auto at = [&](int x, int y) { return padded.pixel(x * ratio + ratio / 2, y * ratio + ratio / 2); };
        EXPECT_EQ(qAlpha(at(0, 0)), 0);
        EXPECT_EQ(qAlpha(at(1, 1)), 0);
        EXPECT_EQ(QColor(at(2, 2)), QColor(Qt::red));
        EXPECT_EQ(QColor(at(5, 3)), QColor(Qt::red));
        EXPECT_EQ(qAlpha(at(6, 3)), 0);
        EXPECT_EQ(qAlpha(at(2, 4)), 0);
    }
}

// An icon read once is the icon of its file; a copy changed by its user leaves the next one as the file has it.
TEST(QelGuiPixmaps, IconsAreTheirFilesEvenAfterACopyWasChanged)
{
    const QString plus = QStringLiteral(":/resources/mono/plus32.png");
    const QString lock = QStringLiteral("://resources/mono/lock32.png");
    const auto image = [](const QIcon &icon, QIcon::State state = QIcon::Off) {
        return icon.pixmap(QSize(16, 16), QIcon::Normal, state).toImage();
    };
    ASSERT_FALSE(QIcon(plus).isNull());
    ASSERT_FALSE(QIcon(lock).isNull());
    EXPECT_EQ(image(QelGui::icon(plus)), image(QIcon(plus)));
    EXPECT_EQ(image(QelGui::icon(lock)), image(QIcon(lock)));
    EXPECT_NE(image(QelGui::icon(plus)), image(QelGui::icon(lock)));

    QIcon changed = QelGui::icon(plus);
    changed.addFile(lock, QSize(), QIcon::Normal, QIcon::On);
    EXPECT_EQ(image(changed, QIcon::On), image(QIcon(lock)));
    EXPECT_EQ(image(QelGui::icon(plus), QIcon::On), image(QIcon(plus)));
}

// Buttons keep the dark pictures they are given on a light desktop; on dark buttons the white one of the same picture
// stands in, where there is one. The white remove cross turns dark on light buttons.
TEST(QelGuiPixmaps, MonoPicturesReadOnTheirButtons)
{
    const struct
    {
        const char *path;
        QColor button;
        const char *shown;
    } cases[] = {
        {":/resources/mono/plus32.png", QColor(0xef, 0xef, 0xef), ":/resources/mono/plus32.png"},
        {":/resources/mono/plus32.png", QColor(0x35, 0x35, 0x35), "://resources/mono/col-ffffff/plus32.png"},
        {":/resources/mono/col-2b1803/phaseinvert32.png", QColor(0x35, 0x35, 0x35),
         "://resources/mono/col-ffffff/phaseinvert32.png"},
        {"://resources/mono/circleleft32.png", QColor(0x35, 0x35, 0x35), "://resources/mono/col-ffffff/circleleft32.png"},
        // No white picture of this one: the given one is kept.
        {"://resources/mono/col-2b1803/factory32.png", QColor(0x35, 0x35, 0x35),
         "://resources/mono/col-2b1803/factory32.png"},
        // Embedded under other names: the white one of the picture they show.
        {"://resources/mono/paper32.png", QColor(0x35, 0x35, 0x35), "://resources/mono/col-ffffff/linedpaper32.png"},
        {"://resources/mono/col-000000/paper32.png", QColor(0x35, 0x35, 0x35),
         "://resources/mono/col-ffffff/paper32.png"},
        {"://resources/arrowup.png", QColor(0x35, 0x35, 0x35), "://resources/mono/col-ffffff/upload32.png"},
        // The remove cross is white as embedded: a dark one on light buttons.
        {":/qel_icons/remove_icon", QColor(0xef, 0xef, 0xef), "://resources/mono/col-2b1803/cross32.png"},
        {":/qel_icons/remove_icon", QColor(0x35, 0x35, 0x35), ":/qel_icons/remove_icon"},
    };
    for (const auto &c : cases) {
        QWidget button;
        QPalette palette = button.palette();
        palette.setColor(QPalette::Button, c.button);
        button.setPalette(palette);
        const QString shown = QelGui::monoPictureOn(&button, QLatin1String(c.path));
        EXPECT_EQ(shown, QLatin1String(c.shown)) << c.path << " on " << qPrintable(c.button.name());
        EXPECT_FALSE(QIcon(shown).isNull()) << c.shown;
    }
}

TEST(QelGuiScaling, FactorFollowsResolutionAndFont)
{
    QWidget widget;
    const QFont original = QApplication::font();
    QFont font = original;
    font.setPointSizeF(16.5);
    QApplication::setFont(font);
    EXPECT_DOUBLE_EQ(QelGui::computeScalingFactor(&widget), widget.logicalDpiX() / 96.0 * 2.0);
    QApplication::setFont(original);
}

TEST(QelGuiShown, AWidgetShowsOrHidesWithoutBeingPolishedAheadOfItsWindow)
{
    const struct
    {
        const char *name;
        bool windowShownFirst;
        bool hiddenBefore;
        bool shown;
        bool visible;
    } cases[] = {
        {"never hidden, shown before its window", false, false, true, true},
        {"hidden, shown before its window", false, true, true, true},
        {"never hidden, hidden before its window", false, false, false, false},
        {"new in a shown window, shown", true, false, true, true},
        {"shown with its window, hidden", true, false, false, false},
        {"hidden in a shown window, shown", true, true, true, true},
    };
    for (const auto &c : cases) {
        QWidget window;
        if (c.windowShownFirst)
            window.show();
        auto *widget = new QLabel(QStringLiteral("text"), &window);
        if (c.windowShownFirst && !c.hiddenBefore)
            widget->show();
        if (c.hiddenBefore)
            widget->hide();
        QelGui::setShown(widget, c.shown);
        // Left to its window, the widget is not polished before the window shows.
        if (!c.windowShownFirst) {
            EXPECT_EQ(widget->testAttribute(Qt::WA_WState_Polished), c.hiddenBefore && c.shown) << c.name;
        }
        window.show();
        EXPECT_EQ(widget->isVisible(), c.visible) << c.name;
        EXPECT_EQ(widget->isHidden(), !c.visible) << c.name;
    }
}

} // namespace
