#pragma once

#include <QString>

class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QWidget;

// Building blocks shared by the forms of the audience areas' geometry pages.
namespace GeomPageForm {

struct BoxSpec
{
    const char *boxName;
    const char *labelName;
    const char *labelText;
    const char *labelTip; // null for none
    const char *boxTip; // null for none
    double minimum;
    double maximum;
    bool angle; // whole degrees, wrapping, suffix "°"; otherwise metres with two decimals
};

// The page's grid: no margins, at least its minimum size, three equally stretched columns.
QGridLayout *makeGrid(QWidget *page, int width, int height);
// A label (right-aligned, vertically centred) and its spin box in a horizontal box of spacing 3 at the cell.
QDoubleSpinBox *addBox(QGridLayout *grid, int row, int column, const BoxSpec &spec, const char *context);
QLabel *addHeading(QGridLayout *grid, int row, int column, const char *name, const QString &text, int columnSpan = 1);
// The large "Dimensions" heading of the rectangle and trapezium pages.
QString dimensionsHeading(const char *context);
// Tool tips that several pages share (translated in the page's context).
constexpr const char *LengthTip = "length as seen from above";
constexpr const char *WidthTip = "width";
constexpr const char *HeightTip = "difference between highest and lowest point";
constexpr const char *TotalLengthTip = "total length, including ascent";
// The range of the editors' plan position boxes. The plan view drags objects without limit and a rectangle's corner
// boxes move it further than they reach, so a box of a narrower range would show a clamped place, from which a step
// would move the object far.
constexpr double MaxPlanPosition = 1e6;
// Sets the total length box's maximum to the slope of the longest depth the page's boxes take over the rise: the box
// shows every total length those boxes make and writes none that makes a depth beyond them. The box's value is not
// written; the caller shows the stored one again.
void limitTotalLength(QDoubleSpinBox *total, double longestDepth, double rise);
// A vertical spacer in the row, which takes all extra height.
void addBottomSpacer(QGridLayout *grid, int row);
// Every spin box of the page gets the fixed width trunc(75 · s).
void fixBoxWidths(QWidget *page);

} // namespace GeomPageForm
