#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "device/CCommandObject.h"
#include "device/CStiWorker.h"
#include "device/IStillImageSystem.h"
#include "device/StiRecord.h"

// The still-image transport: reaches the scanner through a still-image system. Open lists the
// system's devices and opens the first whose local name begins with a wanted name of the form
// "STI\<local name prefix>", locks it for as long as it stays open (a second process cannot
// reach it meanwhile), and every command then travels as one pass-through record through the
// device's control code 1. A failed command fetches the sense data with REQUEST SENSE and
// throws a CCmdError built from it.
//
// All calls into the system run on the system's still-image worker thread, so commands from
// several threads are carried out one at a time.
class CSTIIF : public CCommandObject {
public:
    static constexpr std::chrono::milliseconds kLockTimeout{60000};
    static constexpr std::size_t kSenseAreaSize = 64;
    // The prefix that marks a wanted name as one for this transport.
    static constexpr const char* kNamePrefix = "STI\\";

    // Which pass-through layout a command uses; asked once per command.
    using LayoutSelector = std::function<sti_record::Layout()>;

    explicit CSTIIF(std::shared_ptr<IStillImageSystem> system,
                    LayoutSelector layout = sti_record::DetectRecordLayout);
    ~CSTIIF() override;

    // Finds and opens a wanted device (creating the interface first if needed); true on
    // success. Every failure leaves the transport closed.
    bool Open() override;
    // Unlocks and releases the device, then releases the interface.
    void Close() override;
    using CCommandObject::DataIn;
    using CCommandObject::DataOut;
    // On success each returns 0; a failed command throws CCmdError with the device's sense.
    int DataIn(const CCDB& cdb, Byte* data, std::size_t length) override;
    int DataOut(const CCDB& cdb, const Byte* data, std::size_t length) override;
    int NoData(const CCDB& cdb) override;
    // Closes and opens again.
    void Rescan() override;
    // The driver's value of control code 8001h; 0 when it cannot be read.
    std::uint32_t StatusWord() override;
    // True when a device is open, or when the system lists a device matching a wanted name.
    bool WantedDevicePresent() override;

    // Creates the interface, then opens.
    bool OpenIfPresent();
    // Starts (or joins) the system's worker and its interface; false when unavailable.
    bool CreateInterface();
    // Gives the interface back; the worker ends when no transport holds it.
    void ReleaseInterface();

    bool IsOpen() const;
    bool Locked() const;
    // Set when the driver's control code 2 reported 1 at open.
    bool OptionFlag() const;

private:
    struct OpenDevice;

    std::shared_ptr<CStiWorker> Worker() const;
    // The worker and the open device as they are now (either may be empty), taken together
    // under the lock so that a concurrent close cannot pull one from under the other.
    std::pair<std::shared_ptr<CStiWorker>, std::shared_ptr<OpenDevice>> Current() const;
    // The internal name of the first listed device that matches a wanted name, and the
    // wanted name it matched; on the worker thread.
    bool FindDevice(std::string& internalName, std::string& wantedName);
    int Command(sti_record::Direction direction, const CCDB& cdb, Byte* data, std::size_t length);
    // Unlocks and releases the device on the worker thread.
    void ReleaseDevice(std::shared_ptr<CStiWorker> worker);

    std::shared_ptr<IStillImageSystem> system_;
    LayoutSelector layout_;

    // Guards the members below against a close on one thread while another issues a command.
    mutable std::mutex mutex_;
    std::shared_ptr<CStiWorker> worker_;
    std::shared_ptr<OpenDevice> device_;
};
