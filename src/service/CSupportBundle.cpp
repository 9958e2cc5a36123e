/*
 * Gathers a support bundle in two phases: Collect fills the list of parts, and Write turns that
 * list into one archive, so Collect must run first. Scanner parts, the tool's version, the system
 * text and the profile are read into memory through Add. A failure there becomes the part's
 * missing reason, unless a stop was requested. The log and the last trace are only opened and
 * checked during Collect and are copied from that same descriptor when the archive is written.
 * Write skips missing parts, may mark a part missing when its copy fails, and writes index.json
 * and README.txt last, from the final state of the parts.
 */
#include "service/CSupportBundle.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "Scanner/CAddressData.h"
#include "Scanner/CScannerCorvid.h"
#include "base/BuildInfo.h"
#include "base/BuildRevision.h"
#include "base/CInputFile.h"
#include "base/CInterruptFlag.h"
#include "commands/Commands.h"
#include "device/CCmdError.h"
#include "platform/CTarGzWriter.h"
#include "platform/LastTrace.h"
#include "service/HexText.h"
#include "service/ProfileWithoutSecrets.h"
#include "service/ScannerReport.h"

namespace {

// 64u << 10 is 65536 bytes, the most of the os-release file read into memory.
constexpr std::size_t kOsReleaseLimit = 64u << 10;

// gmtime_r gives UTC, so the stamp ends in Z; the 20 characters of a four-digit-year stamp fit the
// 32-byte buffer.
std::string UtcText(std::time_t time) {
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Indented by 2, with non-ASCII text kept as UTF-8 rather than escaped, and ending in a newline.
std::string JsonText(const nlohmann::json& value) {
    // Scanner texts may hold any bytes; they must not make the part unreadable.
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The scanner's words, and for a SCSI error the sense a support engineer looks up.
std::string Reason(const CCmdError& error) {
    std::string reason = error.what();
    // The three sense bytes follow the scanner's message, each as two hex digits with an h suffix.
    if (error.IsScsiError()) {
        reason += " (sense key " + HexText::Format(error.SenseKey(), 2) + "h, ASC " +
                  HexText::Format(error.Asc(), 2) + "h, ASCQ " + HexText::Format(error.Ascq(), 2) +
                  "h)";
    }
    // An empty missing reason means the part is present, so a failure must never leave it empty.
    return reason.empty() ? "the read failed without a reason" : reason;
}

}  // namespace

CSupportBundle::CSupportBundle(Sources sources) : sources_(std::move(sources)) {}

void CSupportBundle::Add(std::string file, std::string what,
                         const std::function<std::string()>& read) {
    // The fields are file, what, content, copyFrom, opened, missing and note; only content or
    // missing is filled here.
    Part part{std::move(file), std::move(what), {}, {}, {}, {}, {}};
    try {
        part.content = read();
    } catch (const CCmdError& error) {
        // Rethrown so that a requested stop ends Collect itself instead of being recorded as one
        // missing part.
        if (CInterruptFlag::Raised()) {
            throw;
        }
        // The part is still listed, with empty content, so the index can give the reason.
        part.missing = Reason(error);
    } catch (const std::exception& error) {
        // A request to stop ends the whole bundle, not just this part.
        if (CInterruptFlag::Raised()) {
            throw;
        }
        part.missing = error.what();
        // Same guard as in Reason: an exception with an empty message must still mark the part
        // missing.
        if (part.missing.empty()) {
            part.missing = "the read failed without a reason";
        }
    }
    // Parts are appended in the order Add is called, which is the order of the index and the
    // README.
    parts_.push_back(std::move(part));
}

void CSupportBundle::AddFile(std::string file, std::string what,
                             const std::filesystem::path& source, std::size_t limit,
                             const std::function<std::string(std::string)>& filter) {
    // read runs inside Add, before AddFile returns, so capturing source and filter by reference is
    // enough.
    Add(std::move(file), std::move(what), [&] {
        if (source.empty()) {
            throw std::runtime_error("there is no such file on this computer");
        }
        // The whole file, up to limit, is read into memory; only a file of the user's own is
        // accepted.
        CInputFile::Result read = CInputFile::Read(source, limit, CInputFile::Links::OwnOnly);
        if (!read.Ok()) {
            throw std::runtime_error(read.error);
        }
        // The filter sees the complete text, which is why the profile is read rather than copied
        // later.
        return filter ? filter(std::move(read.contents)) : std::move(read.contents);
    });
}

void CSupportBundle::Collect(CScannerCorvid* scanner, const std::string& noScanner,
                             const Progress& progress) {
    // Clearing first means a second Collect replaces the parts instead of adding to them.
    parts_.clear();
    // Set before tool.json is read, because that part, the index and the README all show this same
    // stamp.
    created_ = UtcText(std::time(nullptr));
    Add("tool.json", "the tool: program, version and source revision", [this] {
        return JsonText({{"program", sources_.program},
                         {"version", BuildInfo::kVersion},
                         {"revision", BuildRevision()},
                         {"created", created_}});
    });
    // Scanner parts come before this computer's parts, and that order carries through to the
    // archive.
    CollectScanner(scanner, noScanner, progress);
    CollectComputer();
}

void CSupportBundle::CollectScanner(CScannerCorvid* scanner, const std::string& noScanner,
                                    const Progress& progress) {
    // Each read runs on its own: one that fails (or a scanner in its boot program that
    // refuses it) leaves that part missing, and the others are still asked.
    const auto device = [&](std::string file, std::string what,
                            const std::function<nlohmann::json(CScannerCorvid&)>& read) {
        Add(std::move(file), std::move(what), [&]() -> std::string {
            if (scanner == nullptr) {
                // Without a scanner, each scanner part becomes missing with the caller's reason,
                // or with this default when none was given.
                throw std::runtime_error(noScanner.empty() ? "no scanner is connected" : noScanner);
            }
            return JsonText(read(*scanner));
        });
    };
    const auto step = [&](const std::string& text) {
        // done and total are 0 here: the step only names what is being read.
        if (progress) {
            progress(text, 0, 0);
        }
    };
    step("Reading the scanner's identification");
    device("identification.json", "the scanner's identification, serial number and total count",
           [this](CScannerCorvid& s) { return ScannerReport::Identity(s, sources_.simulated); });
    step("Reading the component versions");
    device("versions.json", "the scanner's components and their firmware versions",
           [](CScannerCorvid& s) { return ScannerReport::Components(s); });
    step("Reading the counters");
    device("counters.json", "the total count and the second counter", [](CScannerCorvid& s) {
        // If either read throws, the whole counters part is missing; no half-filled record is
        // kept.
        const std::uint32_t total = s.ReadTotalCount();
        const std::uint32_t second = s.ReadSecondCounter();
        return nlohmann::json{{"total_count", total}, {"second_count", second}};
    });
    step("Reading the error log");
    device("errorlog.json", "the scanner's error log, every record it returns",
           [](CScannerCorvid& s) {
               std::vector<std::string> times;
               std::vector<std::string> codes;
               s.ReadErrorLog(commands::kMaxErrorLogRecords, times, codes);
               return ScannerReport::ErrorLog(times, codes);
           });
    step("Reading the registration values");
    device("registration.json", "the stored registration values (600 dpi dots)",
           [](CScannerCorvid& s) { return ScannerReport::Registration(s, true); });
    step("Reading the scale rate");
    device("scale-rate.json", "the scale rate and the user scale rate (32768 = 100 %)",
           [](CScannerCorvid& s) { return ScannerReport::ScaleRate(s); });

    // 0x80000 bytes from 0x10080000 is 512 KiB, ending at 0x100FFFFF.
    Add("adjustment-flash.bin",
        "the adjustment flash area, 10080000h-100FFFFFh (512 KiB), raw bytes",
        [&]() -> std::string {
            if (scanner == nullptr) {
                throw std::runtime_error(noScanner.empty() ? "no scanner is connected" : noScanner);
            }
            std::string bytes;
            bytes.reserve(kAdjustmentAreaSize);
            // Stretches of 64 KiB, each read by the scanner object in its own pieces, so
            // that progress shows while the read runs.
            constexpr std::uint32_t kStretch = 0x10000;
            // 0x80000 / 0x10000 gives eight stretches. Progress is reported before each one with
            // the bytes done so far (0x20000 of 0x80000 before the third) and once more at the end
            // with the full total.
            for (std::uint32_t done = 0; done < kAdjustmentAreaSize; done += kStretch) {
                if (progress) {
                    progress("Reading the adjustment flash area", done, kAdjustmentAreaSize);
                }
                CAddressData record(kAdjustmentAreaStart + done, nullptr, kStretch);
                scanner->ReadFlash(record);
                scanner->ProgressQueue().Empty();
                const auto data = record.Buffer().Bytes();
                // bytes is local, so a read that throws part-way leaves no partial area: the part
                // is simply missing.
                bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
            }
            if (progress) {
                progress("Reading the adjustment flash area", kAdjustmentAreaSize,
                         kAdjustmentAreaSize);
            }
            return bytes;
        });
}

void CSupportBundle::CollectComputer() {
    Add("system.txt", "this computer: kernel, architecture and operating system", [this] {
        std::ostringstream text;
        utsname names{};
        // If uname fails, the kernel lines are left out and the os-release section is still
        // written.
        if (::uname(&names) == 0) {
            text << "Kernel:       " << names.sysname << ' ' << names.release << '\n'
                 << "Build:        " << names.version << '\n'
                 << "Architecture: " << names.machine << '\n';
        }
        const CInputFile::Result release = CInputFile::Read(sources_.osRelease, kOsReleaseLimit);
        text << "\n" << sources_.osRelease.string() << ":\n";
        // An unreadable os-release does not make this part missing; the reason is written into the
        // text instead.
        text << (release.Ok() ? release.contents : "(not read: " + release.error + ")\n");
        return text.str();
    });

    // The log and the trace are copied when the archive is written, not held in memory; they
    // are opened and checked now, and the descriptor checked is the one copied from.
    const auto copied = [this](std::string file, std::string what,
                               const std::filesystem::path& source, const std::string& none,
                               std::size_t limit,
                               const std::function<std::string(const CInputFile::Opened&)>& check) {
        // copyFrom records the source; content stays empty, and Write copies from opened instead.
        Part part{std::move(file), std::move(what), {}, source, {}, {}, {}};
        if (source.empty()) {
            part.missing = none;
        } else {
            auto opened = std::make_shared<CInputFile::Opened>(
                CInputFile::Open(source, limit, CInputFile::Links::OwnOnly));
            if (!opened->Ok()) {
                // check runs only on a file that opened; its answer is a reason, and empty means
                // accepted.
                part.missing = opened->Outcome().error;
            } else if (check) {
                part.missing = check(*opened);
            }
            // A refused or failed file is not kept: its descriptor closes when this lambda
            // returns, and Write skips the part.
            if (part.missing.empty()) {
                part.opened = std::move(opened);
            }
        }
        parts_.push_back(std::move(part));
    };
    // The log gets no extra check beyond being the user's own file within kLogLimit.
    copied("CorvidTool.log", "the desktop tool's log (written when the profile's WRITELOG is 1)",
           sources_.logFile, "the tool keeps no log on this computer", kLogLimit, {});
    AddFile("HXD118 Tool.ini", "the user's profile, with keys and other secrets removed",
            sources_.profile, CInputFile::kIniLimit,
            [](std::string text) { return ProfileWithoutSecrets(text); });
    // With no trace recorded the path is empty, so the part is missing with the none text, or with
    // lastTraceProblem when that is set.
    const std::filesystem::path trace = sources_.lastTrace.value_or(std::filesystem::path());
    // The check compares the opened file with the recorded path; trace outlives the call because
    // copied runs it at once.
    copied("last-trace.jsonl", "the last command trace recorded (--trace)", trace,
           sources_.lastTraceProblem.empty()
               ? "no trace was recorded on this account (--trace FILE records one)"
               : sources_.lastTraceProblem,
           kTraceLimit,
           [&trace](const CInputFile::Opened& file) { return WhyNotARecordedTrace(trace, file); });
    // back() is the trace part just pushed; the note is added only when a trace was recorded and
    // accepted.
    if (sources_.lastTrace && parts_.back().missing.empty()) {
        parts_.back().note = "recorded as " + sources_.lastTrace->string();
    }
}

// Names in collect order; after Write this also includes parts whose copy failed.
std::vector<std::string> CSupportBundle::MissingParts() const {
    std::vector<std::string> missing;
    for (const Part& part : parts_) {
        if (!part.missing.empty()) {
            missing.push_back(part.file);
        }
    }
    return missing;
}

nlohmann::json CSupportBundle::Index() const {
    nlohmann::json parts = nlohmann::json::array();
    for (const Part& part : parts_) {
        nlohmann::json entry = {{"file", part.file}, {"what", part.what}};
        // Every part gets a status; a reason appears only for a missing one, and a note only when
        // there is one.
        if (part.missing.empty()) {
            entry["status"] = "ok";
        } else {
            entry["status"] = "missing";
            entry["reason"] = part.missing;
        }
        if (!part.note.empty()) {
            entry["note"] = part.note;
        }
        parts.push_back(std::move(entry));
    }
    return {{"format", 1},
            {"program", sources_.program},
            {"version", BuildInfo::kVersion},
            {"revision", BuildRevision()},
            {"created", created_},
            {"parts", parts}};
}

std::string CSupportBundle::Readme() const {
    std::ostringstream text;
    text << "HXD-118 support bundle, made by " << sources_.program << ' ' << BuildInfo::kVersion
         << " (revision " << BuildRevision() << ") at " << created_ << ".\n"
         << "It holds customer data: keep it private.\n"
         << "index.json lists the same parts for programs.\n\n";
    for (const Part& part : parts_) {
        // Each part takes two indented lines, the second "ok" or "MISSING:" with the reason, plus
        // a note line when present.
        text << part.file << "\n    " << part.what << "\n    "
             << (part.missing.empty() ? "ok" : "MISSING: " + part.missing) << '\n';
        if (!part.note.empty()) {
            text << "    " << part.note << '\n';
        }
    }
    return text.str();
}

std::string CSupportBundle::FolderName(const std::filesystem::path& target) {
    std::string name = target.filename().string();
    // Only the first matching suffix is cut. .tar.gz is tried before .gz, so "b.tar.gz" gives "b"
    // and not "b.tar".
    for (const std::string suffix : {".tar.gz", ".tgz", ".tar", ".gz"}) {
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            name.resize(name.size() - suffix.size());
            break;
        }
    }
    // The folder's name must stay one plain name inside the archive.
    if (name.empty() || name == "." || name == "..") {
        return "hxd118-support";
    }
    return name;
}

void CSupportBundle::Write(const std::filesystem::path& target, std::time_t now) {
    CTarGzWriter archive(target, now);
    Write(archive);
}

void CSupportBundle::Write(CTarGzWriter& archive) {
    // Every entry is placed under this one folder, for example "bundle/tool.json".
    const std::string folder = FolderName(archive.Target()) + "/";
    archive.AddFolder(folder);
    for (Part& part : parts_) {
        // A part that is missing has no entry; only the index and the README mention it.
        if (!part.missing.empty()) {
            continue;
        }
        if (part.opened == nullptr) {
            archive.AddFile(folder + part.file, part.content);
            continue;
        }
        // The copy reads from the descriptor opened and checked during Collect, not from the path
        // again.
        const CTarGzWriter::CopyResult copy =
            archive.AddFileFrom(folder + part.file, part.copyFrom, *part.opened);
        if (!copy.added) {
            // A failed copy turns the part missing, and the index written below reports it as
            // such.
            part.missing = copy.problem;
        } else if (!copy.problem.empty()) {
            // A problem with a copy that was still added is joined to any existing note with "; ".
            part.note = part.note.empty() ? copy.problem : part.note + "; " + copy.problem;
        }
    }
    // Last, so that they tell what actually went in.
    archive.AddFile(folder + "index.json",
                    Index().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    archive.AddFile(folder + "README.txt", Readme());
    archive.Commit();
}
