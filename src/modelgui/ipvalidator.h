#pragma once

#include <QValidator>

// Accepts an IPv4 address of four decimal parts, also as typed into an input mask ("192.168.001.___"); 0.0.0.0 and
// the prefixes of an address being typed are intermediate.
class IpValidator : public QValidator
{
    Q_OBJECT

public:
    explicit IpValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
};
