/*
 * Turns a JSON text into a CSimConfig for the simulator, checking the type and range of every
 * value and refusing unknown keys at every level. Load picks the source: an empty path gives the
 * default configuration, "seed:N" becomes the text {"unitSeed": N} when no such file exists, and
 * anything else is read through CInputFile. Parse parses the JSON and ParseInto walks the root
 * keys in a fixed order, starting with unitSeed so that every explicit key overrides what the seed
 * drew. Small helpers convert one value each and throw ConfigError naming the dotted key path. The
 * public entry points rewrap these errors as std::runtime_error prefixed with "simulator " and the
 * origin.
 */
#include "sim/CSimConfig.h"

#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/CInputFile.h"
#include "sim/CSimPopulation.h"
#include "sim/SimFiles.h"

namespace {

using nlohmann::json;

// Reports a problem with one key of the configuration.
class ConfigError : public std::runtime_error {
public:
    // The message is "key: problem". For example, key "dfd.noise" and problem "must be a number"
    // give "dfd.noise: must be a number".
    ConfigError(const std::string& key, const std::string& problem)
        : std::runtime_error(key + ": " + problem) {}
};

// Builds the dotted path used in messages. Join("faults[2]", "kind") gives "faults[2].kind", and
// an empty parent gives the bare key, so top-level keys read "serial" rather than ".serial".
std::string Join(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
}

// Accepts only JSON integers: a value written as 3.0 is a floating number and is refused even
// though it is whole. The bounds min and max are inclusive.
long long Integer(const json& value, const std::string& key, long long min, long long max) {
    if (!value.is_number_integer() && !value.is_number_unsigned()) {
        throw ConfigError(key, "must be a whole number");
    }
    long long n = 0;
    if (value.is_number_unsigned()) {
        const auto u = value.get<unsigned long long>();
        // An unsigned JSON value above the largest long long would wrap when cast, so it is
        // refused here before the cast.
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            throw ConfigError(key, "is out of range");
        }
        n = static_cast<long long>(u);
    } else {
        n = value.get<long long>();
    }
    if (n < min || n > max) {
        throw ConfigError(
            key, "must lie between " + std::to_string(min) + " and " + std::to_string(max));
    }
    return n;
}

// A number written as JSON number or as a hexadecimal text ("0E20", "0x0E20").
long long IntegerOrHex(const json& value, const std::string& key, long long min, long long max) {
    // Text is always read as hexadecimal, with or without the prefix. So "20" yields 32, while the
    // JSON number 20 (handled by Integer below) yields 20.
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        // Only one prefix is stripped, so "0x0x1" fails the digit check below.
        if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
            text = text.substr(2);
        }
        // The digit-only check keeps std::stoll from meeting signs, spaces or other characters.
        // The cap of eight digits keeps the largest value at 0xFFFFFFFF, so the conversion cannot
        // overflow a long long.
        if (text.empty() || text.size() > 8 ||
            text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            throw ConfigError(key, "must be a number or a hexadecimal text");
        }
        const long long n = std::stoll(text, nullptr, 16);
        if (n < min || n > max) {
            throw ConfigError(key, "is out of range");
        }
        return n;
    }
    return Integer(value, key, min, max);
}

// The length is counted in bytes of the std::string, so a multibyte UTF-8 character uses more than
// one of maxLength.
std::string Text(const json& value, const std::string& key, std::size_t maxLength) {
    if (!value.is_string()) {
        throw ConfigError(key, "must be a text");
    }
    std::string text = value.get<std::string>();
    if (text.size() > maxLength) {
        throw ConfigError(key, "must have at most " + std::to_string(maxLength) + " characters");
    }
    return text;
}

bool Boolean(const json& value, const std::string& key) {
    if (!value.is_boolean()) {
        throw ConfigError(key, "must be true or false");
    }
    return value.get<bool>();
}

// Integers pass as well and are converted to double.
double Real(const json& value, const std::string& key) {
    if (!value.is_number()) {
        throw ConfigError(key, "must be a number");
    }
    return value.get<double>();
}

// An empty key stands for the root object and is reported as "configuration".
void RequireObject(const json& value, const std::string& key) {
    if (!value.is_object()) {
        throw ConfigError(key.empty() ? "configuration" : key, "must be an object");
    }
}

void RequireArray(const json& value, const std::string& key) {
    if (!value.is_array()) {
        throw ConfigError(key, "must be a list");
    }
}

// Every key of an object must be known, so that a misspelt key is reported rather than
// silently ignored.
void RequireKnownKeys(const json& object, const std::string& parent,
                      std::initializer_list<const char*> known) {
    // Only key names are checked here, not whether required keys are present; each caller checks
    // required keys itself.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = false;
        for (const char* k : known) {
            found = found || it.key() == k;
        }
        if (!found) {
            throw ConfigError(Join(parent, it.key()), "is not a known key");
        }
    }
}

