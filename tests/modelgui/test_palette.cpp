/*
 * Pins the colours and pictures that Palette hands out: style sheet placeholders, pens and brushes
 * chosen by curve id, hue sequences, a colour map and icons. Expected values stand here as literal
 * HSV and RGB numbers, so a change of theme has to be made here as well. The icon and marker tests
 * read files from Qt's resource system, which must be linked into the test program. initQelPalette
 * writes into the shared QelPalette instance, so its values outlast the test that sets them.
 */
#include "modelgui/palette.h"

#include "computation/fullcurveid.h"
#include "modelgui/qelpalette.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <qwt_color_map.h>

#include <limits>

namespace {

struct PlaceholderCase
{
    const char *placeholder;
    const char *hex;
};

// The alt1 group repeats the five base colours. Later tests expect some of these as decimal
// numbers: @baseBright, #ffc575, is the 255, 197, 117 of getEqCurvePalette(0).
const PlaceholderCase placeholderCases[] = {
    {"@baseColour", "#ffac3a"},       {"@baseBright", "#ffc575"},      {"@baseWhite", "#fff1dd"},
    {"@baseDark", "#be740e"},         {"@baseBlack", "#231503"},       {"@complementColour", "#808080"},
    {"@complementBright", "#bebebe"}, {"@complementWhite", "#ffffff"}, {"@complementDark", "#404040"},
    {"@complementBlack", "#000000"},  {"@alt1Colour", "#ffac3a"},      {"@alt1Bright", "#ffc575"},
    {"@alt1White", "#fff1dd"},        {"@alt1Dark", "#be740e"},        {"@alt1Black", "#231503"},
    {"@alt2Colour", "#3278b3"},       {"@alt2Bright", "#6eabdd"},      {"@alt2White", "#dff0fe"},
    {"@alt2Dark", "#114b7b"},         {"@alt2Black", "#030e17"},
};

TEST(PaletteStyleSheet, ReplacesEveryPlaceholderByItsColourAndKeepsWhatFollows)
{
    for (const PlaceholderCase &c : placeholderCases) {
        // The second use runs straight into more letters: @baseColourTail must become #ffac3aTail,
        // so a placeholder is matched without a word boundary after it.
        QString text = QStringLiteral("a { color: %1; } b{x:%1Tail}").arg(QLatin1String(c.placeholder));
        Palette::processStyleSheet(text);
        EXPECT_EQ(text, QStringLiteral("a { color: %1; } b{x:%1Tail}").arg(QLatin1String(c.hex))) << c.placeholder;
    }
}

TEST(PaletteStyleSheet, TextWithoutPlaceholdersIsUnchanged)
{
    // Taken by value, because processStyleSheet edits the string in place. @BaseColour stays
    // because the match respects case, and @other because it is no known name.
    for (QString text : {QString(), QStringLiteral("QLabel { color: #123456; } @other @BaseColour")}) {
        const QString before = text;
        Palette::processStyleSheet(text);
        EXPECT_EQ(text, before);
    }
}

TEST(PaletteStyleSheet, ApplicationSheetHasNoPlaceholderLeftAndKeepsTheSelectorsCodeRelies)
{
    const QString sheet = Palette::buildApplicationStylesheet();
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("@(base|complement|alt1|alt2)"))));
    // Qt silently ignores a rule whose selector matches no widget, so a renamed property or class
    // would only show as lost styling. isEdited, for one, is the property set on a scale while its
    // axis adjuster is open. The search is for exact text, quotes included.
    for (const char *selector :
         {"QTableView[hasHeader=\"true\"]", "QTableView[hasLeftHeader=\"true\"]", "QPushButton[glowing=\"true\"]",
          "QPushButton[highlightTop=\"true\"]", "QPushButton[highlightBottom=\"true\"]",
          "QComboBox[important=\"true\"]", "QwtScaleWidget[isEdited=\"true\"]", "QLabel[isUserChoice=\"true\"]",
          "QFrame[frameShape=\"1\"]", "QFrame[frameShape=\"4\"]", "QAbstractSpinBox[buttonSymbols=\"2\"]",
          "LibraryWidget QTableView", "ConnectionLine", "PcGlassOverlay QLabel", "QwtScaleWidget:disabled"})
        EXPECT_TRUE(sheet.contains(QLatin1String(selector))) << selector;
}

