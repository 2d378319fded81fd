/*
 * Puts a combo box on the plot's canvas and passes each change of its index straight to the plot
 * as a perspective. Box and plot agree only through the order of the entries, which must follow
 * the enum's values.
 */
#include "system/views/riggingplotcontrol.h"

#include <qwt_plot_canvas.h>

#include <QComboBox>
#include <QHBoxLayout>

class Ui_RiggingPlotControl
{
public:
    void setupUi(QWidget *control)
    {
        if (control->objectName().isEmpty())
            control->setObjectName(QStringLiteral("RiggingPlotControl"));
        control->resize(87, 38);
        horizontalLayout = new QHBoxLayout(control);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSizeConstraint(QLayout::SetFixedSize);
        perspectiveBox = new QComboBox(control);
        perspectiveBox->setObjectName(QStringLiteral("perspectiveBox"));
        // Three blank entries make the places that retranslateUi fills; setting the text of a
        // missing entry would do nothing.
        perspectiveBox->addItems({QString(), QString(), QString()});
        horizontalLayout->addWidget(perspectiveBox);
        retranslateUi(control);
    }

    void retranslateUi(QWidget *control)
    {
        control->setWindowTitle(RiggingPlotControl::tr("Form"));
        control->setToolTip(RiggingPlotControl::tr("Perspective"));
        perspectiveBox->setItemText(0, RiggingPlotControl::tr("Side"));
        perspectiveBox->setItemText(1, RiggingPlotControl::tr("Top"));
        perspectiveBox->setItemText(2, RiggingPlotControl::tr("Oblique"));
    }

    QHBoxLayout *horizontalLayout;
    QComboBox *perspectiveBox;
};

RiggingPlotControl::RiggingPlotControl(RiggingPlot *plot)
    : PlotControl(plot->canvas())
    , m_ui(std::make_unique<Ui_RiggingPlotControl>())
{
    m_ui->setupUi(this);
    // Connected after the box is filled, so its first index, 0, does not reach the plot. The plot
    // as context ends the connection when it is destroyed.
    connect(m_ui->perspectiveBox, QOverload<int>::of(&QComboBox::currentIndexChanged), plot,
            [plot](int index) { plot->setPerspective(RiggingPlot::Perspective(index)); });
}

// Defined here, where Ui_RiggingPlotControl is complete, as the unique_ptr needs to delete it.
RiggingPlotControl::~RiggingPlotControl() = default;

RiggingPlot::Perspective RiggingPlotControl::currentPerspective() const
{
    return RiggingPlot::Perspective(m_ui->perspectiveBox->currentIndex());
}
