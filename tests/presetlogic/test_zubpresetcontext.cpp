/*
 * Tests what ZubPresetContext answers about a project: its device type, the inputs on offer, the
 * amplifier characteristic and the measurements, each asked for by a TreeItemAddress. The tests
 * set fields of a ZubTestProject and read them back through its context, which looks at the
 * project's current state on each read. Changes are announced separately: the tests call
 * onProjectSettingChanged or notifyAmpCharacteristicChanged and record the valueChanged signals
 * with a QSignalSpy. The last test takes both ways through a DevicePreset that has the context
 * set.
 */
#include "zubtestproject.h"

#include "support/logcapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace Zub;

// Address of an entry directly below context[0]. For measurements the index is the id of the
// measurement; the other entries give a value only at index 0.
TreeItemAddress key(QLatin1String name, int index = 0)
{
    return TreeItemAddress {PresetContext::Tag, name, index};
}

// Takes the first argument of each recorded signal. Order and repetitions are kept, so comparing
// the result also checks how often something was announced.
QList<TreeItemAddress> announced(const QSignalSpy &spy)
{
    QList<TreeItemAddress> addresses;
    for (const QList<QVariant> &arguments : spy)
        addresses.append(arguments.at(0).value<TreeItemAddress>());
    return addresses;
}

// Keeps the order given, and comparing two QLists is sensitive to order, so the tests also fix the
// sequence in which inputs are offered.
QList<HardwareInput> inputs(std::initializer_list<int> values)
{
    QList<HardwareInput> result;
    for (int v : values)
        result.append(HardwareInput(v));
    return result;
}

TEST(ZubPresetContext, AFreshProjectHasNoDeviceTypeAndTheDefaultInputs)
{
    ZubTestProject project;
    const ZubPresetContext &context = project.context;
    EXPECT_TRUE(context.hasAddress(key(ZubPresetContext::DeviceTypeId)));
    const QVariant typeId = context.readValue(key(ZubPresetContext::DeviceTypeId));
    // An invalid QVariant would give 0 from toInt() as well. Checking the type tells a real answer
    // of 0 from no answer.
    EXPECT_EQ(typeId.userType(), QMetaType::Int);
    EXPECT_EQ(typeId.toInt(), 0);
    EXPECT_EQ(context.readValue(key(ZubPresetContext::AvailableInputs)).value<QList<HardwareInput>>(),
              inputs({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14}));
}

TEST(ZubPresetContext, OffersTheInputsOfTheProjectsDeviceType)
{
    // The number of inputs and their order both depend on the device: for 154 the inputs 17, 18
    // and 19 come before 3. The number 999 stands for a type without a list of its own and gets
    // the same inputs as a fresh project.
    const struct
    {
        int deviceType;
        QList<HardwareInput> offered;
    } cases[] = {
        {154, inputs({0, 1, 2, 17, 18, 19, 3, 4, 5, 20, 21, 22, 7, 8, 9, 23, 24, 25, 10, 11, 14, 12, 13, 15})},
        {134, inputs({0})},
        {64, inputs({3, 4, 5, 10, 11, 14, 12, 13, 15, 16})},
        {128, inputs({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14})},
        {999, inputs({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14})},
    };
    ZubTestProject project;
    for (const auto &c : cases) {
        // One project serves all cases and the field is assigned without any notification, so a
        // context that kept an earlier answer would fail from the second case on.
        project.deviceType = c.deviceType;
        const QVariant value = project.context.readValue(key(ZubPresetContext::AvailableInputs));
        // The value() call returns an empty list for any other stored type, so the type name is
        // checked first to make such a failure recognisable.
        EXPECT_STREQ(value.typeName(), "QList<Zub::HardwareInput>");
        EXPECT_EQ(value.value<QList<HardwareInput>>(), c.offered) << c.deviceType;
        EXPECT_EQ(project.context.readValue(key(ZubPresetContext::DeviceTypeId)).toInt(), c.deviceType);
    }
}

