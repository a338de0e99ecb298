#pragma once

#include "camera/UsbBus.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kor::fuzz {

// A camera whose every answer comes from the fuzzer's bytes: the outcome of
// each transfer, how many bytes a read delivers and what they are. Once the
// bytes run out the camera no longer answers (time-outs).
class FuzzUsbDevice final : public UsbDevice {
public:
    explicit FuzzUsbDevice(ByteReader*& bytes) : m_reader(bytes) {}

    UsbStatus bulkWrite(std::span<const std::uint8_t>, std::uint32_t) override { return status(); }

    UsbStatus bulkRead(std::span<std::uint8_t> target, std::uint32_t, std::size_t& received) override
    {
        ByteReader& m_bytes = *m_reader;
        const UsbStatus result = status();
        // The length: the whole read, a short part of it, or a count from the bytes.
        const std::uint8_t how = m_bytes.u8();
        std::size_t length = target.size();
        if (how % 4 == 1)
            length = std::min<std::size_t>(target.size(), m_bytes.u16());
        else if (how % 4 == 2)
            length = target.size() / 2;
        const auto answer = m_bytes.take(length);
        std::memcpy(target.data(), answer.data(), answer.size());
        // A large read past the fuzzer's bytes: the rest of the transfer is one value.
        std::memset(target.data() + answer.size(), how, length - answer.size());
        received = result == UsbStatus::Ok || result == UsbStatus::Io ? length : 0;
        return result;
    }

private:
    UsbStatus status()
    {
        ByteReader& m_bytes = *m_reader;
        if (m_bytes.empty())
            return UsbStatus::Timeout;
        switch (m_bytes.u8() % 16) {
        case 12: return UsbStatus::Io;
        case 13: return UsbStatus::Timeout;
        case 14: return UsbStatus::NoDevice;
        case 15: return UsbStatus::Overflow;
        default: return UsbStatus::Ok;
        }
    }

    // The current input's bytes; the device outlives one input.
    ByteReader*& m_reader;
};

// A bus that shows the camera (and sometimes nothing, or only another device).
class FuzzUsbBus final : public UsbBus {
public:
    explicit FuzzUsbBus(ByteReader*& bytes) : m_bytes(bytes) {}

    UsbStatus listDevices(std::vector<UsbDeviceInfo>& devices) override
    {
        devices.clear();
        const std::uint8_t what = m_bytes->u8();
        if (what == 1)
            return UsbStatus::Access;
        if (what == 2)
            devices.push_back({1, 3, kCameraVendorId, 0x0327, 2});
        else if (what != 3)
            devices.push_back({1, 2, kCameraVendorId, kCameraProductId, 1});
        return UsbStatus::Ok;
    }

    std::unique_ptr<UsbDevice> open(const UsbDeviceInfo&, UsbStatus& status) override
    {
        if (m_bytes->u8() == 1) {
            status = UsbStatus::Busy;
            return nullptr;
        }
        status = UsbStatus::Ok;
        return std::make_unique<FuzzUsbDevice>(m_bytes);
    }

private:
    ByteReader*& m_bytes;
};

} // namespace kor::fuzz
