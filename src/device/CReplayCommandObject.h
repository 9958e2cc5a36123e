#pragma once

#include <memory>
#include <string>

#include "device/CCommandObject.h"
#include "device/CReplayTrace.h"

// A transport that plays one transport's part ("sti" or "aspi") of a recorded trace: every
// call is answered by the trace (see CReplayTrace for what must match).
class CReplayCommandObject : public CCommandObject {
public:
    CReplayCommandObject(std::shared_ptr<CReplayTrace> trace, std::string transport);

    bool Open() override;
    void Close() override;
    using CCommandObject::DataIn;
    using CCommandObject::DataOut;
    int DataIn(const CCDB& cdb, Byte* data, std::size_t length) override;
    int DataOut(const CCDB& cdb, const Byte* data, std::size_t length) override;
    int NoData(const CCDB& cdb) override;
    void Rescan() override;
    std::uint32_t StatusWord() override;
    bool WantedDevicePresent() override;

private:
    std::shared_ptr<CReplayTrace> trace_;
    std::string transport_;
};
