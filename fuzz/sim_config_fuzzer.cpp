// The simulated scanner's configuration file (and the operator script in it) is read as it
// comes: any text is accepted or refused with a message, never a crash, a hang or memory
// without bound. What it accepts must also drive the scanner: the commands that read the
// configured channels, faults, texts and paper path, with the operator script played out.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "sim/CSimConfig.h"
#include "sim/CSimEngine.h"
#include "sim/CSimState.h"

namespace {

void Run(CSimEngine& engine, const CMsgBuffer& cdb, std::size_t inLength,
         std::vector<Byte> out = {}) {
    std::vector<Byte> in(inLength);
    SimExchange exchange;
    exchange.cdb = cdb.Vector();
    if (!out.empty()) {
        exchange.direction = SimDirection::Out;
        exchange.dataOut = out;
    } else if (inLength > 0) {
        exchange.direction = SimDirection::In;
        exchange.dataIn = in;
    }
    engine.Execute(exchange);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CSimConfig config;
    try {
        config = CSimConfig::Parse(text, "fuzz input");
    } catch (const std::runtime_error&) {
        return 0;
    }
    CSimState state(config);
    CSimEngine engine(config, state);
    const auto motorOn = commands::MotorRunPayload(200, false, true).Vector();
    for (long long ms : {0LL, 50LL, 1000LL, 60000LL, 1LL << 41}) {
        engine.RunOperator(std::chrono::milliseconds(ms));
        engine.Use(std::chrono::milliseconds(ms));
        Run(engine, commands::Inquiry(36), 36);
        Run(engine, commands::ReadStatus(), 16);
        Run(engine, commands::ReadAnalogReadings(), 128);
        Run(engine, commands::ReadSensorState(), 4);
        Run(engine, commands::ReadPendingText(), 8);
        Run(engine, commands::ReadServiceData(), 128);
        Run(engine, commands::ReadComponentVersion(static_cast<std::uint16_t>(ms % 7)), 24);
        Run(engine, commands::ReadScannerInformation(), 16);
        Run(engine, commands::PickMotor(), 0, motorOn);
        Run(engine, commands::MainMotor(), 0, motorOn);
        Run(engine, commands::ObjectPosition(commands::kObjectPositionFeed), 0);
        Run(engine, commands::ObjectPosition(commands::kObjectPositionEject), 0);
    }
    return 0;
}
