#include "modelgui/ipvalidator.h"

#include <QHostAddress>
#include <QRegularExpression>

IpValidator::IpValidator(QObject *parent)
    : QValidator(parent)
{
}

QValidator::State IpValidator::validate(QString &input, int &) const
{
    QString text = input;
    text.replace(QLatin1String("___"), QLatin1String("0"));
    text.remove(QLatin1Char('_'));

    static const QRegularExpression quad(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = quad.match(text);
    if (m.hasMatch()) {
        bool inRange = true;
        for (int i = 1; i <= 4; ++i)
            inRange = inRange && m.captured(i).toInt() <= 255;
        if (inRange)
            text = QStringLiteral("%1.%2.%3.%4")
                       .arg(m.captured(1).toInt())
                       .arg(m.captured(2).toInt())
                       .arg(m.captured(3).toInt())
                       .arg(m.captured(4).toInt());
    }

    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return Invalid;
    return address.toIPv4Address() == 0 ? Intermediate : Acceptable;
}
