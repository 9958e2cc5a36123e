#include "sim/CSimFlash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "base/CInputFile.h"
#include "sim/SimFiles.h"

const std::vector<CSimFlash::Block>& CSimFlash::Blocks() {
    static const std::vector<Block> blocks = [] {
        std::vector<Block> b;
        b.push_back({0x00004000, 0x8000});
        for (std::uint32_t i = 1; i <= 15; ++i) {
            b.push_back({0x10000000 + (i - 1) * 0x10000, 0x10000});
        }
        b.push_back({0x100F0000, 0x8000});
        b.push_back({0x100F8000, 0x2000});
        b.push_back({0x100FA000, 0x2000});
        b.push_back({0x100FC000, 0x4000});
        b.push_back({0x10100000, 0x10000});
        return b;
    }();
    return blocks;
}

CSimFlash::CSimFlash() {
    for (const Block& block : Blocks()) {
        contents_.emplace_back(block.size, Byte{0xFF});
    }
}

std::optional<std::size_t> CSimFlash::BlockIndex(std::uint32_t address) {
    const auto& blocks = Blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (address >= blocks[i].start && address - blocks[i].start < blocks[i].size) {
            return i;
        }
    }
    return std::nullopt;
}

bool CSimFlash::InProtectedRegion(std::uint32_t address) {
    return address >= kProtectedStart && address - kProtectedStart < kProtectedSize;
}

std::optional<std::size_t> CSimFlash::RangeBlock(std::uint32_t address, std::size_t length) {
    const auto index = BlockIndex(address);
    if (!index) {
        return std::nullopt;
    }
    const Block& block = Blocks()[*index];
    if (length > block.size - (address - block.start)) {
        return std::nullopt;
    }
    return index;
}

CSimFlash::Status CSimFlash::Erase(std::uint32_t address, bool protectedToo) {
    const auto index = BlockIndex(address);
    if (!index) {
        return Status::OutsideFlash;
    }
    if (!protectedToo && InProtectedRegion(Blocks()[*index].start)) {
        return Status::Protected;
    }
    std::fill(contents_[*index].begin(), contents_[*index].end(), Byte{0xFF});
    MarkChanged(*index, 0, contents_[*index].size());
    return Status::Ok;
}

CSimFlash::Status CSimFlash::Program(std::uint32_t address, std::span<const Byte> data,
                                     bool protectedToo) {
    const auto index = RangeBlock(address, data.size());
    if (!index) {
        return Status::OutsideFlash;
    }
    if (!protectedToo && InProtectedRegion(address)) {
        return Status::Protected;
    }
    auto& bytes = contents_[*index];
    const std::size_t offset = address - Blocks()[*index].start;
    for (std::size_t i = 0; i < data.size(); ++i) {
        bytes[offset + i] &= data[i];  // programming only pulls bits to 0
    }
    MarkChanged(*index, offset, offset + data.size());
    return Status::Ok;
}

void CSimFlash::MarkChanged(std::size_t index, std::size_t begin, std::size_t end) {
    const auto [entry, added] = dirty_.try_emplace(index, Changed{begin, end});
    if (!added) {
        // One range per block: a load programs a block front to back, so the pieces since the
        // last save lie side by side.
        entry->second.begin = std::min(entry->second.begin, begin);
        entry->second.end = std::max(entry->second.end, end);
    }
}

CSimFlash::Status CSimFlash::Read(std::uint32_t address, std::span<Byte> out) const {
    const auto index = RangeBlock(address, out.size());
    if (!index) {
        return Status::OutsideFlash;
    }
    const auto& bytes = contents_[*index];
    const std::size_t offset = address - Blocks()[*index].start;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return Status::Ok;
}

void CSimFlash::ReadMapped(std::uint32_t address, std::span<Byte> out) const {
    // A block's bytes at a time: every 8-bit scan reads the whole adjustment area.
    std::size_t i = 0;
    while (i < out.size()) {
        const std::uint32_t a = address + static_cast<std::uint32_t>(i);
        const auto index = BlockIndex(a);
        if (!index) {
            out[i++] = Byte{0xFF};
            continue;
        }
        const std::size_t offset = a - Blocks()[*index].start;
        const std::size_t count = std::min(contents_[*index].size() - offset, out.size() - i);
        std::copy_n(contents_[*index].begin() + static_cast<std::ptrdiff_t>(offset), count,
                    out.begin() + static_cast<std::ptrdiff_t>(i));
        i += count;
    }
}

