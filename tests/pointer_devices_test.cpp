// Which of an X server's devices take the pointer's scale: the listing as
// XInput 2 gives it, with the kinds of device a desktop has beside its mouse.
#include "platform/terminal/pointer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

using namespace terminal;

constexpr int MasterPointer = 1, SlaveKeyboard = 4, ButtonClass = 1;

// One device of the listing, its classes kept alive with it.
struct Device {
    int Id, Use;
    bool Enabled;
    std::vector<int> Modes;   // valuator 0, 1, ... in this order
    bool Buttons = true;
};

TEST(PointerDevices, OnlyEnabledSlavePointersThatMoveRelativelyOnBothAxes) {
    const int Rel = XIModeRelative, Abs = XIModeAbsolute;
    const Device devices[] = {
        {2, MasterPointer, true, {Rel, Rel}},            // the core pointer itself
        {4, XISlavePointer, true, {Rel, Rel}},           // the XTEST pointer
        {6, XISlavePointer, true, {Rel, Rel, Rel, Rel}}, // a mouse with two wheels
        {8, XISlavePointer, true, {Abs, Abs, Abs}},      // a tablet (x, y, pressure)
        {9, XISlavePointer, true, {Abs, Abs}},           // a touch screen
        {10, XISlavePointer, true, {Rel, Abs}},          // one axis of each
        {11, XISlavePointer, true, {Abs, Rel}},
        {12, XISlavePointer, false, {Rel, Rel}},         // a mouse switched off
        {13, XISlavePointer, true, {Rel}},               // one axis only
        {14, XISlavePointer, true, {}},                  // buttons only
        {15, SlaveKeyboard, true, {Rel, Rel}},           // a keyboard with a pointing stick
        {16, XISlavePointer, true, {Rel, Rel, Abs}},     // a trackball with an absolute dial
    };
    // The listing in the library's layout: each device's classes, a button
    // class first where it has one, then its valuators.
    std::vector<std::vector<XiValuatorInfo>> valuators;
    std::vector<XiClassInfo> buttons;
    std::vector<std::vector<XiClassInfo*>> classes;
    std::vector<XiDeviceInfo> listing;
    valuators.reserve(std::size(devices));
    buttons.reserve(std::size(devices));
    classes.reserve(std::size(devices));
    for (const Device& d : devices) {
        valuators.emplace_back();
        for (size_t n = 0; n < d.Modes.size(); ++n)
            valuators.back().push_back(XiValuatorInfo{XIValuatorClass, d.Id, int(n), 0, 0, 0, 0, 1, d.Modes[n]});
        buttons.push_back(XiClassInfo{ButtonClass, d.Id});
        classes.emplace_back();
        if (d.Buttons) classes.back().push_back(&buttons.back());
        for (XiValuatorInfo& v : valuators.back()) classes.back().push_back(reinterpret_cast<XiClassInfo*>(&v));
        listing.push_back(XiDeviceInfo{d.Id, nullptr, d.Use, 2, d.Enabled, int(classes.back().size()),
                                       classes.back().data()});
    }
    EXPECT_EQ(RelativePointers(listing.data(), int(listing.size())), (std::vector<int>{4, 6, 16}));
    EXPECT_TRUE(RelativePointers(nullptr, 0).empty());
}

}  // namespace
