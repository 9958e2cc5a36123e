// Firmware files come from outside: any text must be read and cut into block images without a
// crash or a hang, and a file the reader refuses must never yield a block image.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Scanner/CCorvidFlash.h"
#include "firmware/CFirmwareFileError.h"
#include "firmware/CFirmwareImageBuilder.h"
#include "firmware/CSRecordReader.h"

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
    } catch (const CFirmwareFileError&) {
        if (!images.images.Empty()) {
            __builtin_trap();  // a refused file must leave nothing to write
        }
    }
    return 0;
}
