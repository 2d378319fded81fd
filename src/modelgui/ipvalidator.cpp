#include "modelgui/ipvalidator.h"

#include <QRegularExpression>
#include <QStringList>

IpValidator::IpValidator(QObject *parent)
    : QValidator(parent)
{
}

QValidator::State IpValidator::validate(QString &input, int &) const
{
    QString text = input;
    text.replace(QLatin1String("___"), QLatin1String("0"));
    text.remove(QLatin1Char('_'));

    // Four decimal parts and their prefixes only: the host address parser would take "10" or "192.168.1" for whole
    // addresses and read hexadecimal and octal numbers, and would refuse the dots of an address being typed.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,3}$"));
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > 4 || parts.first().isEmpty())
        return Invalid;
    quint32 address = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // A dot just typed ends the text.
        if (part.isEmpty() && i == parts.size() - 1)
            return Intermediate;
        if (!number.match(part).hasMatch() || part.toInt() > 255)
            return Invalid;
        address = address << 8 | part.toUInt();
    }
    if (parts.size() < 4)
        return Intermediate;
    return address == 0 ? Intermediate : Acceptable;
}