// "28", "28/8C", "FF/52": an operation code with an optional data type code or sub-code.
void ParseCommand(const json& value, const std::string& key, CSimConfig::Fault& fault) {
    // At most five characters, as in "FF/52". Both halves go through IntegerOrHex as texts, so
    // they are always hexadecimal: "28/8C" sets operationCode 0x28 (40) and sub 0x8C (140). A text
    // longer than five, such as "0x28/8C", is refused by Text.
    const std::string text = Text(value, key, 5);
    const auto slash = text.find('/');
    const std::string op = text.substr(0, slash);
    // Wrapping the substring in json makes IntegerOrHex take its text path. An empty part, as in
    // "/8C", fails its empty check.
    fault.operationCode = static_cast<Byte>(IntegerOrHex(json(op), key, 0, 255));
    // Without a slash, sub keeps whatever value the Fault already held.
    if (slash != std::string::npos) {
        fault.sub = static_cast<Byte>(IntegerOrHex(json(text.substr(slash + 1)), key, 0, 255));
    }
}

// "code" is required and must be exactly four characters: Text caps it at four and the size check
// refuses shorter ones. A missing or null "time" leaves the record's date fields at their
// defaults.
CSimConfig::ErrorRecord ParseErrorRecord(const json& value, const std::string& key) {
    RequireObject(value, key);
    RequireKnownKeys(value, key, {"time", "code"});
    CSimConfig::ErrorRecord record;
    if (!value.contains("code")) {
        throw ConfigError(Join(key, "code"), "is missing");
    }
    record.code = Text(value["code"], Join(key, "code"), 4);
    if (record.code.size() != 4) {
        throw ConfigError(Join(key, "code"), "must have four characters");
    }
    if (value.contains("time") && !value["time"].is_null()) {
        const std::string time = Text(value["time"], Join(key, "time"), 19);
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        char tail = 0;
        // sscanf returns 6 only when all six fields are read and no character follows. Any
        // trailing character fills tail and makes the count 7. Since %2d reads up to two digits,
        // "2023-1-5 1:2:3" is also accepted. Each field is checked only against its own range.
        if (std::sscanf(time.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s,
                        &tail) != 6 ||
            y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
            s > 59 || h < 0 || mi < 0 || s < 0) {
            throw ConfigError(Join(key, "time"), "must read YYYY-MM-DD hh:mm:ss");
        }
        record.year = static_cast<std::uint16_t>(y);
        record.month = static_cast<Byte>(mo);
        record.day = static_cast<Byte>(d);
        record.hour = static_cast<Byte>(h);
        record.minute = static_cast<Byte>(mi);
        record.second = static_cast<Byte>(s);
    }
    return record;
}

// The four names map to fixed bit numbers. Any other string is refused, including a digit string
// such as "5"; a JSON number is taken as a decimal bit number from 0 to 31.
int KeyBit(const json& value, const std::string& key) {
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        if (name == "stop") return 31;
        if (name == "start") return 30;
        if (name == "power") return 29;
        if (name == "registration") return 1;
        throw ConfigError(key, "must be stop, start, power, registration or a bit number");
    }
    return static_cast<int>(Integer(value, key, 0, 31));
}

