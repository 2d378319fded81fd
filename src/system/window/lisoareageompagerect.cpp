/*
 * Edits a rectangular area either by its sides and rise or by two opposite corners, through spin
 * boxes that a connector binds to the area's keys. The sides and the rise use rect keys, while the
 * total length and the corners use calc keys. All ranges are fixed and wide enough for what the
 * plan view and the corner boxes can produce, so no box has to adjust another one's limits.
 * Loading an area is therefore a single pass.
 */
#include "system/window/lisoareageompagerect.h"

#include "system/model/listenerobject.h"
#include "system/views/widgetmodelconnector.h"
#include "system/window/geompageform.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>

using GeomPageForm::BoxSpec;

// Holds the form's boxes and the constants their ranges come from. The constants build on the plan
// position range, so a change there carries through to the sides and the corners.
class Ui_LisoAreaGeomPageRect
{
public:
    // The corner boxes make sides as long as the plan is wide.
    static constexpr double MaxSide = 2 * GeomPageForm::MaxPlanPosition;
    // Every corner of a rectangle placed within the position boxes' range with sides up to MaxSide.
    static constexpr double MaxCorner = GeomPageForm::MaxPlanPosition + 1.5 * MaxSide;
    // The largest rise in metres; it also enters the maximum of the total length.
    static constexpr double MaxHeight = 100;

    void setupUi(QWidget *page)
    {
        static const char *const Context = "LisoAreaGeomPageRect";
        // Context is static, so the lambda can use it without a capture.
        const auto tr = [](const char *text) { return QCoreApplication::translate(Context, text); };
        page->setObjectName(QStringLiteral("LisoAreaGeomPageRect"));
        page->setWindowTitle(tr("Form"));
        QGridLayout *grid = GeomPageForm::makeGrid(page, 337, 202);
        GeomPageForm::addHeading(grid, 1, 0, "label", GeomPageForm::dimensionsHeading(Context));
        using namespace GeomPageForm;
        // A corner dragged across the opposite one leaves a negative length or width, which the boxes show.
        lengthBox = GeomPageForm::addBox(
            grid, 2, 0,
            BoxSpec {"lengthBox", "label_2", "l<sub>prj</sub> = ", LengthTip, LengthTip, -MaxSide, MaxSide, false},
            Context);
        widthBox = GeomPageForm::addBox(
            grid, 2, 1, BoxSpec {"widthBox", "label_3", "w = ", WidthTip, WidthTip, -MaxSide, MaxSide, false}, Context);
        heightBox = GeomPageForm::addBox(
            grid, 2, 2, BoxSpec {"heightBox", "label_4", "Δz = ", HeightTip, HeightTip, 0, MaxHeight, false}, Context);
        // A slope is never longer than its depth and rise added together, so MaxSide + MaxHeight =
        // 2,000,100 covers every total length for any rise. A maximum that follows the rise is not
        // needed here.
        totalLengthBox
            = GeomPageForm::addBox(grid, 3, 0,
                                   BoxSpec {"totalLengthBox", "label_5", "l<sub>tot</sub> = ", TotalLengthTip,
                                            TotalLengthTip, 0, MaxSide + MaxHeight, false},
                                   Context);
        auto *line = new QFrame(page);
        line->setObjectName(QStringLiteral("line"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        // Spans all three columns, to part the dimensions from the corners.
        grid->addWidget(line, 4, 0, 1, 3);
        GeomPageForm::addHeading(grid, 5, 0, "label_6", tr("<h3>Front Left</h3>"));
        // With positions up to 1e6 and sides up to 2e6, MaxCorner is 1e6 + 1.5 · 2e6 = 4e6. A
        // narrower range would show a clamped corner, and a step from there would move the area.
        frontBox = GeomPageForm::addBox(
            grid, 6, 0, BoxSpec {"frontBox", "label_7", "x = ", nullptr, nullptr, -MaxCorner, MaxCorner, false},
            Context);
        leftBox = GeomPageForm::addBox(
            grid, 6, 1, BoxSpec {"leftBox", "label_8", "y = ", nullptr, nullptr, -MaxCorner, MaxCorner, false},
            Context);
        GeomPageForm::addHeading(grid, 7, 0, "label_9", tr("<h3>Back Right</h3>"));
        // Despite the names, rightBox holds the x and backBox the y of the back right corner, as
        // their labels and keys show.
        rightBox = GeomPageForm::addBox(
            grid, 8, 0, BoxSpec {"rightBox", "label_10", "x = ", nullptr, nullptr, -MaxCorner, MaxCorner, false},
            Context);
        backBox = GeomPageForm::addBox(
            grid, 8, 1, BoxSpec {"backBox", "label_11", "y = ", nullptr, nullptr, -MaxCorner, MaxCorner, false},
            Context);
    }

    QDoubleSpinBox *lengthBox = nullptr;
    QDoubleSpinBox *widthBox = nullptr;
    QDoubleSpinBox *heightBox = nullptr;
    QDoubleSpinBox *totalLengthBox = nullptr;
    QDoubleSpinBox *frontBox = nullptr;
    QDoubleSpinBox *leftBox = nullptr;
    QDoubleSpinBox *rightBox = nullptr;
    QDoubleSpinBox *backBox = nullptr;
};

// Builds the form first, since the bindings need its boxes. No handlers come before the bindings,
// because no range depends on another box.
LisoAreaGeomPageRect::LisoAreaGeomPageRect(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_LisoAreaGeomPageRect>())
    , m_connector(new WidgetModelConnector(this))
{
    m_ui->setupUi(this);
    GeomPageForm::fixBoxWidths(this);
    m_connector->add(QStringLiteral("rect.pos_x"), m_ui->lengthBox);
    m_connector->add(QStringLiteral("rect.pos_y"), m_ui->widthBox);
    m_connector->add(QStringLiteral("rect.pos_z"), m_ui->heightBox);
    m_connector->add(QStringLiteral("calc.l_total"), m_ui->totalLengthBox);
    // The front left corner: leftBox holds its y and frontBox its x, so the names do not follow
    // the axis order.
    m_connector->add(QStringLiteral("calc.fl_y"), m_ui->leftBox);
    m_connector->add(QStringLiteral("calc.fl_x"), m_ui->frontBox);
    m_connector->add(QStringLiteral("calc.br_x"), m_ui->rightBox);
    m_connector->add(QStringLiteral("calc.br_y"), m_ui->backBox);
}

// Kept out of the header, where the Ui class is incomplete and the unique_ptr could not delete it.
LisoAreaGeomPageRect::~LisoAreaGeomPageRect() = default;

// The connector takes the area, null included, and the boxes are loaded only if there is one. One
// load is enough, as no box's range depends on the area.
void LisoAreaGeomPageRect::setObject(ListenerObject *object)
{
    m_connector->setObject(object);
    if (object)
        m_connector->updateUi();
}
