#include "scan/CScanEngine.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "base/Translate.h"
#include "commands/Commands.h"
#include "commands/PageRead.h"
#include "device/CCmdError.h"
#include "device/CCommandObject.h"
#include "scan/CMessageEnd.h"
#include "scan/CMessageImage.h"
#include "scan/CMessagePageEnd.h"
#include "scan/CMessageStart.h"
#include "scan/CMessageString.h"
#include "scan/CStripDecoder.h"

namespace {

// Acquisition modes that read reference data and so need the adjustment values first.
bool IsReferenceMode(std::int32_t mode) {
    return mode == 253 || mode == 509 || mode == 510 || mode == 511;
}

template <typename T>
T& As(CMessage& message) {
    return static_cast<T&>(message);
}

}  // namespace

CScanEngine::~CScanEngine() {
    if (readRunning_) {
        requestQueue_.Put(std::make_unique<CMessageEnd>());
    }
    JoinThreads();
}

void CScanEngine::Start() {
    JoinThreads();
    readRunning_ = true;
    decodeRunning_ = true;
    decodeThread_ = std::jthread(&CScanEngine::DecodeThread, this, CSetting(host_.ScanSettings()),
                                 host_.ScanSensorType());
    readThread_ = std::jthread(&CScanEngine::ReadThread, this);
    started_ = true;
}

void CScanEngine::ScanRequest(const std::vector<tagMESSAGELONG>& items) {
    for (const tagMESSAGELONG& item : items) {
        requestQueue_.Put(std::make_unique<CMessageLong>(item.item, item.value));
    }
    requestQueue_.Put(std::make_unique<CMessageStart>());
    requestQueue_.Put(std::make_unique<CMessageEnd>());
}

bool CScanEngine::Busy() const {
    return started_ && (readRunning_ || decodeRunning_);
}

void CScanEngine::JoinThreads() {
    if (readThread_.joinable()) {
        readThread_.join();
    }
    if (decodeThread_.joinable()) {
        decodeThread_.join();
    }
}

void CScanEngine::Stop() {
    JoinThreads();
    started_ = false;
    imageQueue_.Empty();
    rawDataQueue_.Empty();
    requestQueue_.Empty();
    progressQueue_.Empty();
}

std::unique_ptr<CMsgBuffer> CScanEngine::ReadDataBlock(CCommandObject& transport,
                                                       bool& pageComplete) {
    auto block = std::make_unique<CMsgBuffer>(kBlockSize);
    if (commands::ReadImageChunkWithResidue(transport, *block)) {
        pageComplete = true;
    }
    return block;
}

void CScanEngine::ReadThread() {
    try {
        ReadThreadSteps();
    } catch (const CCmdError& error) {
        rawDataQueue_.Put(std::make_unique<CCmdError>(error));
        rawDataQueue_.Put(std::make_unique<CMessageEnd>());
    } catch (const std::bad_alloc&) {
        rawDataQueue_.Put(std::make_unique<CCmdError>("Not enough memory."));
        rawDataQueue_.Put(std::make_unique<CMessageEnd>());
    }
    readRunning_ = false;
}

void CScanEngine::ReadThreadSteps() {
    CSetting& settings = host_.ScanSettings();
    // The client's requests up to the start of the scan.
    while (true) {
        std::unique_ptr<CMessage> message = requestQueue_.Get(true);
        const int type = message->Type();
        if (type == CMessage::kStart) {
            break;
        }
        if (type == CMessage::kCmdError) {
            throw As<CCmdError>(*message);
        }
        if (type == CMessage::kEnd) {
            rawDataQueue_.Put(std::make_unique<CMessageEnd>());
            return;
        }
        if (type == CMessage::kLong) {
            const auto& item = As<CMessageLong>(*message);
            settings.ApplyItem(item.Item(), item.Value());
        }
        rawDataQueue_.Put(std::move(message));
    }

    host_.DefineScanMode();
    host_.SetWindow(0);
    host_.SetWindow(1);
    if (IsReferenceMode(settings.acquisitionMode)) {
        host_.SendAdjustmentData();
        host_.Scan();
        rawDataQueue_.Put(std::make_unique<CMessageLong>(CSetting::kItem12, settings.item12Value));
    } else {
        host_.Scan();
    }

    const std::pair<int, std::int32_t> announced[] = {
        {CSetting::kItemAcquisitionMode, settings.acquisitionMode},
        {CSetting::kItemXResolution, settings.xResolution},
        {CSetting::kItemYResolution, settings.yResolution},
        {CSetting::kItemWidth, settings.width},
        {CSetting::kItemLength, settings.length},
        {CSetting::kItemBitsPerSample, settings.bitsPerSample},
        {CSetting::kItemSamplesPerPixel, settings.samplesPerPixel},
        {CSetting::kItemBytesPerLine, settings.BytesPerLineFor(settings.width)},
        {CSetting::kItemScanSource, settings.ScanSourceMode()},
    };
    for (const auto& [item, value] : announced) {
        rawDataQueue_.Put(std::make_unique<CMessageLong>(item, value));
    }

    // The whole page is read even when the end request is already queued.
    bool complete = false;
    pageComplete_ = false;
    while (!complete) {
        rawDataQueue_.Put(ReadDataBlock(host_.ScanTransport(), complete));
    }
    pageComplete_ = true;

    // The page information is only read to finish the page; it never fails the scan.
    try {
        CMsgBuffer information;
        commands::ReadPageInformationWithResidue(host_.ScanTransport(), information);
    } catch (const CCmdError&) {
    }
    rawDataQueue_.Put(std::make_unique<CMessagePageEnd>());

    while (true) {
        std::unique_ptr<CMessage> message = requestQueue_.Get(true);
        if (message->Type() == CMessage::kEnd) {
            break;
        }
        if (message->Type() == CMessage::kCmdError) {
            throw As<CCmdError>(*message);
        }
    }
    rawDataQueue_.Put(std::make_unique<CMessageEnd>());
}