TEST(ZubPresetContext, HandsOutTheProjectsCharacteristicItself)
{
    ZubTestProject project;
    const QVariant first = project.context.readValue(key(ZubPresetContext::Characteristic));
    const QVariant second = project.context.readValue(key(ZubPresetContext::Characteristic));
    // The const is part of the stored type: a reader has to ask for a pointer to const, since
    // asking for a plain pointer would give null.
    EXPECT_STREQ(first.typeName(), "const AmplifierCharacteristic*");
    // Both reads must give the address of the project's own object. No copy is made, so the
    // pointer is valid only as long as the project exists.
    EXPECT_EQ(first.value<const AmplifierCharacteristic *>(), &project.characteristic);
    EXPECT_EQ(second.value<const AmplifierCharacteristic *>(), &project.characteristic);
}

TEST(ZubPresetContext, ReadsMeasurementsByTheirIdAndKnowsWhichExist)
{
    ZubTestProject project;
    // The key 7 is the id and not a position: this is the only measurement inserted, and it is
    // found at index 7. The first number is its delay, the second its voltage.
    project.measurements.insert(7, {1.25, 2.83});
    const ZubPresetContext &context = project.context;

    // The flat measurement.
    EXPECT_TRUE(context.hasAddress(key(ZubPresetContext::MeasurementDelay, 0)));
    // Id 0 was never inserted, yet it exists with 0.0 for both values.
    EXPECT_TRUE(context.hasAddress(key(ZubPresetContext::MeasurementVoltage, 0)));
    EXPECT_EQ(context.readValue(key(ZubPresetContext::MeasurementDelay, 0)), QVariant(0.0));
    EXPECT_EQ(context.readValue(key(ZubPresetContext::MeasurementVoltage, 0)), QVariant(0.0));
    EXPECT_EQ(context.readValue(key(ZubPresetContext::MeasurementDelay, 7)), QVariant(1.25));
    EXPECT_EQ(context.readValue(key(ZubPresetContext::MeasurementVoltage, 7)), QVariant(2.83));

    // A missing measurement does not exist, yet a read still gets the list's answer.
    EXPECT_FALSE(context.hasAddress(key(ZubPresetContext::MeasurementDelay, 9999)));
    EXPECT_FALSE(context.hasAddress(key(ZubPresetContext::MeasurementVoltage, 9999)));
    // A read alone cannot tell a missing measurement from one without delay, as both give 0.0;
    // hasAddress is needed for that.
    EXPECT_EQ(context.readValue(key(ZubPresetContext::MeasurementDelay, 9999)), QVariant(0.0));

    // Only the last level counts for measurements.
    const TreeItemAddress deeper {PresetContext::Tag, QStringLiteral("anything"), 3, ZubPresetContext::MeasurementDelay,
                                  7};
    // The levels above, anything[3], are ignored, and the lookup uses the name and index 7 of the
    // last one.
    EXPECT_TRUE(context.hasAddress(deeper));
    EXPECT_EQ(context.readValue(deeper), QVariant(1.25));
}

TEST(ZubPresetContext, KeysExistAtAnyIndexButAnswerOnlyAtIndexZero)
{
    ZubTestProject project;
    // With a device type set, an invalid answer below can only come from the address.
    project.deviceType = 137;
    const ZubPresetContext &context = project.context;
    for (QLatin1String name :
         {ZubPresetContext::DeviceTypeId, ZubPresetContext::AvailableInputs, ZubPresetContext::Characteristic}) {
        // A true hasAddress is thus no promise of a valid value for these entries: the index is
        // ignored there but has to be 0 when reading.
        EXPECT_TRUE(context.hasAddress(key(name, 2))) << name.data();
        EXPECT_FALSE(context.readValue(key(name, 2)).isValid()) << name.data();
        // Only directly below context[0].
        EXPECT_FALSE(context.hasAddress(TreeItemAddress {PresetContext::Tag, 1, name}));
        // Here the name is right, but it sits one level too deep. Unlike measurements, these
        // entries are not found by their last level alone.
        EXPECT_FALSE(context.hasAddress(TreeItemAddress {PresetContext::Tag, QStringLiteral("x"), name}));
        EXPECT_FALSE(context.readValue(TreeItemAddress {PresetContext::Tag, 1, name}).isValid());
    }
    EXPECT_FALSE(context.hasAddress(key(QLatin1String("unknown"))));
    EXPECT_FALSE(context.readValue(key(QLatin1String("unknown"))).isValid());
    // An address without any level must be answered with false as well, instead of being taken
    // apart.
    EXPECT_FALSE(context.hasAddress(TreeItemAddress {}));
}

