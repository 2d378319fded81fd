/*
 * Checks the text of a flash layout and extracts its region names in file order. The addresses are
 * parsed only to validate them and are not handed on. The first bad line ends the parse with its
 * number, counted from 1 with blank lines included.
 */
#include "zubdeveloper/project/flashlayout.h"

#include <QList>

#include <algorithm>

namespace {

// Reads "0x1F" and "1F" alike as 31. Sixteen digits are the most a 64-bit value can hold; a lone
// "0x" fails as empty.
bool parseAddress(const QByteArray &text, quint64 *value)
{
    QByteArray digits = text;
    if (digits.startsWith("0x") || digits.startsWith("0X"))
        digits = digits.mid(2);
    if (digits.isEmpty() || digits.size() > 16)
        return false;
    bool ok = false;
    *value = digits.toULongLong(&ok, 16);
    return ok;
}

} // namespace

// The caller's list is written only on success, so a failure leaves it as it was.
bool FlashLayout::parse(const QByteArray &content, QStringList *regionNames, QString *error)
{
    const auto fail = [error](int line, const QString &reason) {
        if (error)
            *error = QStringLiteral("Line %1 of the layout file: %2").arg(line).arg(reason);
        return false;
    };
    QStringList names;
    const QList<QByteArray> lines = content.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        // Runs of blanks and tabs collapse to one space first, so aligned columns still give two
        // fields.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 2)
            return fail(i + 1, QStringLiteral("expected \"start:end name\"."));
        const int colon = fields.at(0).indexOf(':');
        quint64 start = 0;
        quint64 end = 0;
        // For "0000:ffff main" this gives start 0 and end 65535.
        if (colon < 0 || !parseAddress(fields.at(0).left(colon), &start)
            || !parseAddress(fields.at(0).mid(colon + 1), &end))
            return fail(i + 1, QStringLiteral("the addresses are not hexadecimal numbers."));
        // Equal addresses pass.
        if (end < start)
            return fail(i + 1, QStringLiteral("the region ends before it starts."));
        // The name goes to the programmer as an argument of its own.
        const QByteArray &nameBytes = fields.at(1);
        if (!std::all_of(nameBytes.begin(), nameBytes.end(), [](char c) { return c > ' ' && c < 127; }))
            return fail(i + 1, QStringLiteral("the region name holds characters other than printable ASCII."));
        // "-i name:file" would take the region's data from the file instead of the image.
        if (nameBytes.contains(':'))
            return fail(i + 1, QStringLiteral("the region name holds a colon."));
        const QString name = QString::fromLatin1(nameBytes);
        // The comparison is case-sensitive.
        if (names.contains(name))
            return fail(i + 1, QStringLiteral("the region \"%1\" is named twice.").arg(name));
        names << name;
    }
    if (names.isEmpty()) {
        if (error)
            *error = QStringLiteral("The layout file names no region.");
        return false;
    }
    *regionNames = names;
    return true;
}
