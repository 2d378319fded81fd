#pragma once

// Amplifier presets in a project of a device type, for the limiter and routing editors; the limiter addresses of
// an output and direct tree edits that run no rule.

#include "presetlogic/zubtestproject.h"

#include "modelgui/palette.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QWidget>

#include <memory>

class LimiterPresetFixture : public testing::Test
{
protected:
    LimiterPresetFixture() { Palette::initQelPalette(); }

    // An amplifier preset (type 6500) of the layout in a project of the device type (128: a tabled amplifier of two
    // outputs, 999: the user's amplifier and converter).
    DevicePreset *makePreset(const char *layout = "rr", int deviceType = 128)
    {
        project.selectDevice(deviceType);
        preset = ZubTestPresets::withLayout(layout);
        preset->setContext(&project.context);
        return preset.get();
    }

    static TreeItemAddress limiter(int output, QLatin1String tag, int band)
    {
        return outputAddress(output).child(tag, band);
    }

    void setDirect(const TreeItemAddress &address, const QVariant &value)
    {
        ZubTestPresets::setDirect(preset.get(), address, value);
    }

    // An enumerated value by its position in the value list.
    void setLimiterType(int output, int type)
    {
        preset->itemForAddress(outputAddress(output).child(TuvTags::LimiterType))->setDataFromBinaryImported(type);
    }

    void removeItem(const TreeItemAddress &address)
    {
        TreeItem *item = preset->itemForAddress(address);
        ASSERT_NE(item, nullptr) << qPrintable(address.toString());
        item->parent()->removeChild(item);
    }

    template<typename W> static W *child(const QWidget *parent, const char *name)
    {
        W *w = parent->findChild<W *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    ZubTestProject project;
    std::unique_ptr<DevicePreset> preset;
};
