#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// What the kernel keeps of attached devices in sysfs, read the same way by everyone that looks.

// The attribute's first line, at most 256 bytes of it, without the blanks sysfs pads SCSI fields
// with; characters a terminal would act on are shown as "?", since a device chooses its own
// strings. A missing attribute reads as empty.
std::string SysfsAttribute(const std::filesystem::path& file);

// "sg0", "sg12": a SCSI generic node's name, and nothing that could step out of its folder.
bool IsScsiGenericName(std::string_view name);
