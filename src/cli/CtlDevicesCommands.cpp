/*
 * Implements the devices command: it takes the list of attached scanners from the environment's
 * override or from a system search, appends the simulated scanner, and renders each entry both as
 * a JSON object and as a text block. Scanners the current user may not open are gathered by where
 * they sit and handed to the access probe, whose explanation becomes the access hint. The JSON and
 * the text go out together through the context's Print. The command is marked failed when no real
 * scanner is attached.
 */
#include <sstream>

#include "base/BuildInfo.h"
#include "cli/CCtlContext.h"
#include "cli/CtlCommands.h"
#include "cli/CtlText.h"
#include "platform/CAttachedScannerList.h"
#include "platform/CScannerAccessProbe.h"

namespace ctl {

namespace {

// Formats a 16-bit id as four lowercase hex digits, zero-padded, so 0x118 becomes "0118"; eight
// chars hold the at most four digits and the terminator.
std::string HexId(std::uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", unsigned{id});
    return text;
}

// Simulated breaks out to the final return, so it and any value outside the listed cases give
// "sim".
const char* LinkName(AttachedScanner::Link link) {
    switch (link) {
        case AttachedScanner::Link::Usb:
            return "usb";
        case AttachedScanner::Link::ScsiGeneric:
            return "scsi_generic";
        case AttachedScanner::Link::Simulated:
            break;
    }
    return "sim";
}

// The --device that reaches it.
const char* DeviceOption(AttachedScanner::Link link) {
    // Each link maps to the --device value printed in the "Use it" line and the device_option JSON
    // key; Simulated and anything unlisted fall through to "sim".
    switch (link) {
        case AttachedScanner::Link::Usb:
            return "sti";
        case AttachedScanner::Link::ScsiGeneric:
            return "aspi";
        case AttachedScanner::Link::Simulated:
            break;
    }
    return "sim";
}

// Where the "No Devices Found." explanation names it.
std::string AccessPlace(const AttachedScanner& scanner) {
    // A USB scanner is named by its bus path with a "USB " prefix; any other link is named by its
    // device node.
    return scanner.link == AttachedScanner::Link::Usb ? "USB " + scanner.busPath : scanner.node;
}

// Empty strings become JSON null so a missing field reads as null rather than "".
nlohmann::json OrNull(const std::string& text) {
    return text.empty() ? nlohmann::json() : nlohmann::json(text);
}

// Every optional or possibly empty field comes out as JSON null when absent, so each entry carries
// the same key set listed in the command's help text.
nlohmann::json AsJson(const AttachedScanner& scanner) {
    nlohmann::json entry;
    entry["link"] = LinkName(scanner.link);
    entry["bus_path"] = scanner.busPath;
    entry["node"] = OrNull(scanner.node);
    entry["vendor_id"] = scanner.vendorId ? nlohmann::json(HexId(*scanner.vendorId)) : nullptr;
    entry["product_id"] = scanner.productId ? nlohmann::json(HexId(*scanner.productId)) : nullptr;
    entry["vendor"] = OrNull(scanner.vendor);
    entry["product"] = OrNull(scanner.product);
    entry["revision"] = OrNull(scanner.revision);
    entry["serial"] = OrNull(scanner.serial);
    // mayOpen is an optional bool: unknown gives null, a known answer gives true or false.
    entry["may_open"] = scanner.mayOpen ? nlohmann::json(*scanner.mayOpen) : nullptr;
    switch (scanner.program) {
        case AttachedScanner::Program::Normal:
            entry["program"] = "normal";
            break;
        case AttachedScanner::Program::Boot:
            entry["program"] = "boot";
            break;
        case AttachedScanner::Program::Unknown:
            entry["program"] = nullptr;
            break;
    }
    entry["device_option"] = DeviceOption(scanner.link);
    return entry;
}

// Writes one scanner's text block; the simulated scanner gets a fixed two-line block and returns
// early, so none of the hardware lines below apply to it.
void Describe(std::ostream& text, const AttachedScanner& scanner) {
    if (scanner.link == AttachedScanner::Link::Simulated) {
        text << "Simulated scanner: the HXD-118 built into the tool, always there\n"
             << "  Use it:      hxd118ctl --device sim COMMAND (paper: hxd118ctl --device sim "
                "sim paper)\n";
        return;
    }
    // Text read from the system passes through Printable before it reaches the terminal.
    text << (scanner.link == AttachedScanner::Link::Usb ? "USB " : "SCSI generic ")
         << Printable(scanner.busPath) << ": " << Printable(scanner.vendor) << ' '
         << Printable(scanner.product);
    if (!scanner.revision.empty()) {
        text << ' ' << Printable(scanner.revision);
    }
    text << '\n';
    // The USB id line appears only when both ids are known, which excludes entries that have
    // neither id.
    if (scanner.vendorId && scanner.productId) {
        text << "  USB id:      " << HexId(*scanner.vendorId) << ':' << HexId(*scanner.productId)
             << '\n';
    }
    text << "  Serial:      "
         << (scanner.serial.empty() ? "(not read: only the scanner can say; hxd118ctl identify)"
                                    : Printable(scanner.serial))
         << '\n';
    // The rights are shown only when known; an unknown answer with a node name means the node
    // itself was not found, and with no node only "(none)" is shown.
    text << "  Node:        " << (scanner.node.empty() ? "(none)" : Printable(scanner.node));
    if (scanner.mayOpen) {
        text << (*scanner.mayOpen ? ", this user may open it" : ", this user may NOT open it");
    } else if (!scanner.node.empty()) {
        text << " is missing";
    }
    text << '\n';
    text << "  Program:     ";
    switch (scanner.program) {
        case AttachedScanner::Program::Normal:
            text << "normal firmware\n";
            break;
        case AttachedScanner::Program::Boot:
            text << "boot program: only a firmware load works (hxd118ctl firmware load)\n";
            break;
        case AttachedScanner::Program::Unknown:
            text << "(not known without asking the scanner; hxd118ctl identify says)\n";
            break;
    }
    text << "  Use it:      hxd118ctl --device " << DeviceOption(scanner.link) << " COMMAND\n";
}

// The arguments are unused; the command takes none.
void Devices(CCtlContext& context, const CCtlArguments&) {
    const CCtlEnvironment& environment = context.Environment();
    // A list function set in the environment replaces the real search, so the command can run
    // against a given list.
    std::vector<AttachedScanner> found = environment.listAttachedScanners
                                             ? environment.listAttachedScanners()
                                             : CAttachedScannerList().Find();
    std::vector<std::string> closed;
    for (const auto& scanner : found) {
        // Comparing the optional to false counts only scanners known to be closed; an unknown
        // answer (nullopt) is not treated as closed.
        if (scanner.mayOpen == false) {
            closed.push_back(AccessPlace(scanner));
        }
    }
    // Taken before the simulated scanner is appended, so the simulated one never counts as
    // attached.
    const bool anyAttached = !found.empty();
    found.push_back(CAttachedScannerList::Simulated());

    nlohmann::json result;
    result["scanners"] = nlohmann::json::array();
    std::ostringstream text;
    if (!anyAttached) {
        text << "No HXD-118 is attached (searched: USB vendor 2E6A or 2E6B, product 0118, and "
                "SCSI generic devices /dev/sg*).\n\n";
    }
    // A blank line separates the entries, with none after the last.
    for (std::size_t i = 0; i < found.size(); ++i) {
        result["scanners"].push_back(AsJson(found[i]));
        Describe(text, found[i]);
        if (i + 1 < found.size()) {
            text << '\n';
        }
    }
    // Without a rules file in the environment the build's default udev rules path is used; an
    // empty explanation means no hint, which becomes JSON null and adds no text.
    const std::string hint = CScannerAccessProbe::Explanation(
        closed, environment.udevRulesFile.empty() ? std::filesystem::path(BuildInfo::kUdevRulesFile)
                                                  : environment.udevRulesFile);
    result["access_hint"] = OrNull(hint);
    if (!hint.empty()) {
        text << '\n' << hint << '\n';
    }
    context.Print(result, text.str());
    // As "lsusb -d" does: a script can ask whether a scanner is attached.
    if (!anyAttached) {
        context.SetFailed();
    }
}

}  // namespace

// Registers the single devices command, which has no options and uses Devices as its handler.
std::vector<CCtlCommand> DevicesCommands() {
    std::vector<CCtlCommand> commands;
    commands.push_back(
        {{"devices"},
         "",
         "the HXD-118 scanners this computer sees, and the simulated one",
         "Lists every HXD-118 on USB and as a SCSI generic node (/dev/sg*): where it\n"
         "is, its USB id, its serial number where the system keeps it, whether this\n"
         "user may open it (with the udev hint when not), whether it runs its boot\n"
         "program, and the simulated scanner. It reads only what the system keeps\n"
         "(sysfs and the rights of the nodes): no scanner is opened, so a scanner in\n"
         "use by another program is listed without disturbing it.\n"
         "Exit status 0 when a scanner is attached, 1 when none is (the simulated\n"
         "scanner, always listed, does not count).\n"
         "JSON keys: scanners (each: link, bus_path, node, vendor_id, product_id,\n"
         "vendor, product, revision, serial, may_open, program, device_option),\n"
         "access_hint.",
         {},
         0,
         0,
         Devices});
    return commands;
}

}  // namespace ctl