TEST(PaletteStyleSheet, EveryPictureTheSheetsNameIsEmbedded)
{
    QString sheets = Palette::buildApplicationStylesheet() + Palette::ZubDeveloperStyleSheet;
    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    int n = 0;
    for (auto it = url.globalMatch(sheets); it.hasNext(); ++n) {
        const QString path = it.next().captured(1);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    // Without a lower limit the test would pass if the pattern found no url at all.
    EXPECT_GT(n, 10);
}

FullCurveId curve(int kind, int side, int channel)
{
    return FullCurveId(Zub::CurvesId(kind), side, channel);
}

struct PenCase
{
    int kind, side, channel;
    int hue, saturation, value;
    int width;
    Qt::PenStyle style;
};

// Side 0 has hue 37 with almost no saturation. On side 1 the hue moves on by 60 degrees per
// channel: channel 1 gives 37 + 60 = 97, channel 2 gives 157 and channel 3 gives 217. Kind 7
// stands apart, with 217, 240, 90 on both sides.
const PenCase penCases[] = {
    {0, 0, 0, 37, 5, 220, 2, Qt::DotLine},     {0, 1, 1, 97, 135, 210, 2, Qt::DotLine},
    {2, 0, 3, 37, 5, 220, 1, Qt::DashLine},    {3, 1, 0, 37, 135, 210, 1, Qt::DashDotLine},
    {4, 0, 5, 37, 5, 250, 2, Qt::SolidLine},   {4, 1, 2, 157, 245, 210, 2, Qt::SolidLine},
    {5, 1, 0, 37, 245, 210, 1, Qt::SolidLine}, {6, 0, 0, 37, 5, 220, 1, Qt::SolidLine},
    {7, 0, 4, 217, 240, 90, 2, Qt::SolidLine}, {7, 1, 4, 217, 240, 90, 2, Qt::SolidLine},
    {8, 1, 3, 217, 135, 210, 1, Qt::DashLine}, {9, 0, 0, 37, 5, 250, 1, Qt::DashLine},
    {9, 1, 0, 37, 135, 210, 1, Qt::DashLine},
};

TEST(PaletteCurves, PensFollowKindSideAndChannel)
{
    for (const PenCase &c : penCases) {
        const QPen pen = Palette::penByCurveId(curve(c.kind, c.side, c.channel));
        const QColor col = pen.color();
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " side " << c.side << " channel " << c.channel);
        EXPECT_EQ(col.hsvHue(), c.hue);
        EXPECT_EQ(col.hsvSaturation(), c.saturation);
        EXPECT_EQ(col.value(), c.value);
        EXPECT_EQ(col.alpha(), 255);
        EXPECT_EQ(pen.width(), c.width);
        EXPECT_EQ(pen.style(), c.style);
        EXPECT_EQ(pen.capStyle(), Qt::SquareCap);
        EXPECT_EQ(pen.joinStyle(), Qt::BevelJoin);
    }
}

TEST(PaletteCurves, PreFirAndUnknownKindsGetTheDefaultPenAndNoFill)
{
    // These kinds have no style of their own. They fall back to a default QPen, which still draws
    // a solid line of width 1, so a caller gets no sign of an unknown kind.
    for (int kind : {1, 10, -1}) {
        EXPECT_EQ(Palette::penByCurveId(curve(kind, 1, 2)), QPen()) << kind;
        EXPECT_EQ(Palette::brushByCurveId(curve(kind, 1, 2)).style(), Qt::NoBrush) << kind;
    }
}

