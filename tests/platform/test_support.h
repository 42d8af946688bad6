// A small resource set with one dialog of every control kind, and a fixture
// that makes and tears down the device screen around each test.
#pragma once

#include "platform/device.h"
#include "platform/platform.h"
#include "platform/probe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

enum TestIds : int {
    kTestDialog = 500,
    kOk = 10,
    kCheck = 11,
    kRadioA = 12,
    kRadioB = 13,
    kRadioC = 14,
    kEdit = 20,
    kDigits = 21,
    kNotes = 22,
    kCombo = 30,
    kDropList = 31,
    kList = 40,
    kDate = 50,
    kTime = 51,
    kLabel = 60,
    kBitmap = 70,
    kMenuBar = 80,
    kNewMenu = 81,
    kAccelerators = 90,
    kNewButtonCommand = 41001,
    kMenuCommand = 41002,
    kBarCommand = 41003,
    kCtrlQCommand = 1,
};

// Everything the tests load by id; the bitmap is an XPM written to a
// temporary folder.
class TestResources {
public:
    TestResources();
    HINSTANCE Instance() const { return &set_; }
    const DialogTemplate& Dialog() const;

private:
    QTemporaryDir folder_;
    std::string bitmapPath_;
    std::vector<PictureResource> bitmaps_;
    ResourceSet set_;
};

const TestResources& Resources();

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Lets queued work and deferred deletions run.
void Settle();
