/*
 * Edits a circular-sector area by radius, angle and rise, or by its total length, through spin
 * boxes that a connector binds to the area's keys. The total length's maximum follows the rise: a
 * handler on the height box sets it anew and shows the stored total length again. Because that
 * limit may still belong to the previous area while a new one loads, setObject() loads the total
 * length a second time at the end.
 */
#include "system/window/lisoareageompagesector.h"

#include "system/model/listenerobject.h"
#include "system/views/widgetmodelconnector.h"
#include "system/window/geompageform.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>

using GeomPageForm::BoxSpec;

// Creates the form and holds the boxes that the page binds; the page owns the widgets.
class Ui_LisoAreaGeomPageSector
{
public:
    void setupUi(QWidget *page)
    {
        static const char *const Context = "LisoAreaGeomPageSector";
        page->setObjectName(QStringLiteral("LisoAreaGeomPageSector"));
        page->setWindowTitle(QCoreApplication::translate(Context, "Form"));
        QGridLayout *grid = GeomPageForm::makeGrid(page, 366, 176);
        GeomPageForm::addHeading(grid, 0, 0, "label", QCoreApplication::translate(Context, "<h3>Sector Shape</h3>"));
        radiusBox = GeomPageForm::addBox(grid, 1, 0,
                                         BoxSpec {"radiusBox", "label_2", "r<sub>prj</sub> = ", GeomPageForm::LengthTip,
                                                  "radius as seen from above", 0, 500, false},
                                         Context);
        // An angle box, because of the true at the end: whole degrees from 0 to 360 that wrap.
        thetaBox = GeomPageForm::addBox(
            grid, 1, 1, BoxSpec {"thetaBox", "label_3", "θ = ", "width", "central angle", 0, 360, true}, Context);
        heightBox = GeomPageForm::addBox(
            grid, 1, 2,
            BoxSpec {"heightBox", "label_4", "Δz = ", GeomPageForm::HeightTip, GeomPageForm::HeightTip, 0, 100, false},
            Context);
        // The 500 fits a rise of 0, where the slope equals the largest radius; any other rise
        // brings its own maximum.
        totalLengthBox = GeomPageForm::addBox(grid, 2, 0,
                                              BoxSpec {"totalLengthBox", "label_5",
                                                       "l<sub>tot</sub> = ", "total length from centre to arc",
                                                       "total length, including ascent", 0, 500, false},
                                              Context);
        GeomPageForm::addBottomSpacer(grid, 3);
    }

    QDoubleSpinBox *radiusBox = nullptr;
    QDoubleSpinBox *thetaBox = nullptr;
    QDoubleSpinBox *heightBox = nullptr;
    QDoubleSpinBox *totalLengthBox = nullptr;
};

LisoAreaGeomPageSector::LisoAreaGeomPageSector(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_LisoAreaGeomPageSector>())
    , m_connector(new WidgetModelConnector(this))
{
    m_ui->setupUi(this);
    GeomPageForm::fixBoxWidths(this);
    // Before the bindings: the limit follows a new rise before the rise is written and its total length shown.
    connect(m_ui->heightBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] {
        // The limit uses the largest radius the box takes, not the one shown. For a rise of 100 it
        // is sqrt(500² + 100²), about 509.9; a fixed 500 would cut off total lengths the radius
        // box can make. Since it depends on the rise alone, a radius change needs no handler.
        GeomPageForm::limitTotalLength(m_ui->totalLengthBox, m_ui->radiusBox->maximum(), m_ui->heightBox->value());
        m_connector->updateUiWidget(m_ui->totalLengthBox);
    });
    // The three geom keys hold the shape itself, and the total length has a calc key.
    m_connector->add(QStringLiteral("geom.pos_x"), m_ui->radiusBox);
    m_connector->add(QStringLiteral("geom.pos_y"), m_ui->thetaBox);
    m_connector->add(QStringLiteral("geom.pos_z"), m_ui->heightBox);
    m_connector->add(QStringLiteral("calc.l_total"), m_ui->totalLengthBox);
}

// Placed where the Ui class is complete, as the unique_ptr's deletion requires.
LisoAreaGeomPageSector::~LisoAreaGeomPageSector() = default;

// Sets the area before loading, since the loads read from it. Null ends the method early and
// leaves the numbers shown.
void LisoAreaGeomPageSector::setObject(ListenerObject *object)
{
    m_connector->setObject(object);
    if (!object)
        return;
    m_connector->updateUi();
    // The boxes reload in no fixed order: a total length loaded under the previous area's limit is loaded again.
    m_connector->updateUiWidget(m_ui->totalLengthBox);
}
