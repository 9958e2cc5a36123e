/*
 * Builds a simulated scanner over a temporary state folder with a shared manual clock, and wraps
 * each command block in a SimExchange so a test sends it in one call. The constructor may write a
 * configuration file beside the folder, then calls Restart to create the scanner. Restart can be
 * called again to get a fresh scanner object on the same folder and clock. In, Out and None set
 * the direction and buffers and return a Reply whose accessors read the sense key and additional
 * sense code.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/CSimManualClock.h"
#include "sim/CSimScanner.h"
#include "support/TestPaths.h"

// A simulated scanner in a fresh state folder with a manual clock, and short ways to send it
// command blocks.
class SimRig {
public:
    struct Reply {
        SimResult result;
        std::vector<Byte> data;  // the bytes actually received
        // The sense key is the low four bits of sense byte 2, so a byte of 0x74 gives key 4.
        Byte Key() const { return result.sense[2] & 0x0F; }
        Byte Asc() const { return result.sense[12]; }
        // A good result never matches, whatever its sense bytes hold.
        bool Is(Byte key, Byte asc) const { return !result.good && Key() == key && Asc() == asc; }
    };

    explicit SimRig(const std::string& configJson = "",
                    std::chrono::milliseconds resetDelay = std::chrono::milliseconds(5))
        : clock_(std::make_shared<CSimManualClock>()) {
        if (!configJson.empty()) {
            // The file sits beside the folder, named after it with .json added: folder abc gives
            // abc.json in the same parent. It therefore lies outside the state folder, and the
            // destructor removes it.
            configPath_ = dir_.Path().parent_path() / (dir_.Path().filename().string() + ".json");
            std::ofstream(configPath_) << configJson;
        }
        Restart(resetDelay);
    }
    ~SimRig() {
        // The scanner is released before the config file is deleted.
        scanner_.reset();
        if (!configPath_.empty()) std::filesystem::remove(configPath_);
    }

    // A new scanner object on the same state folder, as a new process would make.
    void Restart(std::chrono::milliseconds resetDelay = std::chrono::milliseconds(5)) {
        // The old scanner is released before the new one opens the same folder.
        scanner_.reset();
        SimOptions options;
        options.clock = clock_;
        options.resetDelay = resetDelay;
        scanner_ = std::make_unique<CSimScanner>(dir_.Path(), configPath_, options);
    }

    Reply In(std::initializer_list<Byte> cdb, std::size_t allocation) {
        std::vector<Byte> block(cdb);
        return In(block, allocation);
    }
    Reply In(const std::vector<Byte>& cdb, std::size_t allocation) {
        Reply reply;
        // Starts as allocation bytes of 0xEE. After Execute it is cut to result.transferred, so 10
        // bytes sent into a 36-byte allocation leave 10.
        reply.data.assign(allocation, 0xEE);
        SimExchange e;
        e.cdb = cdb;
        e.direction = SimDirection::In;
        e.dataIn = reply.data;
        reply.result = scanner_->Execute(e);
        reply.data.resize(reply.result.transferred);
        return reply;
    }
    Reply Out(std::initializer_list<Byte> cdb, const std::vector<Byte>& data) {
        std::vector<Byte> block(cdb);
        return Out(block, data);
    }
    Reply Out(const std::vector<Byte>& cdb, const std::vector<Byte>& data) {
        Reply reply;
        SimExchange e;
        e.cdb = cdb;
        e.direction = SimDirection::Out;
        e.dataOut = data;
        reply.result = scanner_->Execute(e);
        return reply;
    }
    // Direction keeps the SimExchange default, and no data buffer is set.
    Reply None(std::initializer_list<Byte> cdb) {
        std::vector<Byte> block(cdb);
        Reply reply;
        SimExchange e;
        e.cdb = block;
        reply.result = scanner_->Execute(e);
        return reply;
    }

    // Waits (briefly, real time) until the scanner is back on the bus.
    bool WaitPresent(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        // Measured on the steady clock in real time, not on the rig's manual clock. It polls every
        // millisecond and returns false once limit has passed.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!scanner_->Present()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    CSimScanner& Scanner() { return *scanner_; }
    CSimManualClock& Clock() { return *clock_; }
    const std::filesystem::path& Dir() const { return dir_.Path(); }
    const std::filesystem::path& ConfigPath() const { return configPath_; }

private:
    // Declared first, so the folder exists before the constructor body uses its path.
    TestPaths::ScopedTempDir dir_;
    std::filesystem::path configPath_;
    std::shared_ptr<CSimManualClock> clock_;
    std::unique_ptr<CSimScanner> scanner_;
};

// Copies count raw bytes from offset, NULs included. The caller must keep offset + count within
// data.
inline std::string TextOf(const std::vector<Byte>& data, std::size_t offset, std::size_t count) {
    return std::string(reinterpret_cast<const char*>(data.data()) + offset, count);
}