void CScanEngine::DecodeThread(CSetting settings, int sensorType) {
    const CStripDecoder decoder(sensorType);
    std::unique_ptr<CMsgBuffer> carry;
    bool announced = false;
    while (true) {
        std::unique_ptr<CMessage> message = rawDataQueue_.Get(true);
        const int type = message->Type();
        if (type == CMessage::kBuffer) {
            std::unique_ptr<CMsgBuffer> block(static_cast<CMsgBuffer*>(message.release()));
            try {
                // The carry and the new block are converted as one run of bytes.
                std::unique_ptr<CMessageImage> strip =
                    decoder.Convert(carry, std::move(block), settings);
                if (!announced) {
                    announced = true;
                    imageQueue_.Put(std::make_unique<CMessageLong>(CSetting::kItemBitsPerSample,
                                                                   strip->bitsPerSample));
                    // The whole line with all its planes, as the settings count it.
                    imageQueue_.Put(std::make_unique<CMessageLong>(
                        CSetting::kItemBytesPerLine, static_cast<std::int32_t>(strip->Stride())));
                }
                imageQueue_.Put(std::move(strip));
            } catch (const std::bad_alloc&) {
                // The bytes that could not be converted are dropped; the client sees why.
                carry.reset();
                imageQueue_.Put(std::make_unique<CCmdError>("Not enough memory."));
            }
        } else if (type == CMessage::kPageEnd) {
            if (carry && !carry->Empty()) {
                char text[64];
                std::snprintf(text, sizeof text, "pData->GetSize() = %d",
                              static_cast<int>(carry->Size()));
                noticeQueue_.Put(std::make_unique<CMessageString>(0, text));
            }
            imageQueue_.Put(std::move(message));
        } else if (type == CMessage::kEnd) {
            imageQueue_.Put(std::move(message));
            break;
        } else if (type == CMessage::kLong) {
            const auto& item = As<CMessageLong>(*message);
            settings.ApplyItem(item.Item(), item.Value());
            if (item.Item() == CSetting::kItemBitsPerSample ||
                item.Item() == CSetting::kItemBytesPerLine) {
                announced = false;
            } else {
                imageQueue_.Put(std::move(message));
            }
        } else {
            imageQueue_.Put(std::move(message));
        }
    }
    decodeRunning_ = false;
}

std::unique_ptr<CImage> CScanEngine::CollectPage(CSetting& settings) {
    std::unique_ptr<CCmdError> remembered;
    auto remember = [&remembered](std::unique_ptr<CMessage> message) {
        if (!remembered) {
            remembered.reset(static_cast<CCmdError*>(message.release()));
        }
    };
    std::vector<std::unique_ptr<CMessageImage>> strips;
    bool pageEnded = false;

    while (true) {
        std::unique_ptr<CMessage> message = imageQueue_.Get(true);
        const int type = message->Type();
        if (type == CMessage::kCmdError) {
            remember(std::move(message));
        } else if (type == CMessage::kLong) {
            const auto& item = As<CMessageLong>(*message);
            settings.ApplyItem(item.Item(), item.Value());
        } else if (type == CMessage::kImage) {
            strips.emplace_back(static_cast<CMessageImage*>(message.release()));
            break;
        } else if (type == CMessage::kPageEnd) {
            pageEnded = true;
            break;
        } else if (type == CMessage::kEnd) {
            if (remembered) {
                throw CCmdError(*remembered);
            }
            return nullptr;
        }
    }

    try {
        while (!pageEnded) {
            std::unique_ptr<CMessage> message = imageQueue_.Get(true);
            const int type = message->Type();
            if (type == CMessage::kImage) {
                strips.emplace_back(static_cast<CMessageImage*>(message.release()));
            } else if (type == CMessage::kPageEnd) {
                pageEnded = true;
            } else if (type == CMessage::kCmdError) {
                remember(std::move(message));
            } else if (type == CMessage::kEnd) {
                if (remembered) {
                    throw CCmdError(*remembered);
                }
                break;
            }
        }
        if (strips.empty()) {
            return nullptr;
        }

        const CMessageImage& first = *strips.front();
        int height = 0;
        for (const auto& strip : strips) {
            height += strip->height;
        }
        auto page = std::make_unique<CImage>();
        if (!page->Create(first.width, first.bytesPerLine, height, first.bitsPerSample,
                          first.samplesPerPixel, first.arrangement)) {
            throw CCmdError(TranslateText("Not enough memory."));
        }
        page->xResolution = first.xResolution;
        page->yResolution = first.yResolution;
        std::size_t at = 0;
        for (const auto& strip : strips) {
            const std::size_t count = std::min(strip->BufferSize(), page->BufferSize() - at);
            std::copy_n(strip->data, count, page->data + at);
            at += count;
        }
        return page;
    } catch (const std::bad_alloc&) {
        throw CCmdError(TranslateText("Not enough memory."));
    }
}
