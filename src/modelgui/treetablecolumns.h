#pragma once

#include <QLatin1String>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVector>

// The fixed columns of a tree table: the child tag each shows, its header (translated in the model's context) and
// its size hint. Columns outside the table have an empty tag and header and no size hint.
class TreeTableColumns
{
public:
    struct Column
    {
        QLatin1String tag;
        const char *header;
        QSize sizeHint;
    };

    TreeTableColumns(const char *context, std::initializer_list<Column> columns);

    int count() const { return m_columns.size(); }
    QString tag(int column) const;
    QString header(int column) const;
    QVariant sizeHint(int column) const;

private:
    bool has(int column) const { return column >= 0 && column < m_columns.size(); }

    const char *m_context;
    QVector<Column> m_columns;
};
