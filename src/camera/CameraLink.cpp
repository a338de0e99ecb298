/*
 * Finds, opens, writes to and reads from the camera through a UsbBus, keeping all of its state in
 * the program's CameraLink. FindCamera closes any earlier handle, makes the bus once, walks the
 * listed devices of the camera's vendor and keeps the last one it opened. CameraFoundOrSaid wraps
 * that for callers that only need a yes or no. SendBlock and ReadBlock move TransferCount bytes
 * between CommandBlock or ReadTarget and the device; a device that has vanished is closed, so the
 * next CameraFoundOrSaid searches again.
 */
#include "camera/CameraLink.h"

#include "messages/Messages.h"
#include "program/Program.h"

#include <sys/utsname.h>

#include <cstdio>

namespace kor {

namespace {

// The filter wheel shares the camera's vendor id but is a HID device of its own.
constexpr std::uint16_t kFilterWheelProductId = 0x0920;

// Parses the first two numbers of the kernel release string. Both stay 0 when uname fails, and
// minor stays 0 when only one number can be read.
void kernelVersion(int& major, int& minor)
{
    major = minor = 0;
    utsname name{};
    if (::uname(&name) == 0)
        std::sscanf(name.release, "%d.%d", &major, &minor);
}

} // namespace

CameraLink::CameraLink() = default;

DiscoveryResult FindCamera(Program& program)
{
    CameraLink& camera = program.camera;
    // A new search starts from nothing: an earlier handle would keep the interface claimed.
    CloseDevices(camera);
    // The bus is made once and kept across later searches, so a bus a test put in place is never
    // replaced here.
    if (!camera.bus)
        camera.bus = program.useSimulator ? makeSimulatedCameraBus(program) : makeLibUsbBus();

    std::vector<UsbDeviceInfo> devices;
    if (camera.bus->listDevices(devices) != UsbStatus::Ok) {
        ShowMessage(program.messages, kMsgOwnText, "Could not attach to PnP node");
        return DiscoveryResult::NothingSeen;
    }

    const bool ignoreIds = isSet(program.settings.ignoreCameraVidPid);
    DiscoveryResult result = DiscoveryResult::NothingSeen;
    for (const UsbDeviceInfo& device : devices) {
        // Devices of other vendors and the filter wheel are skipped without changing the result.
        if (device.vendorId != kCameraVendorId || device.productId == kFilterWheelProductId)
            continue;
        // Any other device of the vendor counts as seen, and its product id is recorded even when
        // it is skipped below. CameraProductId therefore names the last such device listed; "%04x"
        // pads to four digits, for example 0x326 becomes "0326", which fits the 8-byte buffer with
        // its terminator.
        result = DiscoveryResult::DeviceSeen;
        char productText[8];
        std::snprintf(productText, sizeof productText, "%04x", unsigned(device.productId));
        camera.CameraProductId = productText;
        // A product other than the camera's is opened only with "Ignore Camera VID/PID" set.
        if (device.productId != kCameraProductId && !ignoreIds)
            continue;
        UsbStatus status = UsbStatus::Ok;
        std::unique_ptr<UsbDevice> handle = camera.bus->open(device, status);
        // A failed open ends the whole search at once with NothingSeen; CameraPresent stays false,
        // as CloseDevices left it.
        if (!handle) {
            std::string text = "Could not open HID device";
            if (status == UsbStatus::Access)
                text += "\n(no permission for the USB device: install the udev rules, see the README)";
            else if (status == UsbStatus::Busy)
                text += "\n(the camera is in use by another program)";
            ShowFreeText(program.messages, "Error", text, MessageIcon::Stop);
            return DiscoveryResult::NothingSeen;
        }
        // When several devices match, the last one opened is the camera.
        camera.CameraHandle = std::move(handle);
        camera.cameraDevice = device;
    }

    // Returning result lets the caller tell "no device of the vendor" apart from "a vendor device
    // but not the camera".
    if (!camera.CameraHandle) {
        ShowMessage(program.messages, kMsgOwnText, "USB KORIO device not found");
        camera.CameraPresent = false;
        return result;
    }

    camera.LegacyWindows = false;
    if (isSet(program.settings.showInterfaceDetails)) {
        int major = 0, minor = 0;
        kernelVersion(major, minor);
        // The identifying integer is the bus number times 1000 plus the device address.
        char text[128];
        std::snprintf(text, sizeof text, "Camera Found, \nKORIO = %6d\nO/S = %4d.%4d\nPID = %s",
                      camera.cameraDevice.bus * 1000 + camera.cameraDevice.address, major, minor,
                      camera.CameraProductId.c_str());
        ShowMessage(program.messages, kMsgOwnText, text);
    }
    camera.CameraPresent = true;
    return result;
}

bool CameraFoundOrSaid(Program& program)
{
    if (!program.camera.CameraPresent)
        FindCamera(program);
    if (program.camera.CameraPresent)
        return true;
    ShowMessage(program.messages, kMsgOwnText, "Sorry, No camera found on USB");
    return false;
}

bool SendBlock(Program& program)
{
    CameraLink& camera = program.camera;
    // Nothing is written without an open handle and a count that fits the 64-byte block; either
    // case leaves status at NoDevice.
    const bool sizeOk = camera.TransferCount >= 0 && std::size_t(camera.TransferCount) <= kCommandBlockBytes;
    UsbStatus status = UsbStatus::NoDevice;
    if (camera.CameraHandle && sizeOk)
        status = camera.CameraHandle->bulkWrite(std::span(camera.CommandBlock).first(std::size_t(camera.TransferCount)),
                                                kWriteTimeoutMs);
    if (status != UsbStatus::Ok) {
        if (status == UsbStatus::NoDevice)
            CloseDevices(camera);
        ShowMessage(program.messages, kMsgOwnText, "Could not write KORIO Output - try rebooting USB device");
        return false;
    }
    return true;
}

bool ReadBlock(Program& program)
{
    CameraLink& camera = program.camera;
    UsbStatus status = UsbStatus::NoDevice;
    // A count outside ReadTarget is reported as Overflow without touching the device, and the
    // handle stays open.
    if (camera.TransferCount < 0 || std::size_t(camera.TransferCount) > camera.ReadTarget.size()) {
        status = UsbStatus::Overflow; // a read larger than its target is never issued
    } else if (camera.CameraHandle) {
        std::size_t received = 0;
        status = camera.CameraHandle->bulkRead(camera.ReadTarget.first(std::size_t(camera.TransferCount)),
                                               camera.ReadTimeoutMs, received);
        // A short reply counts as an I/O failure: a request for 1000 bytes that brings back 512
        // returns false, and the rest of ReadTarget keeps its old bytes.
        if (status == UsbStatus::Ok && received != std::size_t(camera.TransferCount))
            status = UsbStatus::Io;
    }
    if (status == UsbStatus::Ok)
        return true;
    // Only a vanished device is closed. A time-out or a short read keeps the handle open for the
    // next command.
    if (status == UsbStatus::NoDevice)
        CloseDevices(camera);
    char text[96];
    std::snprintf(text, sizeof text, "Error %d trying to read KORIO data from USB\n", usbErrorNumber(status));
    ShowMessage(program.messages, kMsgOwnText, text);
    return false;
}

void CloseDevices(CameraLink& camera)
{
    // Resetting the handle releases the device. Clearing CameraPresent makes the next
    // CameraFoundOrSaid search again.
    camera.CameraHandle.reset();
    camera.CameraPresent = false;
}

} // namespace kor
