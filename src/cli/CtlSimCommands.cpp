#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlUsageError.h"
#include "cli/CtlCommands.h"
#include "cli/CtlParse.h"
#include "sim/CDeviceSelection.h"
#include "sim/CSimEngine.h"
#include "sim/CSimScanner.h"

// The simulated scanner's operator: paper on the tray, the cover, the keys and a double
// feed, set in its state folder so that the next command finds the scanner that way.
namespace ctl {

namespace {

// The simulator of the global options, opened on its state folder without connecting the
// tool to it.
std::unique_ptr<CSimScanner> OpenSimulator(const CCtlContext& context) {
    const CCtlGlobalOptions& options = context.Options();
    const std::filesystem::path state = options.simState.empty()
                                            ? CDeviceSelection::DefaultSimStateDir()
                                            : std::filesystem::path(options.simState);
    return std::make_unique<CSimScanner>(state, options.simConfig);
}

void PrintOperator(CCtlContext& context, CSimScanner& simulator, const std::string& done) {
    const std::uint32_t state = simulator.SensorState();
    const bool paper = (state & CSimEngine::kBitPaperOnTray) != 0;
    const bool cover = (state & CSimEngine::kBitCoverOpen) != 0;
    std::ostringstream text;
    if (!done.empty()) {
        text << done << '\n';
    }
    text << "Paper on the tray: " << (paper ? "yes" : "no") << '\n'
         << "Cover: " << (cover ? "open" : "closed") << '\n'
         << "Keys held: " << ((state & CSimEngine::kBitStopKey) ? "stop " : "")
         << ((state & CSimEngine::kBitStartKey) ? "start " : "")
         << ((state & CSimEngine::kBitPowerKey) ? "power " : "")
         << ((state &
              (CSimEngine::kBitStopKey | CSimEngine::kBitStartKey | CSimEngine::kBitPowerKey)) == 0
                 ? "none"
                 : "")
         << '\n'
         << "State folder: " << simulator.StateDir().string() << '\n';
    context.Print({{"paper_on_tray", paper},
                   {"cover_open", cover},
                   {"sensor_state", state},
                   {"state_folder", simulator.StateDir().string()}},
                  text.str());
}

void Paper(CCtlContext& context, const CCtlArguments& arguments) {
    const auto countText = arguments.Optional(0);
    int sheets = 1;
    if (arguments.Has("--stack")) {
        sheets = -1;
    } else if (countText) {
        sheets = static_cast<int>(ParseDecimal(*countText, "SHEETS", 0, 10000));
    }
    auto simulator = OpenSimulator(context);
    simulator->SetSheetsOnTray(sheets);
    PrintOperator(context, *simulator,
                  sheets < 0    ? "Put an endless stack of paper on the tray."
                  : sheets == 0 ? "Took the paper off the tray."
                                : "Put " + std::to_string(sheets) + " sheet" +
                                      (sheets == 1 ? "" : "s") + " on the tray.");
}

void Cover(CCtlContext& context, const CCtlArguments& arguments) {
    const std::string& how = arguments.At(0);
    if (how != "open" && how != "close") {
        throw CCtlUsageError("sim cover takes open or close, not '" + how + "'");
    }
    auto simulator = OpenSimulator(context);
    simulator->SetCoverOpen(how == "open");
    PrintOperator(context, *simulator, how == "open" ? "Opened the cover." : "Closed the cover.");
}

void Key(CCtlContext& context, const CCtlArguments& arguments) {
    const std::string& name = arguments.At(0);
    const int bit = name == "stop" ? 31 : name == "start" ? 30 : name == "power" ? 29 : -1;
    if (bit < 0) {
        throw CCtlUsageError("sim key takes stop, start or power, not '" + name + "'");
    }
    const bool release = arguments.Has("--release");
    auto simulator = OpenSimulator(context);
    simulator->SetKey(bit, !release);
    PrintOperator(context, *simulator,
                  (release ? "Released the " : "Holding the ") + name + " key.");
}

void DoubleFeed(CCtlContext& context, const CCtlArguments&) {
    auto simulator = OpenSimulator(context);
    simulator->SetDoubleFeedNext(true);
    PrintOperator(context, *simulator, "The next sheet is picked together with another.");
}

void Status(CCtlContext& context, const CCtlArguments&) {
    auto simulator = OpenSimulator(context);
    PrintOperator(context, *simulator, "");
}

}  // namespace

std::vector<CCtlCommand> SimCommands() {
    std::vector<CCtlCommand> commands;
    commands.push_back({{"sim", "paper"},
                        "[SHEETS]",
                        "put paper on the simulated scanner's tray",
                        "Puts SHEETS sheets (default 1; 0 takes the paper away) on the tray of\n"
                        "the simulated scanner in its state folder; every sheet it feeds takes\n"
                        "one. Works on the simulator whatever --device says.",
                        {{"--stack", "", "an endless stack instead of a number of sheets"}},
                        0,
                        1,
                        Paper});
    commands.push_back({{"sim", "cover"},
                        "open|close",
                        "open or close the simulated scanner's cover",
                        "Opens or closes the cover of the simulated scanner in its state folder.",
                        {},
                        1,
                        1,
                        Cover});
    commands.push_back({{"sim", "key"},
                        "stop|start|power",
                        "hold (or release) a key of the simulated scanner",
                        "Holds a key of the simulated scanner down until it is released with\n"
                        "--release.",
                        {{"--release", "", "release the key instead"}},
                        1,
                        1,
                        Key});
    commands.push_back({{"sim", "double-feed"},
                        "",
                        "make the simulated scanner pick two sheets at once",
                        "The next sheet the simulated scanner picks from the tray travels\n"
                        "together with a second one, as in a double feed.",
                        {},
                        0,
                        0,
                        DoubleFeed});
    commands.push_back({{"sim", "status"},
                        "",
                        "what the operator has done to the simulated scanner",
                        "Shows the tray, the cover and the held keys of the simulated scanner.",
                        {},
                        0,
                        0,
                        Status});
    return commands;
}

}  // namespace ctl