TEST(ZubPresetContext, AnnouncesWhatAChangedSettingAffects)
{
    // A new device type changes two entries, announced in this order. The configuration affects
    // only the inputs, and the other two columns nothing that a preset could read here.
    const struct
    {
        const char *column;
        QList<TreeItemAddress> announced;
    } cases[] = {
        {"device_type_id", {key(ZubPresetContext::DeviceTypeId), key(ZubPresetContext::AvailableInputs)}},
        {"device_configuration", {key(ZubPresetContext::AvailableInputs)}},
        {"spl_range_lo", {}},
        {"model_name", {}},
    };
    ZubTestProject project;
    for (const auto &c : cases) {
        // Both recorders are created anew in each round, so a case sees only its own signals and
        // messages.
        QSignalSpy spy(&project.context, &PresetContext::valueChanged);
        const LogCapture log;
        project.context.onProjectSettingChanged(QString::fromLatin1(c.column));
        EXPECT_EQ(announced(spy), c.announced) << c.column;
        // The message is expected for columns without any effect too, so it is written before or
        // regardless of the decision on what to announce.
        EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Column \"%1\" has changed").arg(c.column)))
            << log.texts().join('\n').toStdString();
    }
}

// Nothing about the characteristic changes between the two calls, and still each gives its own
// signal: they are neither compared with the old state nor merged.
TEST(ZubPresetContext, AnnouncesEveryCharacteristicChange)
{
    ZubTestProject project;
    QSignalSpy spy(&project.context, &PresetContext::valueChanged);
    project.context.notifyAmpCharacteristicChanged();
    project.context.notifyAmpCharacteristicChanged();
    EXPECT_EQ(announced(spy),
              (QList<TreeItemAddress> {key(ZubPresetContext::Characteristic), key(ZubPresetContext::Characteristic)}));
}

TEST(ZubPresetContext, PresetsReadItThroughTheirContextAddresses)
{
    ZubTestProject project;
    project.selectDevice(138);
    const std::unique_ptr<DevicePreset> preset = ZubTestPresets::empty(6500);
    preset->setContext(&project.context);
    // Created after setContext, so that signals sent while the context is being set are not
    // counted.
    QSignalSpy spy(preset.get(), &DevicePreset::valueChanged);

    EXPECT_EQ(preset->readValue(key(ZubPresetContext::DeviceTypeId)).toInt(), 138);
    EXPECT_TRUE(preset->hasAddress(key(ZubPresetContext::MeasurementDelay, 0)));
    // No measurement was inserted, so id 4 does not exist; the preset passes on the context's
    // answer for existence as well as for values.
    EXPECT_FALSE(preset->hasAddress(key(ZubPresetContext::MeasurementDelay, 4)));
    EXPECT_EQ(
        preset->readValue(key(ZubPresetContext::Characteristic)).value<const AmplifierCharacteristic *>()->nOutputs(),
        2);
    // The context is told of the change, but the signal is awaited from the preset: it passes the
    // announcement on with the same address, so listeners need to connect to the preset only.
    project.context.onProjectSettingChanged(QStringLiteral("device_configuration"));
    EXPECT_EQ(announced(spy), QList<TreeItemAddress> {key(ZubPresetContext::AvailableInputs)});
}

} // namespace
