#pragma once

#include <filesystem>
#include <optional>
#include <string>

// One process's hold on a scanner, for as long as the object lives: a second holder of the
// same scanner, in this process or another, is refused at once and told who holds it.
//
// The hold is an exclusive flock on a hold file named after the scanner, opened as the user's
// own file (no link followed, a regular file of this user with one name). The holder writes
// who it is into the file, for the message of whoever finds the scanner busy. The lock belongs
// to the open file, not to the name, so it ends with the process however the process ends (a
// holder killed outright never leaves the scanner held); the file itself stays, and is never
// removed, since a second file made under the same name would let two processes hold it.
// The descriptor is not passed on to programs the holder starts.
class CScannerHold {
public:
    // Who holds a scanner, as the holder notes it.
    struct Holder {
        std::string program;  // "hxd118ctl", "hxd118tool"
        long processId = 0;
        std::string command;  // what it does with the scanner ("adjust dokotai"); may be empty

        // This process, running program for command.
        static Holder ThisProcess(std::string program, std::string command = {});
        // "hxd118ctl (process 1234, adjust dokotai)"; "another process" when nobody is named.
        std::string Describe() const;
    };

    enum class Outcome {
        Held,    // this object holds the scanner
        Busy,    // another holder has it (Holder() says who, when it could be read)
        Failed,  // the hold file cannot be used (Error() says why)
    };

    // Tries once to take the hold that file stands for, for self; never waits.
    CScannerHold(const std::filesystem::path& file, const Holder& self);
    ~CScannerHold();
    CScannerHold(const CScannerHold&) = delete;
    CScannerHold& operator=(const CScannerHold&) = delete;

    Outcome Result() const { return outcome_; }
    bool Held() const { return outcome_ == Outcome::Held; }
    // Busy: the holder's note, when it names a process that is still running (a holder that
    // has only just taken the hold may not have written it yet).
    const std::optional<Holder>& HeldBy() const { return heldBy_; }
    // Failed: "<file>: <why>".
    const std::string& Error() const { return error_; }

    // The folder for the holds of the real scanners: "hxd118" in $XDG_RUNTIME_DIR when that is
    // an absolute path, else "hxd118-hold-<uid>" in the user's temporary folder; created with
    // mode 0700 and refused when it is not this user's own private folder. Empty (and the
    // reason in error) when no folder can be used.
    static std::filesystem::path UserFolder(std::string* error = nullptr);

private:
    void ReadHolder();

    int fd_ = -1;
    Outcome outcome_ = Outcome::Failed;
    std::optional<Holder> heldBy_;
    std::string error_;
};