TEST(PaletteCurves, InputSideColourIgnoresTheChannel)
{
    for (int kind = 0; kind < 10; ++kind) {
        EXPECT_EQ(Palette::penByCurveId(curve(kind, 0, 0)), Palette::penByCurveId(curve(kind, 0, 7)));
        EXPECT_EQ(Palette::brushByCurveId(curve(kind, 0, 0)), Palette::brushByCurveId(curve(kind, 0, 7)));
        EXPECT_EQ(Palette::windowPenByCurveId(curve(kind, 0, 0)), Palette::windowPenByCurveId(curve(kind, 0, 7)));
    }
}

TEST(PaletteCurves, HighOutputChannelsStillGetValidColours)
{
    // At 60 degrees per channel, channel 6 would reach 37 + 360 = 397. QColor returns an invalid
    // colour for a hue of 360 or more, so the hue has to come back into the circle.
    for (int channel = 0; channel < 12; ++channel) {
        EXPECT_TRUE(Palette::penByCurveId(curve(4, 1, channel)).color().isValid()) << channel;
        EXPECT_TRUE(Palette::brushByCurveId(curve(2, 1, channel)).color().isValid()) << channel;
    }
}

TEST(PaletteCurves, FillsOfFilterCurvesAndWindowPens)
{
    for (int kind : {2, 3, 5, 8, 9}) {
        const QColor in = Palette::brushByCurveId(curve(kind, 0, 0)).color();
        EXPECT_EQ(in, QColor::fromHsv(37, 5, 200, 40)) << kind;
        const QColor out = Palette::brushByCurveId(curve(kind, 1, 1)).color();
        EXPECT_EQ(out, QColor::fromHsv(97, 130, 200, 40)) << kind;
    }
    for (int kind : {0, 4, 6, 7})
        EXPECT_EQ(Palette::brushByCurveId(curve(kind, 1, 1)).style(), Qt::NoBrush) << kind;

    // Window pens are darker than the curve pens, the input side much more so: value 90 against
    // 220 for kind 0, while the output side of kind 4 goes from 210 to 200.
    EXPECT_EQ(Palette::windowPenByCurveId(curve(0, 0, 3)).color(), QColor::fromHsv(37, 5, 90));
    EXPECT_EQ(Palette::windowPenByCurveId(curve(4, 1, 1)).color(), QColor::fromHsv(97, 130, 200));
    EXPECT_EQ(Palette::windowPenByCurveId(curve(4, 1, 1)).width(), 1);
}

TEST(PaletteCurves, SignalFlowWires)
{
    const QPen wire = Palette::signalFlowWireOutput(2);
    EXPECT_EQ(wire.color(), QColor::fromHsv(157, 245, 210));
    EXPECT_EQ(wire.width(), 2);
    EXPECT_EQ(Palette::SignalFlowWireStd.color(), QColor::fromHsv(37, 5, 250));
    EXPECT_EQ(Palette::SignalFlowWireStd.width(), 2);
}

TEST(PaletteColours, SequenceOfHuesWrapsRoundTheCircle)
{
    // The hue is 34 plus the whole part of n x 97.5, wrapped at 360: n = 3 gives 34 + 292 = 326,
    // and n = 4 gives 34 + 390 = 424, hence 64. A negative n needs wrapping upwards, since C++
    // keeps the sign in a remainder.
    const int hues[] = {34, 131, 229, 326, 64, 161};
    for (int n = 0; n < 6; ++n) {
        const QColor c = Palette::getColour(n);
        EXPECT_EQ(c.hsvHue(), hues[n]) << n;
        EXPECT_EQ(c.hsvSaturation(), 197);
        EXPECT_EQ(c.value(), 255);
    }
    EXPECT_TRUE(Palette::getColour(-3).isValid());
}

// A project's colour counter may hold any int (a damaged or very old file): n x 97.5 then no longer fits an int, and
// every colour beyond about 22 million came out the same.
class PaletteColourOfLargeIndex : public ::testing::TestWithParam<int>
{
};

