/*
 * Builds the diagram from left to right at fixed scene positions: the input at -240, the EQ at
 * -120, then one row per output. The elements are created before the wires, because the wiring
 * loop takes them from the collected rows. Channel and speaker of a row share an invisible group
 * with the Output id, while crossover and limiter stand alone, the limiter between the two group
 * members.
 */
#include "signalflow/signalflowdiagram1xn.h"

#include "modelgui/palette.h"
#include "signalflow/invisiblesignalflowgroup.h"
#include "signalflow/picturehelper.h"
#include "signalflow/signalflowelement.h"

#include <QPixmap>

SignalFlowDiagram1xn::SignalFlowDiagram1xn(QWidget *parent) : AbstractSignalFlowDiagram(parent) {}

void SignalFlowDiagram1xn::init(int input, QList<int> outputs, const QString &name, const QStringList &outputNumbers)
{
    SignalFlowElement *inputElement =
        createStandaloneElement(tr("Input\n%1").arg(name), QPointF(-240, 0), {SignalFlow::Input, 0});
    SignalFlowElement *eqElement =
        createStandaloneElement(tr("Master/Room EQ"), QPointF(-120, 0), {SignalFlow::MasterRoomEq, input});
    const QPixmap speaker(QStringLiteral("://resources/mono/speaker32.png"));
    const int n = outputs.size();

    struct Row {
        SignalFlowElement *crossover, *channel, *limiter, *speaker;
    };
    QVector<Row> rows;
    for (int i = 0; i < n; ++i) {
        const int q = outputs[i];
        // The rows are centred on y = 0, the height of the input: three outputs give -75, 0 and
        // 75, two give -37.5 and 37.5.
        const double y = (i - (n - 1) * 0.5) * 75;
        Row row;
        row.crossover = createStandaloneElement(tr("Crossover"), QPointF(0, y), {SignalFlow::Crossover, q});
        InvisibleSignalFlowGroup *group = createInvisibleGroup({SignalFlow::Output, q});
        row.channel =
            createGroupElement(tr("Channel\nEQ + Delay"), QPointF(120, y), group, {SignalFlow::ChannelEqDelay, q});
        row.limiter = createStandaloneElement(tr("Limiter"), QPointF(240, y), {SignalFlow::Limiter, q});
        row.speaker = createGroupElement(tr("Speaker %1").arg(outputNumbers.value(q, QString::number(q + 1))),
                                         QPointF(360, y), group, {SignalFlow::Output, q});
        row.speaker->setPicture(PictureHelper::buildPictureFromPixmap(speaker));
        rows.append(row);
    }

    addWire(inputElement, eqElement, Palette::SignalFlowWireStd);
    for (int i = 0; i < n; ++i) {
        // The pen follows the row, not the output number: output 5 alone in the list is drawn with
        // pen 0.
        const QPen pen = Palette::signalFlowWireOutput(i);
        addWire(eqElement, rows[i].crossover, pen);
        addWire(rows[i].crossover, rows[i].channel, pen);
        addWire(rows[i].channel, rows[i].limiter, pen);
        addWire(rows[i].limiter, rows[i].speaker, pen);
    }
}