// "kind" decides which other keys are required. Keys that belong to another kind pass
// RequireKnownKeys but are ignored rather than refused.
CSimConfig::Fault ParseFault(const json& value, const std::string& key) {
    RequireObject(value, key);
    RequireKnownKeys(value, key,
                     {"kind", "command", "use", "times", "sense", "code", "bytes", "at"});
    CSimConfig::Fault fault;
    if (!value.contains("kind")) {
        throw ConfigError(Join(key, "kind"), "is missing");
    }
    const std::string kind = Text(value["kind"], Join(key, "kind"), 32);
    if (kind == "sense") {
        fault.kind = CSimConfig::FaultKind::Sense;
    } else if (kind == "hardwareError") {
        fault.kind = CSimConfig::FaultKind::HardwareError;
    } else if (kind == "disconnect") {
        fault.kind = CSimConfig::FaultKind::Disconnect;
    } else if (kind == "flashWriteLost") {
        fault.kind = CSimConfig::FaultKind::FlashWriteLost;
        // flashWriteLost comes with a preset operation code, so its "command" is optional. If
        // "command" is given, it overrides the preset.
        fault.operationCode = 0x2D;
    } else if (kind == "shortRead") {
        fault.kind = CSimConfig::FaultKind::ShortRead;
    } else {
        throw ConfigError(Join(key, "kind"),
                          "must be sense, hardwareError, disconnect, flashWriteLost or shortRead");
    }
    // A disconnect reads only "at", storing the n-th command in use, and returns before command,
    // use and times are read.
    if (fault.kind == CSimConfig::FaultKind::Disconnect) {
        if (!value.contains("at")) {
            throw ConfigError(Join(key, "at"), "is missing (the n-th command)");
        }
        fault.use = static_cast<int>(Integer(value["at"], Join(key, "at"), 1, 1 << 30));
        return fault;
    }
    if (value.contains("command")) {
        ParseCommand(value["command"], Join(key, "command"), fault);
    } else if (fault.kind != CSimConfig::FaultKind::FlashWriteLost) {
        throw ConfigError(Join(key, "command"), "is missing");
    }
    // "use" and "times" are optional and range from 1 to 2^30 (1073741824). When absent, they keep
    // the Fault defaults.
    if (value.contains("use")) {
        fault.use = static_cast<int>(Integer(value["use"], Join(key, "use"), 1, 1 << 30));
    }
    if (value.contains("times")) {
        fault.times = static_cast<int>(Integer(value["times"], Join(key, "times"), 1, 1 << 30));
    }
    switch (fault.kind) {
        case CSimConfig::FaultKind::Sense: {
            const std::string senseKey = Join(key, "sense");
            if (!value.contains("sense")) {
                throw ConfigError(senseKey, "is missing ([key, asc, ascq])");
            }
            const json& sense = value["sense"];
            RequireArray(sense, senseKey);
            // Each of the three elements may be a JSON number or a hexadecimal text. The sense key
            // is limited to 0..15, while asc and ascq take a full byte.
            if (sense.size() != 3) {
                throw ConfigError(senseKey, "must hold key, asc and ascq");
            }
            fault.sense.key = static_cast<Byte>(IntegerOrHex(sense[0], senseKey, 0, 15));
            fault.sense.asc = static_cast<Byte>(IntegerOrHex(sense[1], senseKey, 0, 255));
            fault.sense.ascq = static_cast<Byte>(IntegerOrHex(sense[2], senseKey, 0, 255));
            break;
        }
        case CSimConfig::FaultKind::HardwareError:
            if (!value.contains("code")) {
                throw ConfigError(Join(key, "code"), "is missing");
            }
            // The upper bound 0xFFFFFFFF matches the eight-digit cap of a hexadecimal text, so any
            // valid text fits the uint32_t.
            fault.hardwareCode = static_cast<std::uint32_t>(
                IntegerOrHex(value["code"], Join(key, "code"), 0, 0xFFFFFFFFLL));
            break;
        case CSimConfig::FaultKind::ShortRead:
            if (!value.contains("bytes")) {
                throw ConfigError(Join(key, "bytes"), "is missing");
            }
            // The byte count may be zero and reaches at most 2^24 (16777216).
            fault.shortBytes =
                static_cast<std::size_t>(Integer(value["bytes"], Join(key, "bytes"), 0, 1 << 24));
            break;
        default:
            break;
    }
    return fault;
}

// This one table serves both ParseStep and OperatorStepsText. A new action needs an entry here,
// and the list of names in ParseStep's error text must be updated by hand.
const std::map<std::string, CSimConfig::OperatorAction> kActions = {
    {"pressKey", CSimConfig::OperatorAction::PressKey},
    {"bounceKey", CSimConfig::OperatorAction::BounceKey},
    {"paperOnTray", CSimConfig::OperatorAction::PaperOnTray},
    {"coverOpen", CSimConfig::OperatorAction::CoverOpen},
    {"paperJam", CSimConfig::OperatorAction::PaperJam},
    {"doubleFeed", CSimConfig::OperatorAction::DoubleFeed},
    {"registrationSensorCovered", CSimConfig::OperatorAction::RegistrationSensorCovered},
    {"exitSensorCovered", CSimConfig::OperatorAction::ExitSensorCovered},
    {"feedByHand", CSimConfig::OperatorAction::FeedByHand},
    {"blankSheets", CSimConfig::OperatorAction::BlankSheets}};

