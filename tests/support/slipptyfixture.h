#pragma once

#include "support/ptypair.h"
#include "support/slipptydevice.h"

#include <gtest/gtest.h>

#include <memory>

// A test with a serial line: a pseudo-terminal pair whose far end holds a SLIP device; the near end
// (pty.portA()) is the test's. A derived SetUp calls this one first and returns on HasFatalFailure().
class SlipPtyFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
        device = std::make_unique<SlipPtyDevice>(pty.pathB());
        ASSERT_TRUE(device->isOpen()) << device->errorString().toStdString();
    }

    PtyPair pty;
    std::unique_ptr<SlipPtyDevice> device;
};