void CSimFlash::Install(std::uint32_t address, std::span<const Byte> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint32_t a = address + static_cast<std::uint32_t>(i);
        if (const auto index = BlockIndex(a)) {
            contents_[*index][a - Blocks()[*index].start] = bytes[i];
        }
    }
}

namespace {

std::filesystem::path BlockFile(const std::filesystem::path& folder, std::size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "flash-%02zu.bin", index);
    return folder / name;
}

// Writes bytes at offset into the block file at path, as the flash changes only the bytes
// programmed: a firmware load programs a block 1 KiB at a time, and replacing the whole file
// for each piece wrote 64 times what changed. False, having written nothing, when the file
// is not a whole block file of the simulator's own (missing, of another size, a link, another
// user's or another name's file): the caller then writes it whole. Throws
// std::runtime_error when the write fails.
bool WriteInPlace(const std::filesystem::path& path, std::size_t blockSize, std::size_t offset,
                  std::span<const Byte> bytes) {
    // Only a regular file is opened: opening a planted device or FIFO could itself do harm.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_dev != named.st_dev || info.st_ino != named.st_ino ||
        !S_ISREG(info.st_mode) || !CInputFile::WhyNotOwn(info.st_uid, info.st_nlink).empty() ||
        static_cast<std::uintmax_t>(info.st_size) != blockSize) {
        ::close(fd);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    }
    return true;
}

}  // namespace

void CSimFlash::Load(const std::filesystem::path& folder) {
    // Only a fully read set of blocks replaces the contents.
    std::vector<std::vector<Byte>> loaded;
    loaded.reserve(contents_.size());
    for (std::size_t i = 0; i < contents_.size(); ++i) {
        const std::filesystem::path path = BlockFile(folder, i);
        // A block without a file keeps what it holds (as it left the factory).
        std::vector<Byte> bytes = contents_[i];
        // The folder is the simulator's own: a link found there is not followed.
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            // A block file of any other size is damaged (cut short, or not this scanner's
            // map); it is never read whole, whatever its size.
            if (!S_ISREG(info.st_mode)) {
                throw std::runtime_error(
                    "simulator state " + path.string() + " is damaged: not a regular file" +
                    (S_ISLNK(info.st_mode) ? ": " + CInputFile::DescribeType(info.st_mode)
                                           : std::string()));
            }
            // Another name or another owner says someone else put it there: that is said
            // before its size, which would call it damaged.
            if (const std::string why = CInputFile::WhyNotOwn(info.st_uid, info.st_nlink);
                !why.empty()) {
                throw std::runtime_error("simulator state " + path.string() + ": " + why);
            }
            if (static_cast<std::uintmax_t>(info.st_size) != bytes.size()) {
                throw std::runtime_error("simulator state " + path.string() +
                                         " is damaged: " + std::to_string(info.st_size) +
                                         " bytes where the flash block holds " +
                                         std::to_string(bytes.size()));
            }
            const CInputFile::Result file =
                CInputFile::Read(path, bytes.size(), CInputFile::Links::OwnOnly);
            if (!file.Ok() || file.contents.size() != bytes.size()) {
                throw std::runtime_error("simulator state " + path.string() + " cannot be read: " +
                                         (file.Ok() ? std::string("it changed") : file.reason));
            }
            std::copy(file.contents.begin(), file.contents.end(), bytes.begin());
        }
        loaded.push_back(std::move(bytes));
    }
    contents_ = std::move(loaded);
    dirty_.clear();
}

void CSimFlash::ForgetUnsavedChanges() {
    dirty_.clear();
}

void CSimFlash::Save(const std::filesystem::path& folder) {
    // A block stays marked until it is written, so that a save that failed part of the way
    // is tried again for what it did not write.
    while (!dirty_.empty()) {
        const auto [index, changed] = *dirty_.begin();
        const std::vector<Byte>& bytes = contents_[index];
        const std::filesystem::path path = BlockFile(folder, index);
        const std::span<const Byte> range(bytes.data() + changed.begin,
                                          changed.end - changed.begin);
        if (!WriteInPlace(path, bytes.size(), changed.begin, range)) {
            SimFiles::WriteAtomically(path, bytes);
        }
        dirty_.erase(dirty_.begin());
    }
}
