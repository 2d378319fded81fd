#include "binary/ryn/rynfixture.h"
#include "binary/sorrelby/sorrelbytestsupport.h"
#include "binary/zubbin/zubtestpresets.h"

#include "binary/ryn/presetbinaryfilemapper.h"
#include "binary/sorrelby/presetbinaryfilemapper.h"
#include "binary/zubbin/presetbinaryfilemapper.h"
#include "binary/zubbin/userpresetbinaryfilemapper.h"
#include "comm/livecmdhelper.h"
#include "preset/devicepreset.h"
#include "preset/devicevalue.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/treeitemhelper.h"
#include "preset/tuvtags.h"
#include "presetlogic/applicationrepository.h"
#include "presetlogic/userpresetcontext.h"
#include "zubcontroller/livemodecmdgroup.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace test_devicevaluerange {

// Every numeric value of every description that a family writes, pushed out of its range in each way, either is
// refused where it becomes a device integer (ValueOutOfRange naming the item and the value) or is not carried at all;
// no image ever decodes to a value outside its range. The values come from the descriptions, so an item added to a
// description is covered without a new case.

namespace {

using ApplicationRepository::repository;
namespace Tag = TuvTags;

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

bool hasLimits(const TreeItemDescription *d)
{
    return d->min() > std::numeric_limits<double>::lowest() && d->max() < std::numeric_limits<double>::max();
}

// One device step of the item: what one unit of its device integer means.
double step(const TreeItemDescription *d)
{
    return d->transformFactor() != 0 ? 1.0 / std::fabs(d->transformFactor()) : 1.0;
}

// Values that no device may be given for an item of the description.
QList<double> outOfRangeValues(const TreeItemDescription *d)
{
    QList<double> values {Nan, Inf, -Inf, 1e308, -1e308};
    if (hasLimits(d)) {
        values << d->min() - step(d) << d->max() + step(d) << d->min() - 1e6 << d->max() + 1e6;
    } else {
        // Without limits, only values beyond any 32-bit device integer are out of range for every field.
        values << 1e12 << -1e12;
    }
    return values;
}

bool isNumeric(const TreeItem *item)
{
    const TreeItemDescription *d = item->description();
    return !d->hasValueList() && (d->qType() == QMetaType::Int || d->qType() == QMetaType::Double);
}

// The first leaf of every kind (the same tags from the root, whatever the indexes) with a number as value.
QList<TreeItemAddress> numericLeafKinds(const DevicePreset &preset)
{
    QList<TreeItemAddress> addresses;
    QSet<QString> kinds;
    const QList<TreeItem *> leaves
        = TreeItemHelper::filterSubtree(preset.rootItem(), [](const TreeItem *item) { return isNumeric(item); });
    for (const TreeItem *leaf : leaves) {
        const TreeItemAddress address = preset.addressForItem(leaf);
        QStringList tags;
        for (const TreeItemAddress::Level &level : address.levels())
            tags << level.tag;
        if (kinds.contains(tags.join('/')))
            continue;
        kinds.insert(tags.join('/'));
        addresses << address;
    }
    return addresses;
}

// Whether the image gave the item back inside its range, give or take the rounding to a device integer; an item the
// image does not carry back counts as inside.
bool readBackInsideRange(const DevicePreset &read, const TreeItemAddress &address)
{
    if (!read.hasAddress(address) || !read.deviceItem())
        return true;
    const TreeItem *item = nullptr;
    try {
        item = read.itemForAddress(address);
    } catch (const ChildNotFoundError &) {
        return true;
    }
    const TreeItemDescription *d = item->description();
    const double x = item->data().toDouble();
    const double halfStep = step(d) / 2 + 1e-9;
    return std::isfinite(x) && x >= d->min() - halfStep && x <= d->max() + halfStep;
}

struct Family
{
    const char *name;
    std::function<std::unique_ptr<DevicePreset>()> makePreset;
    std::function<const PresetBinaryFileMapperInterface &()> mapper;
};

std::unique_ptr<DevicePreset> userPreset()
{
    const PresetDescription *description = repository().configByPresetTypeId(6501);
    auto preset = std::make_unique<DevicePreset>(description);
    preset->setPresetTypeId(6501);
    preset->setNChildren(deviceAddress(), Tag::Input, 2);
    preset->setNOutputs(2);
    for (int i = 0; i < 2; ++i)
        ZubTestPresets::addEq(preset->inputItem(i), "Bell", -3.5, 1000.0, 2.0, true, false);
    // The filters run in the slots of the base's special filters.
    auto base = std::make_unique<DevicePreset>(repository().configByPresetTypeId(6500));
    base->setPresetTypeId(6500);
    base->setNOutputs(2);
    for (int o = 0; o < 2; ++o) {
        TreeItem *output = preset->outputItem(o);
        ZubTestPresets::addEq(output, "High Shelf 6", 2.0, 5000.0, 0.9, true, false);
        TreeItem *filter = output->createChild(Tag::Filter);
        filter->setChildDataFromVariant(Tag::Filtertype, QStringLiteral("High Pass"));
        filter->setChildDataFromVariant(Tag::Characteristic, QStringLiteral("Butterworth"));
        filter->setChildDataFromVariant(Tag::Frequency, 100.0);
        filter->setChildDataFromVariant(Tag::Active, true);
        ZubTestPresets::addFilter(base->outputItem(o), "High Pass", "Butterworth", 2, 100.0, false, true, 4);
    }
    auto *context = new UserPresetContext(preset.get());
    context->setBasePreset(std::move(base));
    preset->setContext(context);
    return preset;
}

std::unique_ptr<DevicePreset> rynPreset()
{
    std::unique_ptr<DevicePreset> preset = RynFixture::emptyPreset();
    TreeItem *device = preset->deviceItem();
    device->resizeChildArray(Tag::BeamParameter, 2);
    device->resizeChildArray(Tag::Xhardwareinput, 2);
    device->resizeChildArray(Tag::Input, 2);
    for (int i = 0; i < 2; ++i)
        ZubTestPresets::addEq(preset->inputItem(i), "Bell", -3.5, 1000.0, 2.0, true, false);
    preset->setNOutputs(2);
    return preset;
}

std::unique_ptr<DevicePreset> sorrelbyPreset()
{
    auto preset = std::make_unique<DevicePreset>(&SorrelbyTest::description());
    SorrelbyTest::fillPreset(*preset);
    return preset;
}

const Family kFamilies[] = {
    {"Amplifier", [] { return ZubTestPresets::richPreset(ZubTestPresets::amplifier(), 6500, 2, 3, 16); },
     []() -> const PresetBinaryFileMapperInterface & {
         static const ZubBin::PresetBinaryFileMapper mapper(&ZubTestPresets::amplifier());
         return mapper;
     }},
    {"Dolk", [] { return ZubTestPresets::richPreset(ZubTestPresets::dolk(), 6401, 2, 3, 16); },
     []() -> const PresetBinaryFileMapperInterface & {
         static const ZubBin::PresetBinaryFileMapper mapper(&ZubTestPresets::dolk());
         return mapper;
     }},
    {"UserPreset", userPreset,
     []() -> const PresetBinaryFileMapperInterface & {
         static const ZubBin::UserPresetBinaryFileMapper mapper(repository().configByPresetTypeId(6501));
         return mapper;
     }},
    {"Ryn", rynPreset,
     []() -> const PresetBinaryFileMapperInterface & {
         static const Ryn::PresetBinaryFileMapper mapper(&RynFixture::description());
         return mapper;
     }},
    {"Sorrelby", sorrelbyPreset,
     []() -> const PresetBinaryFileMapperInterface & {
         static const Sorrelby::PresetBinaryFileMapper mapper(&SorrelbyTest::description());
         return mapper;
     }},
};

class DeviceValueRange : public ::testing::TestWithParam<Family>
{
};

TEST_P(DeviceValueRange, AValueOutOfRangeIsRefusedOrNotCarriedNeverWrapped)
{
    const Family &family = GetParam();
    const PresetBinaryFileMapperInterface &mapper = family.mapper();
    const std::unique_ptr<DevicePreset> base = family.makePreset();
    LogCapture quiet;
    const QList<TreeItemAddress> kinds = numericLeafKinds(*base);
    ASSERT_FALSE(kinds.isEmpty());
    QSet<QString> refusedTags;
    for (const TreeItemAddress &address : kinds) {
        const TreeItemDescription *d = base->itemForAddress(address)->description();
        for (double value : outOfRangeValues(d)) {
            SCOPED_TRACE(QStringLiteral("%1 = %2").arg(address.toString()).arg(value).toStdString());
            std::unique_ptr<DevicePreset> preset(base->clone());
            if (base->context())
                preset->setContext(base->context());
            TreeItem *item = preset->itemForAddress(address);
            item->setDataFromVariant(value);
            QByteArray image;
            try {
                image = mapper.presetToBinary(preset.get());
            } catch (const ValueOutOfRange &e) {
                const QString message = e.message();
                EXPECT_TRUE(message.contains(DeviceValue::itemName(item))) << message.toStdString();
                EXPECT_TRUE(message.contains(QVariant(value).toString())) << message.toStdString();
                refusedTags.insert(address.lastTag());
                continue;
            }
            // Not carried: what the image gives back is still what the description allows.
            EXPECT_TRUE(readBackInsideRange(*mapper.binaryToPreset(image), address));
        }
    }
    // The fault that started this: a gain is carried by every family, and never as another gain.
    EXPECT_TRUE(refusedTags.contains(QString(Tag::Gain)));
}

TEST_P(DeviceValueRange, TheEndsOfARangeAreWrittenOrRefusedAsTooWideForTheirField)
{
    const Family &family = GetParam();
    const PresetBinaryFileMapperInterface &mapper = family.mapper();
    const std::unique_ptr<DevicePreset> base = family.makePreset();
    LogCapture quiet;
    for (const TreeItemAddress &address : numericLeafKinds(*base)) {
        const TreeItemDescription *d = base->itemForAddress(address)->description();
        if (!hasLimits(d))
            continue;
        for (double value : {d->min(), d->max()}) {
            SCOPED_TRACE(QStringLiteral("%1 = %2").arg(address.toString()).arg(value).toStdString());
            std::unique_ptr<DevicePreset> preset(base->clone());
            if (base->context())
                preset->setContext(base->context());
            preset->itemForAddress(address)->setDataFromVariant(value);
            QByteArray image;
            try {
                image = mapper.presetToBinary(preset.get());
            } catch (const ValueOutOfRange &e) {
                // A description may allow more than the device field holds (an attack rate of 100000 in a 16-bit
                // field): refused, not wrapped. An end of an output's delay or of its post-FIR part alone leaves the
                // two disagreeing, which is refused too.
                EXPECT_TRUE(e.message().contains(QStringLiteral("does not fit"))
                            || e.message().contains(QStringLiteral("is longer than the output's delay")))
                    << e.message().toStdString();
                continue;
            }
            EXPECT_TRUE(readBackInsideRange(*mapper.binaryToPreset(image), address));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, DeviceValueRange, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family> &info) { return std::string(info.param.name); });

// ---- live commands: every numeric value a controller can send ----

struct LiveBuilder
{
    const char *name;
    // The values of every message sent for the address of the preset; throws what the builder throws.
    std::function<QList<qint64>(const TreeItemAddress &, const DevicePreset *)> build;
    // Whether the builder takes the address at all.
    std::function<bool(const TreeItemAddress &)> takes;
    // The presets whose values it sends.
    QList<std::function<std::unique_ptr<DevicePreset>()>> presets;
    // The width of its value field: negative integers travel as their two's complement.
    qint64 mask;
};

const LiveBuilder kLiveBuilders[] = {
    {"ControllerLiveMode",
     [](const TreeItemAddress &address, const DevicePreset *preset) {
         QList<qint64> values;
         for (const tV2LiveCommandMsg &msg : Zub::buildLiveModeCmdGroup(address, preset, false))
             values << qint64(msg.value);
         return values;
     },
     [](const TreeItemAddress &address) { return Zub::isLiveModeRelevant(address); },
     {userPreset},
     0xFFFFFFFF},
    {"SecondGeneration",
     [](const TreeItemAddress &address, const DevicePreset *preset) {
         return QList<qint64> {qint64(QelComm::buildV2LiveCmd(address, preset, false).first.value)};
     },
     [](const TreeItemAddress &address) { return address.levelCount() <= QelComm::MaxV2AddressLevels; },
     {userPreset, sorrelbyPreset},
     0xFFFFFFFF},
    {"FirstGeneration",
     [](const TreeItemAddress &address, const DevicePreset *preset) {
         return QList<qint64> {qint64(QelComm::buildV1LiveCmd(address, preset).value)};
     },
     [](const TreeItemAddress &address) { return address.firstTag() == QString(Tag::Device); },
     {userPreset, sorrelbyPreset},
     0xFFFF},
};

class LiveValueRange : public ::testing::TestWithParam<LiveBuilder>
{
};

TEST_P(LiveValueRange, EveryNumericValueOutOfRangeIsRefusedAndTheEndsAreSentAsTheirDeviceIntegers)
{
    const LiveBuilder &builder = GetParam();
    LogCapture quiet;
    for (const auto &make : builder.presets) {
        const std::unique_ptr<DevicePreset> base = make();
        int covered = 0;
        for (const TreeItemAddress &address : numericLeafKinds(*base)) {
            if (!builder.takes(address))
                continue;
            ++covered;
            const TreeItemDescription *d = base->itemForAddress(address)->description();
            std::unique_ptr<DevicePreset> preset(base->clone());
            if (base->context())
                preset->setContext(base->context());
            TreeItem *item = preset->itemForAddress(address);
            for (double value : outOfRangeValues(d)) {
                SCOPED_TRACE(QStringLiteral("%1 = %2").arg(address.toString()).arg(value).toStdString());
                item->setDataFromVariant(value);
                try {
                    const QList<qint64> sent = builder.build(address, preset.get());
                    ADD_FAILURE() << "sent as " << sent.first();
                } catch (const ValueOutOfRange &e) {
                    EXPECT_TRUE(e.message().contains(DeviceValue::itemName(item))) << e.message().toStdString();
                }
            }
            if (!hasLimits(d))
                continue;
            for (double value : {d->min(), d->max()}) {
                SCOPED_TRACE(QStringLiteral("%1 = %2").arg(address.toString()).arg(value).toStdString());
                item->setDataFromVariant(value);
                try {
                    const QList<qint64> sent = builder.build(address, preset.get());
                    EXPECT_TRUE(sent.contains(qint64(d->binaryValueFromVariant(value)) & builder.mask));
                } catch (const ValueOutOfRange &e) {
                    // A description may allow more than the value field holds: refused, not wrapped.
                    EXPECT_TRUE(e.message().contains(QStringLiteral("does not fit"))) << e.message().toStdString();
                }
            }
        }
        EXPECT_GT(covered, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Builders, LiveValueRange, ::testing::ValuesIn(kLiveBuilders),
                         [](const ::testing::TestParamInfo<LiveBuilder> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

} // namespace test_devicevaluerange
