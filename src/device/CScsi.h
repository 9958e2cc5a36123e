#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "device/CCommandObject.h"
#include "device/IAspiManager.h"

// The ASPI transport: reaches SCSI devices through an ASPI manager. Open walks host adapters
// 0..6 and targets 0..6 (LUN 0, adapter-major, target fastest), sends TEST UNIT READY and
// INQUIRY at each position and opens the first device whose identification (INQUIRY data from
// byte 8: vendor, product, revision) begins with a wanted name of the form "ASPI\<prefix>".
// Every command then travels as one 80-byte execute-command request block; a failed command
// throws a CCmdError built from that very block, whose sense area the manager filled.
//
// Requests from several threads are admitted into the manager one at a time.
class CScsi : public CCommandObject {
public:
    // Stands for loading the manager library: nullptr when it cannot be loaded.
    using ManagerLoader = std::function<std::unique_ptr<IAspiManager>()>;

    static constexpr const char* kNamePrefix = "ASPI\\";
    static constexpr int kPositionsPerAxis = 7;  // host adapters and targets 0..6
    static constexpr std::uint32_t kStatusWordValue = 0xFFFF;

    explicit CScsi(ManagerLoader loader);
    ~CScsi() override;

    // Loads the manager and probes the 49 positions; true when a wanted device answered. The
    // manager stays loaded after a failed walk, so a rescan can still reach it.
    bool Open() override;
    // Unloads the manager and forgets the position.
    void Close() override;
    using CCommandObject::DataIn;
    using CCommandObject::DataOut;
    // On success each returns (target × 256) + 1; a failure throws CCmdError with the block.
    int DataIn(const CCDB& cdb, Byte* data, std::size_t length) override;
    int DataOut(const CCDB& cdb, const Byte* data, std::size_t length) override;
    int NoData(const CCDB& cdb) override;
    // Asks every counted host adapter to rescan its bus; does nothing unless loaded.
    void Rescan() override;
    std::uint32_t StatusWord() override { return kStatusWordValue; }

    int HostAdapter() const { return hostAdapter_; }
    int Target() const { return target_; }
    int AdapterCount() const { return adapterCount_; }
    bool Loaded() const { return manager_ != nullptr; }

private:
    int Execute(Byte directionFlag, const CCDB& cdb, Byte* data, std::size_t length);
    // The wanted name whose rest the identification begins with; nullptr when none.
    const std::string* MatchingName(const std::array<Byte, 36>& inquiry,
                                    const std::vector<std::string>& wanted) const;

    ManagerLoader loader_;
    std::unique_ptr<IAspiManager> manager_;
    // Admits one request at a time into the manager.
    std::mutex busy_;
    int adapterCount_ = 0;
    int target_ = -1;
    int hostAdapter_ = -1;
};