// "at" and "action" are required. "key" is allowed only for pressKey and bounceKey; "count", "on"
// and "off" only for bounceKey; "value" and "duration" for every action. Optional keys that are
// absent keep the OperatorStep defaults.
CSimConfig::OperatorStep ParseStep(const json& value, const std::string& key) {
    RequireObject(value, key);
    RequireKnownKeys(value, key,
                     {"at", "action", "key", "value", "duration", "count", "on", "off"});
    CSimConfig::OperatorStep step;
    if (!value.contains("at") || !value.contains("action")) {
        throw ConfigError(key, "needs \"at\" and \"action\"");
    }
    // Times are in milliseconds from 0 to 2^40.
    step.atMs = Integer(value["at"], Join(key, "at"), 0, 1LL << 40);
    const std::string action = Text(value["action"], Join(key, "action"), 32);
    using Action = CSimConfig::OperatorAction;
    const auto found = kActions.find(action);
    if (found == kActions.end()) {
        throw ConfigError(Join(key, "action"),
                          "must be pressKey, bounceKey, paperOnTray, coverOpen, paperJam, "
                          "doubleFeed, registrationSensorCovered, exitSensorCovered, "
                          "feedByHand or blankSheets");
    }
    step.action = found->second;
    const bool keyAction = step.action == Action::PressKey || step.action == Action::BounceKey;
    if (keyAction) {
        if (!value.contains("key")) {
            throw ConfigError(Join(key, "key"), "is missing");
        }
        // The key is either a name that KeyBit knows or a bit number.
        step.bit = KeyBit(value["key"], Join(key, "key"));
    } else if (value.contains("key")) {
        throw ConfigError(Join(key, "key"), "belongs to pressKey and bounceKey only");
    }
    for (const char* bounceKey : {"count", "on", "off"}) {
        if (value.contains(bounceKey) && step.action != Action::BounceKey) {
            throw ConfigError(Join(key, bounceKey), "belongs to bounceKey only");
        }
    }
    if (value.contains("value")) {
        step.value = Boolean(value["value"], Join(key, "value"));
    }
    if (value.contains("duration")) {
        step.durationMs = Integer(value["duration"], Join(key, "duration"), 0, 1LL << 40);
    }
    if (value.contains("count")) {
        // A bounce repeats from 1 to 1000 times. Each on and off phase lasts 1 to 60000 ms.
        step.count = static_cast<int>(Integer(value["count"], Join(key, "count"), 1, 1000));
    }
    if (value.contains("on")) {
        step.onMs = Integer(value["on"], Join(key, "on"), 1, 60000);
    }
    if (value.contains("off")) {
        step.offMs = Integer(value["off"], Join(key, "off"), 1, 60000);
    }
    return step;
}

