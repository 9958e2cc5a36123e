/*
 * Stands in for the ASPI manager by decoding raw request blocks at fixed offsets, recording them
 * in a FakeAspiState and answering from scripted FakeAspiTarget entries keyed by (adapter,
 * target). The state is held by shared_ptr, so the test still reads it after the transport
 * destroys the manager; alive counts managers currently constructed. With completeLater, execute
 * requests return pending and complete on a detached thread, so the caller must keep the block
 * alive and wait on its event.
 */
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/AddressWord.h"
#include "device/AspiRequestBlock.h"
#include "device/CCompletionEvent.h"
#include "device/IAspiManager.h"

// An ASPI manager with scripted targets that records every request block, for the transport
// tests. Shared state outlives the manager, which the transport unloads on close.
struct FakeAspiTarget {
    std::array<Byte, 36> inquiry{};
    bool failTestUnitReady = false;
    bool failInquiry = false;
    // Answers any other command: fills data in, returns the sense key to report (0: good).
    std::function<Byte(const std::vector<Byte>& cdb, std::span<Byte> data)> handler;
};

struct FakeAspiState {
    std::mutex mutex;
    std::uint32_t supportInfo = aspi::SupportInfo(aspi::kStatusCompleted, 2);
    std::map<std::pair<int, int>, FakeAspiTarget> targets;
    std::vector<std::array<Byte, 80>> blocks;          // execute blocks as sent
    std::vector<std::pair<int, int>> positions;        // (adapter, target) of each execute
    std::vector<std::pair<Byte, Byte>> otherRequests;  // (command code, adapter)
    std::vector<int> answeringAdapters{0, 1};
    bool completeLater = false;  // answer "pending" and signal the event from another thread
    int loads = 0;
    int alive = 0;

    // Writes at most 28 bytes of text at offset 8 of the inquiry answer and leaves the other bytes
    // as they were; operator[] also creates the target, which makes executes to it find a device.
    void SetInquiry(int adapter, int target, const std::string& identification) {
        FakeAspiTarget& t = targets[{adapter, target}];
        std::memcpy(t.inquiry.data() + 8, identification.data(),
                    std::min<std::size_t>(identification.size(), 28));
    }
};

class FakeAspiManager : public IAspiManager {
public:
    explicit FakeAspiManager(std::shared_ptr<FakeAspiState> state) : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        ++state_->alive;
    }
    ~FakeAspiManager() override {
        std::lock_guard lock(state_->mutex);
        --state_->alive;
    }

    std::uint32_t GetASPI32SupportInfo() override { return state_->supportInfo; }

    std::uint32_t SendASPI32Command(Byte* block) override {
        std::unique_lock lock(state_->mutex);
        // Non-execute requests are only logged as (code, adapter) and complete exactly when the
        // adapter in byte 2 is listed in answeringAdapters.
        if (block[0] != aspi::kExecuteScsiCommand) {
            state_->otherRequests.emplace_back(block[0], block[2]);
            const bool answers =
                std::find(state_->answeringAdapters.begin(), state_->answeringAdapters.end(),
                          block[2]) != state_->answeringAdapters.end();
            block[1] = answers ? aspi::kStatusCompleted : aspi::kStatusInvalidHostAdapter;
            return block[1];
        }
        // The block is copied before any answer is written into it, so recorded blocks show what
        // the caller sent.
        std::array<Byte, 80> copy{};
        std::memcpy(copy.data(), block, 80);
        state_->blocks.push_back(copy);
        state_->positions.emplace_back(block[2], block[8]);
        const bool later = state_->completeLater;
        auto found = state_->targets.find({block[2], block[8]});
        Byte status = aspi::kStatusCompleted;
        Byte senseKey = 0;
        // An unscripted (adapter, target) reports no device and touches neither data nor sense.
        if (found == state_->targets.end()) {
            status = aspi::kStatusNoDevice;
        } else {
            // Command bytes start at offset 48 with their count in byte 21; data length, data
            // address and event address are little-endian 32-bit words, the addresses resolved
            // through address_word.
            const std::vector<Byte> cdb(block + 48, block + 48 + block[21]);
            const std::uint32_t length = block[12] | (block[13] << 8) | (block[14] << 16) |
                                         (static_cast<std::uint32_t>(block[15]) << 24);
            auto* data = static_cast<Byte*>(
                address_word::Resolve(block[16] | (block[17] << 8) | (block[18] << 16) |
                                      (static_cast<std::uint32_t>(block[19]) << 24)));
            const FakeAspiTarget& target = found->second;
            if (cdb[0] == 0x00) {
                senseKey = target.failTestUnitReady ? 6 : 0;
            } else if (cdb[0] == 0x12) {
                if (target.failInquiry) {
                    senseKey = 5;
                } else {
                    std::memcpy(data, target.inquiry.data(), std::min<std::size_t>(length, 36));
                }
            } else if (target.handler) {
                // A null data pointer gives the handler an empty span rather than the declared
                // length.
                senseKey = target.handler(cdb, std::span<Byte>(data, data ? length : 0));
            }
        }
        // A nonzero sense key turns the status into an error and writes sense bytes into the block
        // from offset 64, the key at 66.
        if (senseKey != 0) {
            status = aspi::kStatusError;
            block[64] = 0x70;
            block[66] = senseKey;
            block[76] = 0x29;
        }
        auto* event = static_cast<CCompletionEvent*>(
            address_word::Resolve(block[24] | (block[25] << 8) | (block[26] << 16) |
                                  (static_cast<std::uint32_t>(block[27]) << 24)));
        // Synchronous completion writes the status to byte 1 and returns it without signalling the
        // event.
        if (!later) {
            block[1] = status;
            return status;
        }
        // The detached thread keeps raw pointers to the block and the event, so both must outlive
        // it.
        lock.unlock();
        // Completes on another thread, as a real manager would, then signals the event.
        std::thread([block, status, event] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            block[1] = status;
            event->Set();
        }).detach();
        return aspi::kStatusPending;
    }

private:
    std::shared_ptr<FakeAspiState> state_;
};
