/*
 * Fakes the still-image system in three layers: FakeStillImageSystem creates FakeStillImage
 * instances sharing one FakeSystemState, and each instance lists the scripted devices and opens a
 * FakeStiDevice bound to that device's FakeDeviceState. A device's Escape records each call as
 * received, then answers pass-through, option and status-word codes through the sti_record helpers
 * and fails any other code. Each layer logs calling threads or lifetimes in shared state. This
 * lets tests check which thread used the interfaces, that instances were released, and that no two
 * driver calls overlapped.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/IStillImageSystem.h"
#include "device/StiRecord.h"

// A still-image system of scripted devices that records every call, for the transport tests.

// One control call as the driver received it, copied before the driver answered.
struct RecordedEscape {
    std::uint32_t code = 0;
    std::uint32_t inSize = 0;
    std::uint32_t outSize = 0;
    std::vector<Byte> input;   // the record (32 bytes for a native call) or the input buffer
    std::vector<Byte> output;  // the output buffer as the caller prepared it
    void* inPointer = nullptr;
    bool outPointerNull = true;
    std::thread::id thread;
};

// What one scripted device does and what was done to it; shared with the test.
struct FakeDeviceState {
    std::mutex mutex;
    std::vector<RecordedEscape> escapes;
    std::vector<std::vector<Byte>> commands;  // command blocks of pass-throughs, in order
    std::vector<std::chrono::milliseconds> lockTimeouts;
    int unlocks = 0;
    bool released = false;

    bool lockSucceeds = true;
    std::optional<std::uint32_t> option = 0;  // control code 2; nullopt: the call fails
    bool writeOptionSucceeds = true;
    std::vector<std::uint32_t> writtenOptions;
    // Returned for the status-word code; nullopt makes that call fail, as with option.
    std::optional<std::uint32_t> statusWord = 0x1234;
    // Answers a pass-through; the default succeeds without data.
    std::function<bool(const sti_record::PassThroughCall&)> handler =
        [](const sti_record::PassThroughCall&) { return true; };

    // Detects two calls inside the driver at once.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    // Microseconds each Escape sleeps before serving, widening the window in which a concurrent
    // call is caught; 0 skips the sleep.
    std::atomic<int> slowMicros{0};
};

class FakeStiDevice : public IStiDevice {
public:
    explicit FakeStiDevice(std::shared_ptr<FakeDeviceState> state) : state_(std::move(state)) {}
    // Several interfaces created for one listed device share and set the same flag.
    ~FakeStiDevice() override {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
    }

    bool LockDevice(std::chrono::milliseconds timeout) override {
        std::lock_guard lock(state_->mutex);
        state_->lockTimeouts.push_back(timeout);
        return state_->lockSucceeds;
    }
    bool UnLockDevice() override {
        std::lock_guard lock(state_->mutex);
        ++state_->unlocks;
        return true;
    }
    bool Escape(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                std::uint32_t outSize, std::uint32_t* returned) override {
        // fetch_add returns the count before this call, so any value but 0 means another Escape is
        // still inside; overlapped stays set once tripped.
        if (state_->inside.fetch_add(1) != 0) {
            state_->overlapped = true;
        }
        if (const int micros = state_->slowMicros.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(micros));
        }
        const bool result = Serve(code, in, inSize, out, outSize, returned);
        state_->inside.fetch_sub(1);
        return result;
    }

private:
    bool Serve(std::uint32_t code, void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
               std::uint32_t* returned) {
        RecordedEscape record;
        record.code = code;
        record.inSize = inSize;
        record.outSize = outSize;
        record.inPointer = in;
        record.outPointerNull = out == nullptr;
        record.thread = std::this_thread::get_id();
        // A native pass-through arrives with zero size, so a fixed kNativeRecordSize bytes are
        // copied; otherwise exactly inSize bytes when there is input.
        if (code == sti_record::kControlPassThrough && inSize == 0 && in != nullptr) {
            const Byte* bytes = static_cast<const Byte*>(in);
            record.input.assign(bytes, bytes + sti_record::kNativeRecordSize);
        } else if (in != nullptr && inSize > 0) {
            const Byte* bytes = static_cast<const Byte*>(in);
            record.input.assign(bytes, bytes + inSize);
        }
        // Copied before serving, so it holds what the caller prepared, not the answer.
        if (out != nullptr) {
            const Byte* bytes = static_cast<const Byte*>(out);
            record.output.assign(bytes, bytes + outSize);
        }
        std::unique_lock lock(state_->mutex);
        state_->escapes.push_back(std::move(record));
        switch (code) {
            case sti_record::kControlPassThrough: {
                // The handler is copied and the lock dropped before serving because the callback
                // relocks the mutex to record the command block, and std::mutex is not recursive.
                auto handler = state_->handler;
                lock.unlock();
                return sti_record::ServePassThrough(
                    in, inSize, out, outSize, returned,
                    [this, &handler](const sti_record::PassThroughCall& call) {
                        {
                            std::lock_guard inner(state_->mutex);
                            state_->commands.emplace_back(call.cdb.begin(), call.cdb.end());
                        }
                        return handler(call);
                    });
            }
            case sti_record::kControlReadOption:
                // A missing option fails the call before the helper is reached.
                return state_->option && sti_record::ServeControlRead(*state_->option, in, inSize,
                                                                      out, outSize, returned);
            case sti_record::kControlStatusWord:
                return state_->statusWord &&
                       sti_record::ServeControlRead(*state_->statusWord, in, inSize, out, outSize,
                                                    returned);
            case sti_record::kControlWriteOption:
                // A decodable value is recorded even when writeOptionSucceeds makes the call fail.
                if (auto value = sti_record::DecodeControlWrite(in, inSize)) {
                    state_->writtenOptions.push_back(*value);
                }
                return state_->writeOptionSucceeds;
            default:
                return false;
        }
    }

    std::shared_ptr<FakeDeviceState> state_;
};

struct FakeListedDevice {
    std::string internalName;
    std::string localName;
    std::shared_ptr<FakeDeviceState> state = std::make_shared<FakeDeviceState>();
    // When false, CreateDevice still logs the name but returns null for this entry.
    bool createSucceeds = true;
};

// Shared by the system and every interface it creates.
struct FakeSystemState {
    std::mutex mutex;
    std::vector<FakeListedDevice> devices;
    bool listSucceeds = true;
    bool instanceAvailable = true;
    int instancesCreated = 0;
    int instancesAlive = 0;
    std::vector<std::string> created;  // internal names asked for, in order
    std::vector<std::thread::id> threads;
};

class FakeStillImage : public IStillImage {
public:
    explicit FakeStillImage(std::shared_ptr<FakeSystemState> state) : state_(std::move(state)) {}
    ~FakeStillImage() override {
        std::lock_guard lock(state_->mutex);
        --state_->instancesAlive;
        state_->threads.push_back(std::this_thread::get_id());
    }
    // On failure the caller's vector is left untouched; on success it is replaced by the scripted
    // list in order.
    bool GetDeviceList(std::vector<StiDeviceInformation>& devices) override {
        std::lock_guard lock(state_->mutex);
        state_->threads.push_back(std::this_thread::get_id());
        if (!state_->listSucceeds) {
            return false;
        }
        devices.clear();
        for (const FakeListedDevice& device : state_->devices) {
            devices.push_back({device.internalName, device.localName});
        }
        return true;
    }
    std::unique_ptr<IStiDevice> CreateDevice(const std::string& internalName) override {
        std::lock_guard lock(state_->mutex);
        state_->threads.push_back(std::this_thread::get_id());
        state_->created.push_back(internalName);
        // The first entry with this name that can be created wins; the name is logged in created
        // whether or not one matches.
        for (const FakeListedDevice& device : state_->devices) {
            if (device.internalName == internalName && device.createSucceeds) {
                return std::make_unique<FakeStiDevice>(device.state);
            }
        }
        return nullptr;
    }

private:
    std::shared_ptr<FakeSystemState> state_;
};

class FakeStillImageSystem : public IStillImageSystem {
public:
    std::shared_ptr<FakeSystemState> state = std::make_shared<FakeSystemState>();

    // An unavailable instance returns null without counting, so instancesCreated counts only
    // successes; instancesAlive falls in the instance's destructor.
    std::unique_ptr<IStillImage> CreateInstance() override {
        std::lock_guard lock(state->mutex);
        state->threads.push_back(std::this_thread::get_id());
        if (!state->instanceAvailable) {
            return nullptr;
        }
        ++state->instancesCreated;
        ++state->instancesAlive;
        return std::make_unique<FakeStillImage>(state);
    }

    // The reference points into the devices vector, so set the entry up before the next Add, which
    // may move it.
    FakeListedDevice& Add(std::string internalName, std::string localName) {
        std::lock_guard lock(state->mutex);
        state->devices.push_back({std::move(internalName), std::move(localName)});
        return state->devices.back();
    }
};
