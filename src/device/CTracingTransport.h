#pragma once

#include <memory>
#include <string>

#include "device/CCommandObject.h"
#include "device/CTraceRecord.h"
#include "device/CTraceWriter.h"

// A transport that passes every call on to the transport it wraps and writes each call to
// a trace: the command block, the data both ways, the status or the error and how long it
// took. The caller sees exactly what the wrapped transport did: the same results, the same
// buffer contents and the same CCmdError, rethrown unchanged.
//
// The owner's wanted names reach the wrapped transport, and the name it opened is this
// transport's device name, so the wrapper can stand wherever a transport stands.
class CTracingTransport : public CCommandObject {
public:
    // transportName is what the trace calls it: "sti" or "aspi".
    CTracingTransport(std::unique_ptr<CCommandObject> inner, std::string transportName,
                      std::shared_ptr<CTraceWriter> writer);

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

    CCommandObject& Inner() { return *inner_; }

private:
    template <typename Call>
    int Command(CTraceRecord::Call kind, const CCDB& cdb, Byte* received, const Byte* sent,
                std::size_t length, Call&& call);
    template <typename Call>
    auto Plain(CTraceRecord::Call kind, Call&& call);

    std::unique_ptr<CCommandObject> inner_;
    std::string transportName_;
    std::shared_ptr<CTraceWriter> writer_;
};
