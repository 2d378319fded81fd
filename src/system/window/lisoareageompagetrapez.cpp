/*
 * Edits a trapezium area by its length, two widths and rise, or by its total length, through spin
 * boxes that a connector binds to the area's keys. The longest total length allowed depends on the
 * rise, so a handler on the height box renews that limit and then shows the stored value again.
 * The handler is connected before the bindings, and setObject() repeats the load of the total
 * length, so that its final number is read under the right limit.
 */
#include "system/window/lisoareageompagetrapez.h"

#include "system/model/listenerobject.h"
#include "system/views/widgetmodelconnector.h"
#include "system/window/geompageform.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>

using GeomPageForm::BoxSpec;

// Creates the form and holds its boxes, which the page owns as their parent.
class Ui_LisoAreaGeomPageTrapez
{
public:
    void setupUi(QWidget *page)
    {
        static const char *const Context = "LisoAreaGeomPageTrapez";
        // Needs no capture, as Context is static.
        const auto tr = [](const char *text) { return QCoreApplication::translate(Context, text); };
        page->setObjectName(QStringLiteral("LisoAreaGeomPageTrapez"));
        page->setWindowTitle(tr("Form"));
        QGridLayout *grid = GeomPageForm::makeGrid(page, 324, 184);
        GeomPageForm::addHeading(grid, 1, 0, "label", GeomPageForm::dimensionsHeading(Context), 3);
        using namespace GeomPageForm;
        lengthBox = GeomPageForm::addBox(
            grid, 2, 0, BoxSpec {"lengthBox", "label_2", "l<sub>prj</sub> = ", LengthTip, LengthTip, 0, 500, false},
            Context);
        w1Box = GeomPageForm::addBox(
            grid, 2, 1, BoxSpec {"w1Box", "label_3", "w<sub>1</sub> = ", WidthTip, WidthTip, 0, 500, false}, Context);
        w2Box = GeomPageForm::addBox(
            grid, 2, 2, BoxSpec {"w2Box", "label_4", "w<sub>2</sub> = ", WidthTip, WidthTip, 0, 500, false}, Context);
        // Starts with the maximum for a rise of 0; the height box's handler raises or lowers it
        // from then on.
        totalLengthBox = GeomPageForm::addBox(
            grid, 3, 0,
            BoxSpec {"totalLengthBox", "label_5", "l<sub>tot</sub> = ", TotalLengthTip, TotalLengthTip, 0, 500, false},
            Context);
        heightBox = GeomPageForm::addBox(
            grid, 3, 1, BoxSpec {"heightBox", "label_6", "Δz = ", HeightTip, HeightTip, 0, 100, false}, Context);
        GeomPageForm::addBottomSpacer(grid, 4);
    }

    QDoubleSpinBox *lengthBox = nullptr;
    QDoubleSpinBox *w1Box = nullptr;
    QDoubleSpinBox *w2Box = nullptr;
    QDoubleSpinBox *totalLengthBox = nullptr;
    QDoubleSpinBox *heightBox = nullptr;
};

LisoAreaGeomPageTrapez::LisoAreaGeomPageTrapez(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_LisoAreaGeomPageTrapez>())
    , m_connector(new WidgetModelConnector(this))
{
    m_ui->setupUi(this);
    GeomPageForm::fixBoxWidths(this);
    // Before the bindings: the limit follows a new rise before the rise is written and its total length shown.
    connect(m_ui->heightBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] {
        // Takes the length box's maximum of 500 as the depth, whatever length is shown. A rise of
        // 50 gives sqrt(500² + 50²), about 502.5, so the steepest and longest shape the boxes
        // allow can still be shown. The widths play no part.
        GeomPageForm::limitTotalLength(m_ui->totalLengthBox, m_ui->lengthBox->maximum(), m_ui->heightBox->value());
        // Lowering the rise lowers the maximum and may clamp the number shown, so the stored one
        // is loaded again.
        m_connector->updateUiWidget(m_ui->totalLengthBox);
    });
    // The length and the first width share geom, while the second width is the pos_y of geom2.
    m_connector->add(QStringLiteral("geom.pos_x"), m_ui->lengthBox);
    m_connector->add(QStringLiteral("geom.pos_y"), m_ui->w1Box);
    m_connector->add(QStringLiteral("geom2.pos_y"), m_ui->w2Box);
    m_connector->add(QStringLiteral("geom.pos_z"), m_ui->heightBox);
    m_connector->add(QStringLiteral("calc.l_total"), m_ui->totalLengthBox);
}

// The unique_ptr deletes the Ui class here, where its definition is known.
LisoAreaGeomPageTrapez::~LisoAreaGeomPageTrapez() = default;

// Gives the connector the area and then loads the boxes. During that load the height box may
// change and move the total length's limit, which is why the total length comes once more at the
// end. Null returns before any load.
void LisoAreaGeomPageTrapez::setObject(ListenerObject *object)
{
    m_connector->setObject(object);
    if (!object)
        return;
    m_connector->updateUi();
    // The boxes reload in no fixed order: a total length loaded under the previous area's limit is loaded again.
    m_connector->updateUiWidget(m_ui->totalLengthBox);
}
