/*
 * Helpers that assemble a page of labelled number boxes on a three-column grid. makeGrid comes
 * first: it installs the grid on the page, and the adding functions find the page again through
 * the grid's parentWidget, making it the owner of the widgets they create. fixBoxWidths belongs at
 * the end, since it reaches just the boxes that exist when it runs.
 */
#include "system/window/geompageform.h"

#include "modelgui/qelgui.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpacerItem>

#include <algorithm>
#include <cmath>

namespace GeomPageForm {

QGridLayout *makeGrid(QWidget *page, int width, int height)
{
    page->resize(width, height);
    auto *grid = new QGridLayout(page);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    return grid;
}

QDoubleSpinBox *addBox(QGridLayout *grid, int row, int column, const BoxSpec &spec, const char *context)
{
    // Texts are looked up under the caller's context, so the same literal can be translated
    // differently for different pages.
    const auto tr = [context](const char *text) { return QCoreApplication::translate(context, text); };
    QWidget *page = grid->parentWidget();
    auto *layout = new QHBoxLayout();
    layout->setSpacing(3);
    auto *label = new QLabel(page);
    label->setObjectName(QString::fromLatin1(spec.labelName));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setText(tr(spec.labelText));
    if (spec.labelTip)
        label->setToolTip(tr(spec.labelTip));
    auto *box = new QDoubleSpinBox(page);
    box->setObjectName(QString::fromLatin1(spec.boxName));
    box->setRange(spec.minimum, spec.maximum);
    if (spec.angle) {
        box->setDecimals(0);
        box->setSingleStep(1);
        // Stepping past one end of the range continues at the other, as suits a direction; lengths
        // stop at their limits.
        box->setWrapping(true);
        box->setSuffix(QStringLiteral("°"));
    } else {
        box->setSingleStep(0.1);
        box->setSuffix(QStringLiteral(" m"));
    }
    if (spec.boxTip)
        box->setToolTip(tr(spec.boxTip));
    layout->addWidget(label);
    layout->addWidget(box);
    grid->addLayout(layout, row, column);
    return box;
}

QLabel *addHeading(QGridLayout *grid, int row, int column, const char *name, const QString &text, int columnSpan)
{
    auto *label = new QLabel(grid->parentWidget());
    label->setObjectName(QString::fromLatin1(name));
    label->setText(text);
    grid->addWidget(label, row, column, 1, columnSpan);
    return label;
}

QString dimensionsHeading(const char *context)
{
    return QCoreApplication::translate(context,
                                       "<html><head/><body><p><span style=\" font-size:large; "
                                       "font-weight:600;\">Dimensions</span></p></body></html>");
}

void addBottomSpacer(QGridLayout *grid, int row)
{
    // The row takes the spare height, which keeps the rows above together at the top.
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), row, 1);
    grid->setRowStretch(row, 1);
}

void limitTotalLength(QDoubleSpinBox *total, double longestDepth, double rise)
{
    // Lowering the maximum may clamp the value; that is no edit of the user's.
    const QSignalBlocker blocker(total);
    // The limit is the hypotenuse over depth and rise: 3 and 4 allow 5. A negative depth counts as
    // 0, leaving the rise alone as the limit.
    total->setMaximum(std::hypot(std::max(0.0, longestDepth), rise));
}

void fixBoxWidths(QWidget *page)
{
    // The cast drops the fraction: a factor of 1.25 gives 93.75, hence 93 pixels.
    const int width = int(75 * QelGui::computeScalingFactor(page));
    for (QDoubleSpinBox *box : page->findChildren<QDoubleSpinBox *>())
        box->setFixedWidth(width);
}

} // namespace GeomPageForm
