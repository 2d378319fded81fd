#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The flash programmer's layout file: one region a line, "start:end name" with hexadecimal addresses (with or without
// "0x") and a name of printable ASCII; blank lines are skipped. The programmer itself accepts nothing else. A name with
// a colon is refused as well: the programmer's region option would read it as a region and a file to take it from.
class FlashLayout
{
public:
    // False, with the reason in *error when given, for a line that is no region, a region that ends before it
    // starts, a name given twice, or a file without regions.
    static bool parse(const QByteArray &content, QStringList *regionNames, QString *error = nullptr);
};
