#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/CCommandBlock.h"
#include "device/CCmdError.h"
#include "device/CCommandObject.h"

// A transport for tests: records every command sent and answers from a script.
//
//   ScriptedTransport transport;
//   transport.Expect(commands::ReadServiceData()).Reply(page);  // next command, exact block
//   transport.Next().Sense(3, 0x80, 0x01);                     // next command, any block
//   transport.Next().ReplyShort({1, 2, 3});                    // 3 bytes, then incorrect
//                                                              // length with the residue
//   transport.Always(commands::ReadSensorState()).Reply({0x80, 0, 0, 0});  // every time
//   ... run the code under test ...
//   EXPECT_EQ(transport.Log().at(0).cdb, commands::ReadServiceData().Vector());
//   EXPECT_TRUE(transport.ScriptDone());
//
// How a command is answered:
//   1. the first step of the ordered script, when it matches the command (Expect: the exact
//      block bytes, and for a CCommandBlock also its direction and length; Next: anything);
//   2. otherwise the first Always rule that matches;
//   3. otherwise, when ordered steps remain, the test fails (ADD_FAILURE naming both blocks)
//      and the command throws a CCmdError so the code under test stops;
//   4. otherwise the default answer: success, received data left as the caller zero-filled
//      it. After Strict(), an unscripted command fails the test like case 3 instead.
//
// Every command is logged (block, direction, length, data sent, whether it failed) before it
// is answered, also when the answer is a failure. All operations are thread-safe; the
// answer of a Do step runs without the lock held, so it may itself use the transport.
class ScriptedTransport : public CCommandObject {
public:
    struct Exchange {
        std::vector<Byte> cdb;
        DataDirection direction = DataDirection::None;
        std::size_t length = 0;
        std::vector<Byte> dataOut;  // the bytes sent with data out
        bool failed = false;        // the answer threw a CCmdError
    };

    // A custom answer: sees the exchange and the receive buffer (empty unless data in).
    using Handler = std::function<void(const Exchange&, std::span<Byte> dataIn)>;

    // One scripted answer. The setters return the step so that calls can be chained.
    class Step {
    public:
        // Data in: copies the bytes into the receive buffer (at most its length; bytes beyond
        // the given ones are left alone). For other directions: success.
        Step& Reply(std::vector<Byte> bytes);
        Step& Reply(const CMsgBuffer& bytes) { return Reply(bytes.Vector()); }
        // Success without data (no data, data out, or data in left zero-filled).
        Step& Succeed();
        // Data in that ends short: copies the bytes, then throws an incorrect-length error
        // whose information field holds the residue (requested length minus bytes given).
        Step& ReplyShort(std::vector<Byte> bytes);
        // A check condition with this fixed-format sense.
        Step& Sense(Byte key, Byte asc, Byte ascq);
        // Throws this command error.
        Step& Throw(CCmdError error);
        Step& Do(Handler handler);
        // Ordered steps only: answer this many commands in a row (default 1).
        Step& Times(int count);

    private:
        friend class ScriptedTransport;
        std::function<bool(const Exchange&)> matches;
        std::string description;
        Handler answer;
        int remaining = 1;
    };

    ScriptedTransport();
    ~ScriptedTransport() override;

    // Ordered steps.
    Step& Expect(const CCommandBlock& cdb);    // same bytes, direction and length
    Step& Expect(std::vector<Byte> cdbBytes);  // same bytes
    Step& Expect(std::function<bool(const Exchange&)> predicate, std::string description);
    Step& Next();
    // Standing rules, used whenever the ordered script does not answer.
    Step& Always(const CCommandBlock& cdb);
    Step& Always(std::function<bool(const Exchange&)> predicate, std::string description);
    // Unscripted commands fail the test instead of succeeding.
    void Strict(bool strict = true);

    // True when every ordered step has been used.
    bool ScriptDone() const;
    std::vector<Exchange> Log() const;
    // The blocks sent, in order.
    std::vector<std::vector<Byte>> Blocks() const;
    void ClearLog();

    // Transport behaviour that is not a command.
    void SetOpenResult(bool result);
    void SetStatusWord(std::uint32_t status);
    void SetPresent(bool present);
    void SetNameOnOpen(std::string name);
    int OpenCount() const;
    int CloseCount() const;
    int RescanCount() const;
    bool IsOpen() const;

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

    // Fixed-format sense bytes (14) for a key, ASC and ASCQ; with a residue, the incorrect-
    // length bit is set and the residue is put in the information field.
    static std::vector<Byte> MakeSense(Byte key, Byte asc, Byte ascq,
                                       std::optional<std::uint32_t> residue = std::nullopt);

private:
    int Run(Exchange exchange, std::span<Byte> dataIn);
    Step& Add(std::deque<Step>& list, std::function<bool(const Exchange&)> matches,
              std::string description);

    mutable std::mutex mutex_;
    std::deque<Step> script_;
    std::deque<Step> rules_;
    std::vector<Exchange> log_;
    bool strict_ = false;
    bool openResult_ = true;
    bool open_ = false;
    bool present_ = true;
    std::uint32_t status_ = 0;
    std::string nameOnOpen_ = "Scripted HXD-118";
    int opens_ = 0;
    int closes_ = 0;
    int rescans_ = 0;
};
