/*
 * Edits the shape of a ring-sector area through spin boxes that a connector binds to the area's
 * keys. Two limits depend on other boxes: the outer radius may not fall below the inner one, and
 * the total length is capped by the inner radius and the rise. Handlers on the boxes move these
 * limits, and they are connected before the bindings so that a limit is in place when a value is
 * written. Loading another area ends with a second load of the two limited boxes.
 */
#include "system/window/lisoareageompageannularsector.h"

#include "system/model/listenerobject.h"
#include "system/views/widgetmodelconnector.h"
#include "system/window/geompageform.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>

using GeomPageForm::BoxSpec;

// Creates the form and holds its boxes; the page owns the widgets, so nothing is deleted here.
class Ui_LisoAreaGeomPageAnnularSector
{
public:
    void setupUi(QWidget *page)
    {
        static const char *const Context = "LisoAreaGeomPageAnnularSector";
        page->setObjectName(QStringLiteral("LisoAreaGeomPageAnnularSector"));
        page->setWindowTitle(QCoreApplication::translate(Context, "Form"));
        QGridLayout *grid = GeomPageForm::makeGrid(page, 366, 176);
        GeomPageForm::addHeading(grid, 0, 0, "label", QCoreApplication::translate(Context, "<h3>Sector Shape</h3>"));
        // The true at the end makes this an angle box, with whole degrees that wrap; the other
        // boxes hold metres.
        thetaBox = GeomPageForm::addBox(
            grid, 1, 1, BoxSpec {"thetaBox", "label_3", "θ = ", "width", "central angle", 0, 360, true}, Context);
        heightBox = GeomPageForm::addBox(
            grid, 1, 2,
            BoxSpec {"heightBox", "label_4", "Δz = ", GeomPageForm::HeightTip, GeomPageForm::HeightTip, 0, 100, false},
            Context);
        innerRadiusBox
            = GeomPageForm::addBox(grid, 2, 0,
                                   BoxSpec {"innerRadiusBox", "label_2", "r<sub>in</sub> = ", GeomPageForm::LengthTip,
                                            "inner radius (as seen from above)", 0, 500, false},
                                   Context);
        outerRadiusBox
            = GeomPageForm::addBox(grid, 2, 1,
                                   BoxSpec {"outerRadiusBox", "label_6", "r<sub>out</sub> = ", GeomPageForm::LengthTip,
                                            "outer radius (as seen from above)", 0, 500, false},
                                   Context);
        // The maximum of 500 is only the starting one; the page's handler replaces it when the
        // inner radius or the rise changes.
        totalLengthBox = GeomPageForm::addBox(grid, 2, 2,
                                              BoxSpec {"totalLengthBox", "label_5",
                                                       "l<sub>tot</sub> = ", "total length from centre to arc",
                                                       "total distance from inner to outer ring", 0, 500, false},
                                              Context);
        GeomPageForm::addBottomSpacer(grid, 3);
    }

    QDoubleSpinBox *thetaBox = nullptr;
    QDoubleSpinBox *heightBox = nullptr;
    QDoubleSpinBox *innerRadiusBox = nullptr;
    QDoubleSpinBox *outerRadiusBox = nullptr;
    QDoubleSpinBox *totalLengthBox = nullptr;
};

LisoAreaGeomPageAnnularSector::LisoAreaGeomPageAnnularSector(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_LisoAreaGeomPageAnnularSector>())
    , m_connector(new WidgetModelConnector(this))
{
    m_ui->setupUi(this);
    GeomPageForm::fixBoxWidths(this);
    // Before the bindings: a raised inner radius lifts the outer one first, which is written before the inner.
    connect(m_ui->innerRadiusBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &LisoAreaGeomPageAnnularSector::updateOuterRadiusLimit);
    // The total length sets the outer radius from the inner one: its limit follows the inner radius and the rise.
    const auto limitTotalLength = [this] {
        // The longest depth runs from the inner radius shown to the highest outer radius the box
        // takes. With an inner radius of 380 that is 500 - 380 = 120, and with a rise of 50 the
        // limit is the slope sqrt(120² + 50²) = 130.
        GeomPageForm::limitTotalLength(m_ui->totalLengthBox,
                                       m_ui->outerRadiusBox->maximum() - m_ui->innerRadiusBox->value(),
                                       m_ui->heightBox->value());
        // A changed maximum may have clamped the number shown, so the stored total length is
        // loaded again.
        m_connector->updateUiWidget(m_ui->totalLengthBox);
    };
    // Qt calls slots in the order they were connected, so the outer radius has its new minimum
    // before this runs.
    connect(m_ui->innerRadiusBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, limitTotalLength);
    connect(m_ui->heightBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, limitTotalLength);
    // The inner radius lies in geom and the outer one in geom2, both under pos_x.
    m_connector->add(QStringLiteral("geom.pos_x"), m_ui->innerRadiusBox);
    m_connector->add(QStringLiteral("geom2.pos_x"), m_ui->outerRadiusBox);
    m_connector->add(QStringLiteral("geom.pos_y"), m_ui->thetaBox);
    m_connector->add(QStringLiteral("geom.pos_z"), m_ui->heightBox);
    m_connector->add(QStringLiteral("calc.l_total"), m_ui->totalLengthBox);
}

// The Ui class must be complete where the unique_ptr deletes it, which is the case here but not in
// the header.
LisoAreaGeomPageAnnularSector::~LisoAreaGeomPageAnnularSector() = default;

// The connector gets the area first, since the loads below take their values from it.
void LisoAreaGeomPageAnnularSector::setObject(ListenerObject *object)
{
    m_connector->setObject(object);
    if (!object)
        return;
    m_connector->updateUi();
    // The boxes reload in no fixed order: an outer radius or a total length loaded under the previous area's limits
    // is loaded again now that its limits are the new ones.
    m_connector->updateUiWidget(m_ui->outerRadiusBox);
    m_connector->updateUiWidget(m_ui->totalLengthBox);
}

void LisoAreaGeomPageAnnularSector::updateOuterRadiusLimit()
{
    // A spin box lifts its value to a raised minimum: with the outer radius at 10, an inner radius
    // of 12 makes it 12 as well. Lowering the inner radius leaves the outer one as it is.
    m_ui->outerRadiusBox->setMinimum(m_ui->innerRadiusBox->value());
}
