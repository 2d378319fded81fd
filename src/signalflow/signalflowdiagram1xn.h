#pragma once

#include "signalflow/abstractsignalflowdiagram.h"

#include <QStringList>

// One input feeding n outputs: input, Master/Room EQ, then per output a row of crossover, channel EQ and delay,
// limiter and speaker.
class SignalFlowDiagram1xn : public AbstractSignalFlowDiagram
{
    Q_OBJECT
public:
    explicit SignalFlowDiagram1xn(QWidget *parent = nullptr);

    // Lays out the diagram once, on an empty diagram. The speaker of output q is labelled with outputNumbers[q], or
    // q + 1 where the list has none.
    void init(int input, QList<int> outputs, const QString &name, const QStringList &outputNumbers = {});
};
