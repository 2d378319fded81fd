#include "comm/livecmdhelper.h"
#include "comm/tv2livecommandmsg.h"
#include "preset/tuvtags.h"

#include <gtest/gtest.h>

namespace {

tV2LiveCommandMsg messageFor(const QVector<tV2LiveCommandMsg::LevelPair> &pairs)
{
    tV2LiveCommandMsg msg;
    for (int i = 0; i < pairs.size(); ++i)
        msg.levels[i] = pairs.at(i);
    return msg;
}

TEST(LiveCmdAddress, DecodesTheLevelsDeepestFirst)
{
    // device/output[2]/eq[5]/frequency: pair 0 the item, the last pair used the level below "device".
    const tV2LiveCommandMsg msg = messageFor({{6, 0}, {3, 5}, {2, 2}});
    EXPECT_EQ(Zub::addressFromMsg(msg),
              (TreeItemAddress {TuvTags::Device, TuvTags::Output, 2, TuvTags::Eq, 5, TuvTags::Frequency}));
    EXPECT_EQ(Zub::addressFromMsg(tV2LiveCommandMsg()), (TreeItemAddress {TuvTags::Device}));
}

TEST(LiveCmdAddress, SkipsPairsWithoutAnAmplifierCode)
{
    // A code that names no level of the amplifier drops only its own level: 200 is in no table, 16 and 17 belong
    // to the wider table of other devices ("matrix", "name"), 15 ("order") is the amplifier's last.
    const struct
    {
        quint8 code;
        TreeItemAddress address;
    } cases[] = {
        {200, TreeItemAddress {TuvTags::Device, TuvTags::Output, 1, TuvTags::Mute}},
        {17, TreeItemAddress {TuvTags::Device, TuvTags::Output, 1, TuvTags::Mute}},
        {16, TreeItemAddress {TuvTags::Device, TuvTags::Output, 1, TuvTags::Mute}},
        {40, TreeItemAddress {TuvTags::Device, TuvTags::Output, 1, TuvTags::Mute}},
        {15, TreeItemAddress {TuvTags::Device, TuvTags::Output, 1, TuvTags::Order, 3, TuvTags::Mute}},
    };
    for (const auto &c : cases) {
        const tV2LiveCommandMsg msg = messageFor({{9, 0}, {c.code, 3}, {2, 1}});
        EXPECT_EQ(Zub::addressFromMsg(msg), c.address) << int(c.code);
    }
}

TEST(LiveCmdAddress, ReadsTheMessageFromItsBytes)
{
    const QByteArray bytes = QByteArray::fromHex("0001"
                                                 "0400"
                                                 "0203"
                                                 "0000"
                                                 "0000"
                                                 "0000"
                                                 "faffffff");
    const tV2LiveCommandMsg msg = tV2LiveCommandMsg::fromBytes(bytes.constData());
    EXPECT_EQ(msg.delayRecompute, 1);
    EXPECT_EQ(qint32(msg.value), -6);
    EXPECT_EQ(msg.toByteArray(), bytes);
    EXPECT_EQ(Zub::addressFromMsg(msg), (TreeItemAddress {TuvTags::Device, TuvTags::Output, 3, TuvTags::Gain}));
}

} // namespace
