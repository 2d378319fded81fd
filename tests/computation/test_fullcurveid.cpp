/*
 * Checks a small value type that identifies a curve by kind, side and index, together with the
 * free functions that derive its legend, file name prefix and curve class. Tables of kinds and
 * sides are crossed so that numbers without a text of their own are covered as well. Later tests
 * use the type as a hash key and as the argument of a queued signal, which need more than the
 * plain fields: an equality that agrees with the hash, and a registered meta type.
 */
#include "computation/fullcurveid.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QObject>
#include <QSignalSpy>

namespace {

struct KindCase
{
    int kind;
    const char *kindText;
    const char *legend;
    const char *stemInput;
    const char *stemOutput;
    bool relative;
    bool processed;
};

// The kinds are raw numbers cast to the enum, so the rows reach past the kinds that print a name:
// 9 prints as "9" but still has the legend "Room EQ", while -1 has neither name nor legend. Only
// the Iir row has a different file stem for each side.
const KindCase Kinds[] = {
    {0, "Measurement", "Measurement", "", "", false, false},
    {1, "PreFir", "", "", "", false, false},
    {2, "Iir", "IIR + Ch. EQ", "master_eq", "iir_pre_fir_eq", true, false},
    {3, "Fir", "FIR + Delay", "fir", "fir", true, false},
    {4, "Net", "Total", "total", "total", false, true},
    {5, "NetFilter", "Total Filter", "total_filter", "total_filter", true, false},
    {6, "Sum", "Total (w/o EQ)", "total_without_master_eq", "total_without_master_eq", false, true},
    {7, "7", "", "", "", false, false},
    {8, "8", "Master EQ", "", "", true, false},
    {9, "9", "Room EQ", "", "", true, false},
    {10, "10", "", "", "", false, false},
    {11, "11", "", "", "", false, false},
    {12, "12", "", "", "", false, false},
    {-1, "-1", "", "", "", false, false},
};

struct SideCase
{
    int side;
    const char *text;
    bool input;
};

// Side 0 alone counts as input; 1, 2 and -1 take the output stem and suffix.
const SideCase Sides[] = {{0, "Input", true}, {1, "Output", false}, {2, "2", false}, {-1, "-1", false}};

TEST(FullCurveId, KindsAndSidesGiveTheirTextsAndClasses)
{
    for (const KindCase &k : Kinds) {
        for (const SideCase &s : Sides) {
            const FullCurveId id(Zub::CurvesId(k.kind), s.side, 3);
            SCOPED_TRACE(id.toString().toStdString());
            EXPECT_EQ(id.toString(), QStringLiteral("FullCurveId(%1, %2, 3)").arg(k.kindText, s.text));
            EXPECT_EQ(Zub::legendName(id), QLatin1String(k.legend));
            EXPECT_EQ(Zub::filePrefix(id), QLatin1String(s.input ? k.stemInput : k.stemOutput)
                                               + QLatin1String(s.input ? "_by_input" : "_by_output"));
            EXPECT_EQ(Zub::isRelativeAmplitude(id), k.relative);
            EXPECT_EQ(Zub::isProcessedCurve(id), k.processed);
        }
    }
}

TEST(FullCurveId, TheDefaultNamesNoCurve)
{
    const FullCurveId id;
    EXPECT_EQ(id.kind, Zub::NoCurve);
    EXPECT_EQ(id.side, FullCurveId::Input);
    EXPECT_EQ(id.index, -1);
    EXPECT_EQ(id.toString(), QStringLiteral("FullCurveId(11, Input, -1)"));
    EXPECT_EQ(Zub::legendName(id), QString());
    EXPECT_EQ(Zub::filePrefix(id), QStringLiteral("_by_input"));
}

TEST(FullCurveId, EqualityHashAndSidesAsKeys)
{
    const FullCurveId fir(Zub::Fir, FullCurveId::Output, 2);
    EXPECT_EQ(qHash(fir, 0), 15u);
    // The seed is XORed into the unseeded hash, so seed 5 turns 15 into 10.
    EXPECT_EQ(qHash(fir, 5), 15u ^ 5u);
    EXPECT_EQ(qHash(FullCurveId(), 0), uint(11) ^ uint(-1));

    QHash<FullCurveId, int> curves;
    curves.insert(FullCurveId(Zub::Net, FullCurveId::Input, 0), 1);
    curves.insert(FullCurveId(Zub::Net, FullCurveId::Output, 0), 2);
    // An equal key replaces the stored value, so 3 overwrites 2 and the size stays at two.
    curves.insert(FullCurveId(Zub::Net, FullCurveId::Output, 0), 3);
    EXPECT_EQ(curves.size(), 2);
    EXPECT_EQ(curves.value(FullCurveId(Zub::Net, FullCurveId::Input, 0)), 1);
    EXPECT_EQ(curves.value(FullCurveId(Zub::Net, FullCurveId::Output, 0)), 3);
    EXPECT_NE(FullCurveId(Zub::Iir, FullCurveId::Input, 1), FullCurveId(Zub::MasterEq, FullCurveId::Input, 1));
}

class CurveIdSender : public QObject
{
    Q_OBJECT
signals:
    void sent(const FullCurveId &id);
};

class CurveIdReceiver : public QObject
{
    Q_OBJECT
public:
    FullCurveId last;
public slots:
    void receive(const FullCurveId &id) { last = id; }
};

TEST(FullCurveId, TravelsThroughAQueuedConnection)
{
    EXPECT_EQ(QMetaType::type("FullCurveId"), FullCurveId::metaTypeId());
    CurveIdSender sender;
    CurveIdReceiver receiver;
    QObject::connect(&sender, &CurveIdSender::sent, &receiver, &CurveIdReceiver::receive, Qt::QueuedConnection);
    QSignalSpy spy(&sender, &CurveIdSender::sent);
    emit sender.sent(FullCurveId(Zub::RoomEq, FullCurveId::Input, 4));
    // The id is copied into an event, so the slot has not run until the events are processed.
    EXPECT_EQ(receiver.last, FullCurveId());
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.last, FullCurveId(Zub::RoomEq, FullCurveId::Input, 4));
}

} // namespace

#include "test_fullcurveid.moc"