// Keys are handled in the order of the code below, not the order of the text. The order matters
// twice: unitSeed comes first, and the paperPath check sees values already set by the seed. Lists
// such as components, errorLog and pendingTexts are cleared and replaced, while adWaves, faults
// and operator are appended to.
void ParseInto(const json& root, CSimConfig& config) {
    RequireObject(root, "");
    RequireKnownKeys(root, "",
                     {"identity",
                      "components",
                      "serial",
                      "counters",
                      "sensorType",
                      "sensorTypeSecond",
                      "sensorPositionCorrection",
                      "sleepTime",
                      "maxDocumentLength",
                      "powerOffTime",
                      "userScaleRate",
                      "scaleRate",
                      "errorLog",
                      "adChannels",
                      "feedSensor",
                      "dfd",
                      "pendingTexts",
                      "resetDelayMs",
                      "lockWaitMs",
                      "commandLog",
                      "flash",
                      "faults",
                      "operator",
                      "imaging",
                      "unitSeed",
                      "paperPath",
                      "adWaves",
                      "commandLatencyMs",
                      "ledIdleOffMs"});
    // A unit drawn from a seed first; every other key then overrides what it drew.
    if (root.contains("unitSeed")) {
        // The seed ranges from 0 to 2^53.
        config.unitSeed =
            static_cast<std::uint64_t>(Integer(root["unitSeed"], "unitSeed", 0, 1LL << 53));
        CSimPopulation::DrawUnit(*config.unitSeed, config);
    }
    if (root.contains("imaging")) {
        try {
            // SimImaging::Parse starts from the current imaging settings, which may come from the
            // seed. Because ConfigError is itself a std::runtime_error, any error thrown inside is
            // also caught and gets the "imaging" prefix.
            config.imaging = SimImaging::Parse(root["imaging"], config.imaging);
        } catch (const std::runtime_error& e) {
            throw ConfigError("imaging", e.what());
        }
    }
    if (root.contains("identity")) {
        const json& id = root["identity"];
        RequireObject(id, "identity");
        RequireKnownKeys(id, "identity", {"vendor", "product", "revision", "bootRevision"});
        if (id.contains("vendor")) config.vendor = Text(id["vendor"], "identity.vendor", 8);
        if (id.contains("product")) config.product = Text(id["product"], "identity.product", 16);
        if (id.contains("revision")) {
            config.revision = Text(id["revision"], "identity.revision", 4);
            // An empty revision is allowed, but a non-empty one must not begin with 'B'.
            // bootRevision, in contrast, must be non-empty and begin with 'B'.
            if (!config.revision.empty() && config.revision[0] == 'B') {
                throw ConfigError("identity.revision",
                                  "must not start with B (the boot program's mark)");
            }
        }
        if (id.contains("bootRevision")) {
            config.bootRevision = Text(id["bootRevision"], "identity.bootRevision", 4);
            if (config.bootRevision.empty() || config.bootRevision[0] != 'B') {
                throw ConfigError("identity.bootRevision", "must start with B");
            }
        }
    }
    if (root.contains("components")) {
        const json& list = root["components"];
        RequireArray(list, "components");
        // The list replaces the previous components rather than adding to them.
        config.components.clear();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string key = "components[" + std::to_string(i) + "]";
            RequireObject(list[i], key);
            RequireKnownKeys(list[i], key, {"name", "version"});
            CSimConfig::Component c;
            // A missing "name" or "version" defaults to an empty text, but at least one of the two
            // must be non-empty.
            c.name = Text(list[i].value("name", json("")), Join(key, "name"), 16);
            c.version = Text(list[i].value("version", json("")), Join(key, "version"), 8);
            if (c.name.empty() && c.version.empty()) {
                throw ConfigError(key, "needs a name or a version");
            }
            config.components.push_back(c);
        }
        // The count is checked only after every entry has been validated, so a malformed entry is
        // reported before an overlong list.
        if (config.components.size() > 100) {
            throw ConfigError("components", "may hold at most 100 entries");
        }
    }
    if (root.contains("serial")) config.serial = Text(root["serial"], "serial", 16);
    if (root.contains("counters")) {
        const json& counters = root["counters"];
        RequireObject(counters, "counters");
        // Keys of "counters" are decimal offsets, and only the thirteen listed here are accepted.
        // Only the offsets given are set.
        static constexpr int kOffsets[] = {4, 8, 28, 32, 36, 40, 64, 68, 72, 76, 80, 84, 88};
        for (auto it = counters.begin(); it != counters.end(); ++it) {
            const std::string key = Join("counters", it.key());
            int offset = -1;
            try {
                std::size_t used = 0;
                // Comparing used with the key length refuses keys with trailing characters, such
                // as "4x".
                offset = std::stoi(it.key(), &used);
                if (used != it.key().size()) offset = -1;
            } catch (const std::exception&) {
                offset = -1;
            }
            bool known = false;
            for (int o : kOffsets) known = known || o == offset;
            if (!known) {
                throw ConfigError(key,
                                  "must be the offset of a counter (4, 8, 28 .. 40, 64 .. 88)");
            }
            config.counters[offset] =
                static_cast<std::uint32_t>(Integer(it.value(), key, 0, 0xFFFFFFFFLL));
        }
    }
    if (root.contains("sensorType")) {
        config.sensorType = static_cast<Byte>(Integer(root["sensorType"], "sensorType", 0, 255));
    }
    if (root.contains("sensorTypeSecond")) {
        config.sensorTypeSecond =
            static_cast<Byte>(Integer(root["sensorTypeSecond"], "sensorTypeSecond", 0, 255));
    }
    if (root.contains("sensorPositionCorrection")) {
        config.sensorPositionCorrection = static_cast<std::int32_t>(Integer(
            root["sensorPositionCorrection"], "sensorPositionCorrection", INT32_MIN, INT32_MAX));
    }
    if (root.contains("sleepTime")) {
        config.sleepTime =
            static_cast<std::uint32_t>(Integer(root["sleepTime"], "sleepTime", 0, 0xFFFFFFFFLL));
    }
    if (root.contains("maxDocumentLength")) {
        config.maxDocumentLength = static_cast<std::uint32_t>(
            Integer(root["maxDocumentLength"], "maxDocumentLength", 0, 0xFFFFFFFFLL));
    }
    if (root.contains("powerOffTime")) {
        config.powerOffTime = static_cast<std::uint32_t>(
            Integer(root["powerOffTime"], "powerOffTime", 0, 0xFFFFFFFFLL));
    }
    if (root.contains("userScaleRate")) {
        config.userScaleRate =
            static_cast<std::uint16_t>(Integer(root["userScaleRate"], "userScaleRate", 0, 0xFFFF));
    }
    if (root.contains("scaleRate")) {
        config.scaleRate =
            static_cast<std::uint16_t>(Integer(root["scaleRate"], "scaleRate", 0, 0xFFFF));
    }
    if (root.contains("errorLog")) {
        const json& list = root["errorLog"];
        RequireArray(list, "errorLog");
        config.errorLog.clear();
        for (std::size_t i = 0; i < list.size(); ++i) {
            config.errorLog.push_back(
                ParseErrorRecord(list[i], "errorLog[" + std::to_string(i) + "]"));
        }
        if (config.errorLog.size() > 64) {
            throw ConfigError("errorLog", "may hold at most 64 records");
        }
    }
    if (root.contains("adChannels")) {
        const json& list = root["adChannels"];
        RequireArray(list, "adChannels");
        // All sixteen channels must be given together. The error key carries no index, so it names
        // the list rather than the faulty element.
        if (list.size() != 16) {
            throw ConfigError("adChannels", "must hold 16 values");
        }
        for (std::size_t i = 0; i < 16; ++i) {
            config.adChannels[i] = static_cast<Byte>(Integer(list[i], "adChannels", 0, 255));
        }
    }
    if (root.contains("feedSensor")) {
        const json& fs = root["feedSensor"];
        RequireObject(fs, "feedSensor");
        RequireKnownKeys(fs, "feedSensor", {"empty", "paper"});
        if (fs.contains("empty")) {
            config.feedSensorEmpty =
                static_cast<std::uint16_t>(Integer(fs["empty"], "feedSensor.empty", 0, 0xFFFF));
        }
        if (fs.contains("paper")) {
            config.feedSensorPaper =
                static_cast<std::uint16_t>(Integer(fs["paper"], "feedSensor.paper", 0, 0xFFFF));
        }
    }
    if (root.contains("dfd")) {
        const json& dfd = root["dfd"];
        RequireObject(dfd, "dfd");
        RequireKnownKeys(
            dfd, "dfd",
            {"readingAtZero", "readingPerStep", "emptyReading", "detectionValue", "coefficientBase",
             "coefficientSlope", "paperThicknessUm", "attenuationUm", "noise"});
        // Sets target only when the key is present and refuses values outside the inclusive range.
        // std::to_string prints six decimals, so a bad noise reads "dfd.noise: must lie between
        // 0.000000 and 100.000000".
        const auto real = [&dfd](const char* name, double min, double max, double& target) {
            if (dfd.contains(name)) {
                const std::string key = std::string("dfd.") + name;
                target = Real(dfd[name], key);
                if (!(target >= min && target <= max)) {
                    throw ConfigError(key, "must lie between " + std::to_string(min) + " and " +
                                               std::to_string(max));
                }
            }
        };
        real("coefficientSlope", 0.01, 100, config.dfdCoefficientSlope);
        real("paperThicknessUm", 1, 10000, config.dfdPaperThicknessUm);
        real("attenuationUm", 1, 100000, config.dfdAttenuationUm);
        real("noise", 0, 100, config.dfdNoise);
        if (dfd.contains("emptyReading")) {
            config.dfdEmptyReading =
                static_cast<int>(Integer(dfd["emptyReading"], "dfd.emptyReading", 0, 255));
        }
        if (dfd.contains("readingAtZero")) {
            config.dfdReadingAtZero =
                static_cast<int>(Integer(dfd["readingAtZero"], "dfd.readingAtZero", 0, 255));
        }
        if (dfd.contains("readingPerStep")) {
            // Unlike emptyReading and readingAtZero, this reading may be fractional, though it has
            // the same 0..255 range.
            config.dfdReadingPerStep = Real(dfd["readingPerStep"], "dfd.readingPerStep");
            if (!(config.dfdReadingPerStep >= 0.0 && config.dfdReadingPerStep <= 255.0)) {
                throw ConfigError("dfd.readingPerStep", "must lie between 0 and 255");
            }
        }
        if (dfd.contains("detectionValue")) {
            config.dfdDetectionValue =
                static_cast<Byte>(Integer(dfd["detectionValue"], "dfd.detectionValue", 0, 255));
        }
        if (dfd.contains("coefficientBase")) {
            config.dfdCoefficientBase =
                static_cast<int>(Integer(dfd["coefficientBase"], "dfd.coefficientBase", 0, 0xFFFF));
        }
    }
    if (root.contains("pendingTexts")) {
        const json& list = root["pendingTexts"];
        RequireArray(list, "pendingTexts");
        config.pendingTexts.clear();
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Each text has 1 to 8 characters, and the whole list is replaced.
            const std::string text = Text(list[i], "pendingTexts", 8);
            if (text.empty()) {
                throw ConfigError("pendingTexts", "must not hold an empty text");
            }
            config.pendingTexts.push_back(text);
        }
    }
    if (root.contains("paperPath")) {
        const json& path = root["paperPath"];
        RequireObject(path, "paperPath");
        RequireKnownKeys(path, "paperPath",
                         {"speedMmPerS", "entryMm", "registrationMm", "plateMm", "exitMm"});
        auto& p = config.paperPath;
        // Pairs each key with the field it sets, so one loop applies the same rule, above 0 and at
        // most 10000, to all five.
        const std::pair<const char*, double*> fields[] = {{"speedMmPerS", &p.speedMmPerS},
                                                          {"entryMm", &p.entryMm},
                                                          {"registrationMm", &p.registrationMm},
                                                          {"plateMm", &p.plateMm},
                                                          {"exitMm", &p.exitMm}};
        for (const auto& [name, target] : fields) {
            if (path.contains(name)) {
                const std::string key = std::string("paperPath.") + name;
                *target = Real(path[name], key);
                if (!(*target > 0 && *target <= 10000)) {
                    throw ConfigError(key, "must lie above 0 and at most 10000");
                }
            }
        }
        // The order is checked on the merged values, including fields this JSON did not set.
        // Giving only "exitMm" smaller than the current plateMm therefore fails. Equal positions
        // are refused: entry 10, registration 50, plate 120, exit 300 passes, but registration
        // equal to plate does not.
        if (!(p.entryMm < p.registrationMm && p.registrationMm < p.plateMm &&
              p.plateMm < p.exitMm)) {
            throw ConfigError(
                "paperPath",
                "the sensors must follow each other: entry, registration, plate, exit");
        }
    }
    if (root.contains("adWaves")) {
        const json& list = root["adWaves"];
        RequireArray(list, "adWaves");
        // Each wave needs a channel from 0 to 15. Amplitude and period are optional and keep the
        // AdWave defaults. The period has a lower bound of 1 and no upper bound.
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string key = "adWaves[" + std::to_string(i) + "]";
            RequireObject(list[i], key);
            RequireKnownKeys(list[i], key, {"channel", "amplitude", "periodMs"});
            CSimConfig::AdWave wave;
            if (!list[i].contains("channel")) {
                throw ConfigError(Join(key, "channel"), "is missing");
            }
            wave.channel =
                static_cast<int>(Integer(list[i]["channel"], Join(key, "channel"), 0, 15));
            if (list[i].contains("amplitude")) {
                wave.amplitude = Real(list[i]["amplitude"], Join(key, "amplitude"));
                // A channel is one byte: a larger swing only clips.
                if (!(wave.amplitude >= -255 && wave.amplitude <= 255)) {
                    throw ConfigError(Join(key, "amplitude"), "must lie between -255 and 255");
                }
            }
            if (list[i].contains("periodMs")) {
                wave.periodMs = Real(list[i]["periodMs"], Join(key, "periodMs"));
                if (!(wave.periodMs >= 1)) {
                    throw ConfigError(Join(key, "periodMs"), "must be at least 1");
                }
            }
            config.adWaves.push_back(wave);
        }
    }
    if (root.contains("commandLatencyMs")) {
        // The latency ranges from 0 to 10000 ms. The LED timeout below reaches at most 86400000
        // ms, which is 24*60*60*1000, one day. The reset delay and the lock wait reach at most
        // 600000 ms, ten minutes.
        config.commandLatencyMs = Integer(root["commandLatencyMs"], "commandLatencyMs", 0, 10000);
    }
    if (root.contains("ledIdleOffMs")) {
        config.ledIdleOffMs = Integer(root["ledIdleOffMs"], "ledIdleOffMs", 0, 86400000);
    }
    if (root.contains("resetDelayMs")) {
        config.resetDelayMs = Integer(root["resetDelayMs"], "resetDelayMs", 0, 600000);
    }
    if (root.contains("lockWaitMs")) {
        config.lockWaitMs = Integer(root["lockWaitMs"], "lockWaitMs", 0, 600000);
    }
    if (root.contains("commandLog"))
        config.commandLogFile = Boolean(root["commandLog"], "commandLog");
    if (root.contains("flash")) {
        const json& flash = root["flash"];
        RequireObject(flash, "flash");
        RequireKnownKeys(flash, "flash", {"factoryFirmware", "normalFirmwareAccess"});
        if (flash.contains("factoryFirmware")) {
            config.factoryFirmware = Boolean(flash["factoryFirmware"], "flash.factoryFirmware");
        }
        if (flash.contains("normalFirmwareAccess")) {
            const std::string access =
                Text(flash["normalFirmwareAccess"], "flash.normalFirmwareAccess", 16);
            // Only these three texts are accepted, and each selects one FlashAccess value.
            if (access == "unprotected") {
                config.normalFirmwareFlashAccess = CSimConfig::FlashAccess::Unprotected;
            } else if (access == "none") {
                config.normalFirmwareFlashAccess = CSimConfig::FlashAccess::None;
            } else if (access == "all") {
                config.normalFirmwareFlashAccess = CSimConfig::FlashAccess::All;
            } else {
                throw ConfigError("flash.normalFirmwareAccess", "must be unprotected, none or all");
            }
        }
    }
    if (root.contains("faults")) {
        const json& list = root["faults"];
        RequireArray(list, "faults");
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Faults are kept in list order, and the index in each error key is the position in
            // this list.
            config.faults.push_back(ParseFault(list[i], "faults[" + std::to_string(i) + "]"));
        }
    }
    if (root.contains("operator")) {
        const json& list = root["operator"];
        RequireArray(list, "operator");
        for (std::size_t i = 0; i < list.size(); ++i) {
            config.operatorScript.push_back(
                ParseStep(list[i], "operator[" + std::to_string(i) + "]"));
        }
    }
}

}  // namespace

