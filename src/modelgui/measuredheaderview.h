#pragma once

#include <QHash>
#include <QHeaderView>
#include <QSize>
#include <QString>

// A header view that measures a section's text once. The plain header measures all its sections' texts again after
// every section resize, and a table asks for its header's size whenever it lays itself out: a table that sets its
// column widths from its own width measures every header text several times per layout pass, although what a section
// needs does not depend on its width. The measurement is kept per section, text and shown sort indicator, and dropped
// when the model, its header data, the sections, the font or the style change.
class MeasuredHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit MeasuredHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    bool event(QEvent *event) override;

private:
    struct Measured
    {
        QString text;
        bool sortIndicator = false;
        QSize size;
    };

    void forget();

    mutable QHash<int, Measured> m_measured;
};
