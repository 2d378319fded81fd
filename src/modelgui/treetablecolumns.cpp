/*
 * Looks up a tree table's column data by index, answering an index out of range with an empty
 * value.
 */
#include "modelgui/treetablecolumns.h"

#include <QCoreApplication>

TreeTableColumns::TreeTableColumns(const char *context, std::initializer_list<Column> columns)
    : m_context(context)
    , m_columns(columns)
{
}

QString TreeTableColumns::tag(int column) const
{
    return has(column) ? QString(m_columns.at(column).tag) : QString();
}

QString TreeTableColumns::header(int column) const
{
    // The header must not be null; an empty one is returned untranslated, since translators get no
    // text for it.
    if (!has(column) || !*m_columns.at(column).header)
        return QString();
    return QCoreApplication::translate(m_context, m_columns.at(column).header);
}

QVariant TreeTableColumns::sizeHint(int column) const
{
    return has(column) ? QVariant(m_columns.at(column).sizeHint) : QVariant();
}