// Starts from a default-constructed config, so every absent key keeps the CSimConfig default.
// Exceptions other than ConfigError and json::exception pass through unwrapped.
CSimConfig CSimConfig::Parse(const std::string& jsonText, const std::string& origin) {
    CSimConfig config;
    json root;
    try {
        // A JSON parse failure is reported with "not valid JSON" and the library's message.
        root = json::parse(jsonText);
    } catch (const json::exception& e) {
        // Not only syntax: a number too large for a double is refused while parsing too.
        throw std::runtime_error("simulator " + origin + ": not valid JSON (" + e.what() + ")");
    }
    try {
        ParseInto(root, config);
    } catch (const ConfigError& e) {
        throw std::runtime_error("simulator " + origin + ": " + e.what());
    } catch (const json::exception& e) {
        // Catches library errors raised while reading values, so they get the same origin prefix
        // as ConfigError.
        throw std::runtime_error("simulator " + origin + ": " + e.what());
    }
    return config;
}

// Reads a standalone JSON array of operator steps under the same rules as the "operator" key.
// Error keys therefore read "operator[i]". Here the JSON parse runs inside the try, so a syntax
// error gets the plain origin prefix with no "not valid JSON".
std::vector<CSimConfig::OperatorStep> CSimConfig::ParseOperatorSteps(const std::string& jsonArray,
                                                                     const std::string& origin) {
    std::vector<OperatorStep> steps;
    try {
        const json list = json::parse(jsonArray);
        RequireArray(list, "operator");
        for (std::size_t i = 0; i < list.size(); ++i) {
            steps.push_back(ParseStep(list[i], "operator[" + std::to_string(i) + "]"));
        }
    } catch (const ConfigError& e) {
        throw std::runtime_error("simulator " + origin + ": " + e.what());
    } catch (const json::exception& e) {
        throw std::runtime_error("simulator " + origin + ": " + e.what());
    }
    return steps;
}

