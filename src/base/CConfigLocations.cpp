/*
 * Decides where the tool reads its configuration files from. Files beside the running program are
 * used unless the program's folder is one of this build's installed program folders; otherwise the
 * build's system configuration folder is used. The constructor decides once whether the program
 * folder is read. FirstThere then picks the file beside the program when anything exists under
 * that name, else the system file, or an empty path when no system folder is set.
 */
#include "base/CConfigLocations.h"

#include <system_error>

#include "base/BuildInfo.h"
#include "base/CToolIniFile.h"
#include "base/ExecutablePath.h"

namespace {

bool ConfigFolderIsInstalled(const std::filesystem::path& programFolder,
                             const std::vector<std::filesystem::path>& installed) {
    for (const auto& folder : installed) {
        std::error_code error;
        // equivalent() sees through /bin -> /usr/bin and other links to the same folder.
        if (std::filesystem::equivalent(programFolder, folder, error) && !error) {
            return true;
        }
        // When a folder does not exist, equivalent fails, but the plain path comparison can still
        // match it.
        if (programFolder.lexically_normal() == folder.lexically_normal()) {
            return true;
        }
    }
    return false;
}

bool ConfigNameIsTaken(const std::filesystem::path& path) {
    std::error_code error;
    // A folder, a link to nothing or a FIFO under the name is taken too: the reader then says
    // why it is not used, rather than the tool quietly reading another folder's file.
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

}  // namespace

CConfigLocations::Folders CConfigLocations::Folders::OfThisBuild() {
    Folders folders;
    folders.system = BuildInfo::kSystemConfigFolder;
    folders.installedPrograms = {BuildInfo::kPackageProgramFolder,
                                 BuildInfo::kInstallProgramFolder};
    return folders;
}

CConfigLocations::CConfigLocations(std::filesystem::path executable, Folders folders)
    : executable_(std::move(executable)), folders_(std::move(folders)) {
    // An empty executable path, or one inside an installed folder, turns off every file beside the
    // program.
    readsProgramFolder_ =
        !executable_.empty() &&
        !ConfigFolderIsInstalled(executable_.parent_path(), folders_.installedPrograms);
}

CConfigLocations CConfigLocations::ForRunningProgram() {
    return CConfigLocations(ExecutablePath(), Folders::OfThisBuild());
}

std::filesystem::path CConfigLocations::ProgramKeyFile() const {
    // An empty path means no key file beside the program is read.
    return readsProgramFolder_ ? KeyFilePathBeside(executable_) : std::filesystem::path();
}

std::filesystem::path CConfigLocations::SystemKeyFile() const {
    return folders_.system.empty() ? std::filesystem::path() : folders_.system / kSystemKeyName;
}

std::filesystem::path CConfigLocations::FirstThere(const std::filesystem::path& beside,
                                                   const std::filesystem::path& system) const {
    if (readsProgramFolder_ && ConfigNameIsTaken(beside)) {
        return beside;
    }
    // The system file is returned whether or not it exists; only the file beside the program is
    // checked for.
    return folders_.system.empty() ? std::filesystem::path() : system;
}

std::filesystem::path CConfigLocations::ToolIni() const {
    return FirstThere(CToolIniFile::PathBeside(executable_), folders_.system / kSystemToolIniName);
}

std::filesystem::path CConfigLocations::CheckerIni() const {
    // The checker's file is expected in a Bin subfolder of the program's folder, under the name
    // Tool.ini.
    return FirstThere(executable_.parent_path() / "Bin" / "Tool.ini",
                      folders_.system / kSystemCheckerIniName);
}
