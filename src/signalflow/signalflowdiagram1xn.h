#pragma once

#include "signalflow/abstractsignalflowdiagram.h"

// One input feeding n outputs: input, Master/Room EQ, then per output a row of crossover, channel EQ and delay,
// limiter and speaker.
class SignalFlowDiagram1xn : public AbstractSignalFlowDiagram
{
    Q_OBJECT
public:
    explicit SignalFlowDiagram1xn(QWidget *parent = nullptr);

    // Lays out the diagram once, on an empty diagram.
    void init(int input, QList<int> outputs, const QString &name);
};
