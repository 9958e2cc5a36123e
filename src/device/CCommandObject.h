#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/CMsgBuffer.h"
#include "device/CCDB.h"

// The contract of a transport: carries one command block and its optional data phase to
// the scanner. Every data operation either succeeds (a nonnegative result) or throws a
// CCmdError; none returns a failure code. Open reports failure by its result instead, so
// that the owner can try the other transport.
//
// A transport serialises its own requests: callers on several threads never overlap on it.
class CCommandObject {
public:
    // The owner names the devices it wants; index counts from 0 and an empty name ends the list.
    using WantedNameProvider = std::function<std::string(int index)>;

    virtual ~CCommandObject() = default;
    CCommandObject(const CCommandObject&) = delete;
    CCommandObject& operator=(const CCommandObject&) = delete;

    // The index-th device name the owner wants to reach; empty past the end.
    virtual std::string WantedDeviceName(int index) const;
    // Finds a device whose name matches a wanted name and opens it.
    virtual bool Open() = 0;
    // Releases the device; the transport can be opened again.
    virtual void Close() = 0;

    int DataIn(const CCDB& cdb, CMsgBuffer& buffer) {
        return DataIn(cdb, buffer.Data(), buffer.Size());
    }
    // Sends the block, then receives up to length bytes.
    virtual int DataIn(const CCDB& cdb, Byte* data, std::size_t length) = 0;
    int DataOut(const CCDB& cdb, const CMsgBuffer& buffer) {
        return DataOut(cdb, buffer.Data(), buffer.Size());
    }
    // Sends the block, then sends length bytes.
    virtual int DataOut(const CCDB& cdb, const Byte* data, std::size_t length) = 0;
    // Sends the block with no data phase.
    virtual int NoData(const CCDB& cdb) = 0;
    // Searches for devices again.
    virtual void Rescan() = 0;
    // A transport-specific status value.
    virtual std::uint32_t StatusWord() = 0;
    // Whether a device matching a wanted name can be seen now, without opening it.
    virtual bool WantedDevicePresent() { return false; }

    // The opened device's name; empty until a device is opened.
    const std::string& DeviceName() const { return deviceName_; }
    void SetWantedNameProvider(WantedNameProvider provider) { wantedNames_ = std::move(provider); }

protected:
    CCommandObject() = default;
    void SetDeviceName(std::string name) { deviceName_ = std::move(name); }

private:
    std::string deviceName_;
    WantedNameProvider wantedNames_;
};