// Writes steps back in the form ParseStep reads. The key is always written as a bit number, which
// KeyBit accepts. "value" is written only for actions other than pressKey and bounceKey, and
// count, on and off only for bounceKey. The output is compact JSON without indentation.
std::string CSimConfig::OperatorStepsText(const std::vector<OperatorStep>& steps) {
    json list = json::array();
    for (const OperatorStep& step : steps) {
        json item;
        item["at"] = step.atMs;
        // The table maps each action to exactly one name, so this search sets "action" exactly
        // once.
        for (const auto& [name, action] : kActions) {
            if (action == step.action) item["action"] = name;
        }
        if (step.action == OperatorAction::PressKey || step.action == OperatorAction::BounceKey) {
            item["key"] = step.bit;
        } else {
            item["value"] = step.value;
        }
        // A zero duration is left out, and reading the step back gives duration its default again.
        if (step.durationMs > 0) item["duration"] = step.durationMs;
        if (step.action == OperatorAction::BounceKey) {
            item["count"] = step.count;
            item["on"] = step.onMs;
            item["off"] = step.offMs;
        }
        list.push_back(item);
    }
    return list.dump();
}

// An empty path returns the defaults without touching the file system.
CSimConfig CSimConfig::Load(const std::filesystem::path& file) {
    if (file.empty()) {
        return CSimConfig{};
    }
    // "seed:N" names a unit drawn from seed N, when no file has that name.
    const std::string name = file.string();
    // An existing file named "seed:..." takes precedence over the seed form.
    if (name.rfind("seed:", 0) == 0 && !std::filesystem::exists(file)) {
        const std::string digits = name.substr(5);
        // With at most 15 decimal digits, the largest seed is 999999999999999, below the 2^53
        // limit of unitSeed. A seed with a leading zero such as seed:017 becomes JSON that the
        // parser refuses, so it is reported as not valid JSON.
        if (digits.empty() || digits.size() > 15 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            throw std::runtime_error("simulator configuration " + name +
                                     ": a seed must be a whole number, as in seed:17");
        }
        return Parse("{\"unitSeed\": " + digits + "}", "configuration " + name);
    }
    // The read is capped at CInputFile::kSimConfigLimit. On failure, the reader's error text is
    // appended to the message.
    const CInputFile::Result text = CInputFile::Read(file, CInputFile::kSimConfigLimit);
    if (!text.Ok()) {
        throw std::runtime_error("simulator configuration " + text.error);
    }
    return Parse(text.contents, "configuration " + file.string());
}
