/*
 * Keeps the look of drawn elements in one place, as public fields for the simple values and
 * accessors for the meter, marker and warning ones. Code reaches the shared object through
 * instance() and reads the values when it needs them. Nothing signals a change, so a widget that
 * has already painted keeps its old look until it paints again.
 */
#pragma once

#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QPen>
#include <QString>
#include <QVector>

// The colours, pens, sizes and icons of plots, EQ markers, level meters and list views, in one shared value object.
// Construction gives neutral values; Palette::initQelPalette puts the theme's in at start-up.
class QelPalette
{
public:
    static QelPalette *instance();

    QBrush selectionBrush {QColor(220, 255, 220)};
    QPen plotGridPen {QColor(30, 30, 30), 1};
    QPen eqCurvePen {Qt::white, 2};
    QPen eqHighlightPen {QColor::fromHsv(232, 163, 200), 1};
    // The same colour as the highlight pen, but with an alpha of 50 out of 255, so what lies
    // beneath shows through.
    QBrush eqHighlightBrush {QColor::fromHsv(232, 163, 200, 50)};
    QVector<QIcon> eqMarkerIcons;
    // Its #dcffdc is the 220, 255, 220 of selectionBrush written as hex. The two are separate
    // values: a theme that changes one must change the other to keep tables and delegates alike.
    QString tableStyleSheet {QStringLiteral("QTableView { selection-background-color: #dcffdc; selection-color: "
                                            "black; }QTableView:disabled { selection-background-color: #969696; }")};

    const QBrush &levelMeterBackground() const { return m_levelMeterBackground; }
    void setLevelMeterBackground(const QBrush &brush) { m_levelMeterBackground = brush; }
    const QColor &levelMeterUncritical() const { return m_levelMeterUncritical; }
    void setLevelMeterUncritical(const QColor &colour) { m_levelMeterUncritical = colour; }
    const QColor &levelMeterCritical() const { return m_levelMeterCritical; }
    void setLevelMeterCritical(const QColor &colour) { m_levelMeterCritical = colour; }
    const QColor &levelMeterAlarm() const { return m_levelMeterAlarm; }
    void setLevelMeterAlarm(const QColor &colour) { m_levelMeterAlarm = colour; }
    const QIcon &contextMenuIcon() const { return m_contextMenuIcon; }
    const QString &warningElementStyleSheet() const { return m_warningElementStyleSheet; }
    void setWarningElementStyleSheet(const QString &styleSheet) { m_warningElementStyleSheet = styleSheet; }
    int eqMarkerSize() const { return m_eqMarkerSize; }
    void setEqMarkerSize(int size) { m_eqMarkerSize = size; }
    int eqMarkerSizeHover() const { return m_eqMarkerSizeHover; }
    void setEqMarkerSizeHover(int size) { m_eqMarkerSizeHover = size; }

private:
    QBrush m_levelMeterBackground {Qt::black};
    QColor m_levelMeterUncritical {0, 200, 0};
    QColor m_levelMeterCritical {255, 255, 0};
    QColor m_levelMeterAlarm {255, 0, 0};
    QIcon m_contextMenuIcon;
    QString m_warningElementStyleSheet;
    // Both sizes start equal, so a marker does not grow under the mouse until a different hover
    // size is set.
    int m_eqMarkerSize = 14;
    int m_eqMarkerSizeHover = 14;
};