TEST_P(PaletteColourOfLargeIndex, HasTheHueOfTheExactProduct)
{
    const int n = GetParam();
    // trunc(n x 97.5) = trunc(195 n / 2), exact in 64 bits.
    const qint64 exactHue = ((34 + (195LL * n) / 2) % 360 + 360) % 360;
    const QColor c = Palette::getColour(n);
    EXPECT_EQ(c.hsvHue(), exactHue);
    EXPECT_EQ(c.hsvSaturation(), 197);
    EXPECT_EQ(c.value(), 255);
    // The next index still gets another colour.
    if (n < std::numeric_limits<int>::max()) {
        // Skipped for the largest int, where n + 1 would overflow. Neighbours lie 97 or 98 degrees
        // apart, so they cannot share a hue.
        EXPECT_NE(Palette::getColour(n + 1), c);
    }
}

// 22025550 x 97.5 = 2147491125 is just past the int limit of 2147483647. Odd values have a product
// ending in .5, which tests the truncation, and the odd negative one tests that it goes towards
// zero.
INSTANTIATE_TEST_SUITE_P(Data, PaletteColourOfLargeIndex,
                         ::testing::Values(22025550, 22025551, 30000001, 1000000000, std::numeric_limits<int>::max() - 1,
                                           std::numeric_limits<int>::max(), -30000001,
                                           std::numeric_limits<int>::min()));

TEST(PaletteColours, EqCurvePalettesRepeatEveryThirdAndNegativeIsPlainWhite)
{
    EXPECT_EQ(Palette::getEqCurvePalette(0), Palette::getEqCurvePalette(1));
    EXPECT_EQ(Palette::getEqCurvePalette(5), Palette::getEqCurvePalette(2));
    EXPECT_EQ(Palette::getEqCurvePalette(0).first.color(), QColor(255, 197, 117));
    EXPECT_EQ(Palette::getEqCurvePalette(0).first.width(), 2);
    EXPECT_EQ(Palette::getEqCurvePalette(2).second.color(), QColor(110, 171, 221, 40));
    // The fill for a negative index is invisible through alpha 0, not through a missing brush: its
    // style is solid, so a test for Qt::NoBrush would not recognise it.
    const auto negative = Palette::getEqCurvePalette(-1);
    EXPECT_EQ(negative.first.color(), QColor(Qt::white));
    EXPECT_EQ(negative.first.width(), 1);
    EXPECT_EQ(negative.second.style(), Qt::SolidPattern);
    EXPECT_EQ(negative.second.color().alpha(), 0);
}

TEST(PaletteColours, MappingColourMapRunsFromTransparentToBaseWhite)
{
    // The caller owns the returned map. It gives the colour of @baseDark at 0.4, of @baseColour at
    // 0.6 and of @baseWhite at 1.
    std::unique_ptr<QwtLinearColorMap> map(Palette::buildMappingColorMap());
    const QwtInterval range(0, 1);
    EXPECT_EQ(QColor::fromRgba(map->rgb(range, 0)).alpha(), 0);
    EXPECT_EQ(QColor::fromRgba(map->rgb(range, 1)), QColor(255, 241, 221));
    EXPECT_EQ(QColor::fromRgba(map->rgb(range, 0.4)), QColor(190, 116, 14));
    EXPECT_EQ(QColor::fromRgba(map->rgb(range, 0.6)), QColor(255, 172, 58));
}

QSet<QString> iconNames(const char *colour)
{
    // A missing folder gives an empty list without an error, so two missing folders would compare
    // equal. The checks for single names in the test below guard against that.
    const QStringList files = QDir(QStringLiteral("://resources/mono/col-%1").arg(QLatin1String(colour)))
                                  .entryList({QStringLiteral("*.png")}, QDir::Files);
    return QSet<QString>(files.begin(), files.end());
}

TEST(PaletteIcons, ColourFoldersHoldTheSameNames)
{
    const QSet<QString> dark = iconNames("2b1803");
    const QSet<QString> light = iconNames("ffffff");
    EXPECT_EQ(dark, iconNames("000000"));
    EXPECT_EQ(light, iconNames("808080"));
    EXPECT_TRUE(dark.contains(QStringLiteral("factory32.png")));
    EXPECT_FALSE(light.contains(QStringLiteral("factory32.png")));
    for (const char *lightOnly : {"speaker32.png", "speakermute32.png", "triangle-up.png", "triangle-down.png"}) {
        EXPECT_TRUE(light.contains(QLatin1String(lightOnly))) << lightOnly;
        EXPECT_FALSE(dark.contains(QLatin1String(lightOnly))) << lightOnly;
    }
    QSet<QString> shared = light;
    shared.subtract({"speaker32.png", "speakermute32.png", "triangle-up.png", "triangle-down.png"});
    QSet<QString> darkShared = dark;
    darkShared.remove(QStringLiteral("factory32.png"));
    EXPECT_EQ(shared, darkShared);
}

