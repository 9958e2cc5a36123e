#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/CInputFile.h"

class CScannerCorvid;
class CTarGzWriter;

// What a support engineer asks for first, gathered into one .tar.gz: what the scanner says
// about itself (identification, component versions, counters, error log, registration and
// scale values, the adjustment flash area), the tool's log and profile (secrets removed),
// the tool's and the system's versions, and the last trace. A part that cannot be read does
// not stop the others: the bundle's index lists it with the reason. The files taken from
// this computer lie in folders others may write (the temporary, state and configuration
// folders), so each must be the user's own (CInputFile::Links::OwnOnly), and the last trace
// must start as a trace does; anything else is left out with the reason. The archive
// itself is written whole or not at all.
class CSupportBundle {
public:
    struct Sources {
        std::string program;                             // "hxd118ctl" or "hxd118tool"
        std::filesystem::path logFile;                   // the tool's log
        std::filesystem::path profile;                   // the user's profile
        std::optional<std::filesystem::path> lastTrace;  // the last trace recorded, if any
        std::filesystem::path osRelease = "/etc/os-release";
        bool simulated = false;
        // Why the record of the last trace could not be used, when it could not (see
        // LastTrace): the bundle says so instead of "no trace was recorded".
        std::string lastTraceProblem;
    };

    struct Part {
        std::string file;                // its name inside the bundle
        std::string what;                // one line for the index
        std::string content;             // its bytes, when read into memory
        std::filesystem::path copyFrom;  // else a file copied as it is when the bundle is written,
        // opened and checked when it was collected, so that what was checked is what is copied
        std::shared_ptr<CInputFile::Opened> opened;
        std::string missing;  // why it is not in the bundle; empty when it is
        std::string note;     // what else a reader should know about it
    };

    // The largest log and trace copied. Both come from folders others may plant in, and
    // a bundle is sent by mail: a sparse file of many GB would make one nobody can send. The
    // log of one run stays far below its limit; a trace of a duplex colour scan is about
    // 75 MB.
    static constexpr std::size_t kLogLimit = 64u << 20;
    static constexpr std::size_t kTraceLimit = 1u << 30;

    // What is being read; done and total count bytes of the adjustment flash area, and parts.
    using Progress =
        std::function<void(const std::string& step, std::uint64_t done, std::uint64_t total)>;

    // The adjustment flash area: the adjustment data the tool writes to the scanner.
    static constexpr std::uint32_t kAdjustmentAreaStart = 0x10080000;
    static constexpr std::uint32_t kAdjustmentAreaSize = 0x80000;

    explicit CSupportBundle(Sources sources);

    // Reads every part. scanner is null when none is connected; noScanner then says why
    // each part of the scanner is missing.
    void Collect(CScannerCorvid* scanner, const std::string& noScanner = "",
                 const Progress& progress = {});

    // Writes the archive to target, whose single folder is named after it ("bundle" for
    // bundle.tar.gz). Throws std::runtime_error naming the file; nothing appears at target
    // then, and a file already there stays as it was.
    void Write(const std::filesystem::path& target, std::time_t now);
    // The same into an archive opened earlier (so that a target that cannot be written is
    // found before the scanner is asked anything); commits it.
    void Write(CTarGzWriter& archive);

    const std::vector<Part>& Parts() const { return parts_; }
    std::vector<std::string> MissingParts() const;
    // index.json: every part with its file name, what it is and "ok" or the reason it is
    // missing.
    nlohmann::json Index() const;
    std::string Readme() const;

    // "bundle" for "out/bundle.tar.gz" (also .tgz and .tar); "hxd118-support" when nothing
    // is left.
    static std::string FolderName(const std::filesystem::path& target);

private:
    void CollectScanner(CScannerCorvid* scanner, const std::string& noScanner,
                        const Progress& progress);
    void CollectComputer();
    // Runs read for a part; a failure leaves the part missing with its reason.
    void Add(std::string file, std::string what, const std::function<std::string()>& read);
    void AddFile(std::string file, std::string what, const std::filesystem::path& source,
                 std::size_t limit, const std::function<std::string(std::string)>& filter = {});

    Sources sources_;
    std::vector<Part> parts_;
    std::string created_;
};
