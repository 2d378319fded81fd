#pragma once

// Small description documents written by the tests themselves, for the cases that the embedded files cannot show.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace DescriptionDocument {

inline QByteArray item(const char *name, const char *tag, const char *type, const QByteArray &extra = {})
{
    return QByteArray("<tree-item-properties><name>") + name + "</name><xml-tag>" + tag + "</xml-tag><type>" + type
        + "</type>" + extra + "</tree-item-properties>\n";
}

// One family element: the parent and the given child elements.
inline QByteArray family(const char *parent, const QByteArray &children)
{
    return QByteArray("<family><parent>") + parent + "</parent>" + children + "</family>\n";
}

inline QByteArray child(const char *tag, int minCount, int maxCount)
{
    return QByteArray("<child><xml-tag>") + tag + "</xml-tag><min-elements>" + QByteArray::number(minCount)
        + "</min-elements><max-elements>" + QByteArray::number(maxCount) + "</max-elements></child>";
}

constexpr const char *RootItem = "<root-item>configuration</root-item>\n";

// A whole document: the definition of the root item "configuration", the body, and the tail (the root-item element
// unless given otherwise).
inline QByteArray document(const QByteArray &body, const QByteArray &tail = RootItem)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n")
        + item("Test configuration", "configuration", "void") + body + tail + "</configuration>\n";
}

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << qPrintable(path);
    return path;
}

} // namespace DescriptionDocument
