// Firmware files come from outside: any text must be read and cut into block images without a
// crash or a hang, and a file the reader refuses must never yield a block image.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Scanner/CCorvidFlash.h"
#include "firmware/CFirmwareFileError.h"
#include "firmware/CFirmwareImageBuilder.h"
#include "firmware/CSRecordReader.h"

namespace {

// The tool reads files into one array of records; that must cut any text exactly as the record
// list does, or refuse it with the same message.
void CompareWithArray(std::string_view text, const CFirmwareImageBuilder::Result* listImages,
                      const std::string& listError) {
    CFirmwareImageBuilder::Result images;
    std::string error;
    try {
        CSRecordFile file;
        CSRecordReader::ReadText(text, "fuzz.mot", file);
        images = CFirmwareImageBuilder::Build(file, CCorvidFlash(), "fuzz.mot");
    } catch (const CFirmwareFileError& e) {
        error = e.what();
    }
    if (error != listError || (listImages == nullptr) != !error.empty()) {
        __builtin_trap();
    }
    if (listImages == nullptr) {
        return;
    }
    if (images.images.Size() != listImages->images.Size() ||
        images.dataBytes != listImages->dataBytes || images.totalSize != listImages->totalSize ||
        images.dataLength != listImages->dataLength) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < images.images.Size(); ++i) {
        if (images.images[i].Address() != listImages->images[i].Address() ||
            images.images[i].Length() != listImages->images[i].Length() ||
            !images.images[i].Equal(listImages->images[i])) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CAddressDataList records;
    CFirmwareImageBuilder::Result images;
    try {
        const std::uint64_t length = CSRecordReader::ReadText(text, "fuzz.mot", records);
        images = CFirmwareImageBuilder::Build(records, CCorvidFlash(), "fuzz.mot");
        // Every image is one whole block and lies where the map says.
        const CCorvidFlash map;
        std::uint64_t total = 0;
        for (const auto& image : images.images) {
            bool isBlock = false;
            for (int i = 0; map.BlockSize(i) != 0; ++i) {
                isBlock = isBlock || (map.BlockStart(i) == image->Address() &&
                                      map.BlockSize(i) == image->Length());
            }
            if (!isBlock) {
                __builtin_trap();
            }
            total += image->Length();
        }
        if (total != images.totalSize || length > size) {
            __builtin_trap();
        }
        CompareWithArray(text, &images, {});
    } catch (const CFirmwareFileError& error) {
        if (!images.images.Empty()) {
            __builtin_trap();  // a refused file must leave nothing to write
        }
        CompareWithArray(text, nullptr, error.what());
    }
    return 0;
}