TEST(PaletteIcons, SchemesGiveNormalAndGreyDisabledPictures)
{
    for (auto scheme : {Palette::DarkIcon, Palette::LightIcon}) {
        const QIcon icon = Palette::makeIcon(QStringLiteral("gear32"), scheme);
        const QImage normal = icon.pixmap(32, 32, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(32, 32, QIcon::Disabled).toImage();
        ASSERT_FALSE(normal.isNull());
        ASSERT_FALSE(disabled.isNull());
        EXPECT_NE(normal, disabled);
    }
    // The light scheme draws white, the dark one the theme's near-black.
    const QImage light = Palette::makeIcon(QStringLiteral("stop32"), Palette::LightIcon).pixmap(32).toImage();
    EXPECT_EQ(QColor(light.pixel(16, 16)), QColor(Qt::white));
    const QImage dark = Palette::makeIcon(QStringLiteral("stop32"), Palette::DarkIcon).pixmap(32).toImage();
    EXPECT_EQ(QColor(dark.pixel(16, 16)), QColor(0x2b, 0x18, 0x03));
}

TEST(PaletteIcons, MissingPictureGivesAnIconWithoutPicture)
{
    EXPECT_TRUE(Palette::makeIcon(QStringLiteral("no-such-icon"), Palette::DarkIcon).pixmap(32).isNull());
}

TEST(QelPaletteInit, ThemeValuesReplaceTheNeutralOnes)
{
    Palette::initQelPalette();
    const QelPalette *p = QelPalette::instance();
    EXPECT_EQ(p->plotGridPen.color(), QColor(64, 64, 64, 100));
    EXPECT_EQ(p->eqCurvePen.color(), QColor(Qt::white));
    EXPECT_EQ(p->eqCurvePen.width(), 2);
    EXPECT_EQ(p->eqMarkerSize(), 15);
    EXPECT_EQ(p->eqMarkerSizeHover(), 21);
    EXPECT_EQ(p->levelMeterBackground(), QBrush(Palette::MeterBackground));
    EXPECT_EQ(p->selectionBrush.color(), QColor(220, 255, 220));
    EXPECT_EQ(p->levelMeterCritical(), QColor(255, 255, 0));
    ASSERT_EQ(p->eqMarkerIcons.size(), 20);
    for (int i = 0; i < 20; ++i) {
        const QIcon &icon = p->eqMarkerIcons[i];
        // QIcon never scales a picture up, so a result of 15 x 15 shows that one of at least that
        // size was added.
        EXPECT_EQ(icon.pixmap(15, QIcon::Normal).size(), QSize(15, 15)) << i;
        EXPECT_NE(icon.pixmap(21, QIcon::Active).toImage(), icon.pixmap(21, QIcon::Normal).toImage()) << i;
    }
    // Running it again (a second window at start-up) keeps twenty markers.
    Palette::initQelPalette();
    EXPECT_EQ(p->eqMarkerIcons.size(), 20);
}

TEST(QelPaletteInit, MarkerPicturesOfEveryKindExist)
{
    // Files are numbered from 1 to 20, whereas eqMarkerIcons is indexed from 0. The inner arg
    // turns circle%1 into, say, circle7 before the outer one puts it in the path.
    for (int i = 1; i <= 20; ++i)
        for (const char *kind : {"circle%1", "hover-%1", "off-%1"})
            EXPECT_TRUE(
                QFile::exists(QStringLiteral("://resources/eqmarkers/%1.png").arg(QString::fromLatin1(kind).arg(i))))
                << kind << i;
}

} // namespace
