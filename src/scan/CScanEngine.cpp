/*
 * Scans one page through two worker threads linked by message queues. The read thread applies the
 * client's setting messages, sets up the scanner and puts the page's blocks on the raw data queue.
 * blocksAhead_ throttles it, because the decode thread releases one permit per block it takes. The
 * decode thread turns the blocks into image strips and passes other messages on. CollectPage, on
 * the client's thread, drains the image queue into a CPageAssembler. The read thread forwards each
 * error it catches as a CCmdError followed by an end, so the later stages finish in turn.
 */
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
#include "scan/CPageAssembler.h"
#include "scan/CStripDecoder.h"

namespace {

// Acquisition modes that read reference data and so need the adjustment values first.
bool IsReferenceMode(std::int32_t mode) {
    // Only these mode numbers send adjustment data before SCAN.
    return mode == 253 || mode == 509 || mode == 510 || mode == 511;
}

template <typename T>
T& As(CMessage& message) {
    // The cast checks nothing, so callers test Type() first.
    return static_cast<T&>(message);
}

}  // namespace

CScanEngine::~CScanEngine() {
    // A read thread still waiting for a request would block the join below; the end message lets
    // it return.
    if (readRunning_) {
        requestQueue_.Put(std::make_unique<CMessageEnd>());
    }
    JoinThreads();
}

void CScanEngine::Start() {
    // The threads of an earlier run must have ended before the semaphore is replaced and the
    // thread objects are reassigned.
    JoinThreads();
    // Each run gets a fresh semaphore with kBlocksAhead permits, so permits left over from an
    // earlier page do not count.
    blocksAhead_ = std::make_unique<std::counting_semaphore<>>(kBlocksAhead);
    readRunning_ = true;
    decodeRunning_ = true;
    // The decode thread starts first and gets copies of the settings and the sensor type, so later
    // changes through the host do not affect this run.
    decodeThread_ = std::jthread(&CScanEngine::DecodeThread, this, CSetting(host_.ScanSettings()),
                                 host_.ScanSensorType());
    readThread_ = std::jthread(&CScanEngine::ReadThread, this);
    started_ = true;
}

void CScanEngine::ScanRequest(const std::vector<tagMESSAGELONG>& items) {
    for (const tagMESSAGELONG& item : items) {
        requestQueue_.Put(std::make_unique<CMessageLong>(item.item, item.value));
    }
    // The read thread takes the end only after the page, since it waits for it after queuing the
    // page end.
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
    // Emptying comes after the joins, so no worker can add messages afterwards.
    imageQueue_.Empty();
    rawDataQueue_.Empty();
    requestQueue_.Empty();
}

std::unique_ptr<CMsgBuffer> CScanEngine::ReadDataBlock(CCommandObject& transport,
                                                       bool& pageComplete) {
    auto block = std::make_unique<CMsgBuffer>(kBlockSize);
    // A true result marks the page's last block; the block is returned either way.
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
    // Cleared after a normal return and after the two caught error types.
    readRunning_ = false;
}

void CScanEngine::ReadThreadSteps() {
    CSetting& settings = host_.ScanSettings();
    // The client's requests up to the start of the scan.
    while (true) {
        // Settings are applied here and also forwarded, so the later stages apply the same values.
        std::unique_ptr<CMessage> message = requestQueue_.Get(true);
        const int type = message->Type();
        if (type == CMessage::kStart) {
            break;
        }
        if (type == CMessage::kCmdError) {
            throw As<CCmdError>(*message);
        }
        if (type == CMessage::kEnd) {
            // An end before any start means there is no scan; passing it on shuts the pipeline
            // down with no page.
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
        // Reference modes also forward kItem12 with its current value, after SCAN.
        rawDataQueue_.Put(std::make_unique<CMessageLong>(CSetting::kItem12, settings.item12Value));
    } else {
        host_.Scan();
    }

    // Sent after SCAN, these values override what the earlier setting messages carried, for both
    // later stages.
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
    // pageComplete_ stays false during the read loop and becomes true once the last block is
    // queued; PageComplete() reads it from other threads.
    pageComplete_ = false;
    while (!complete) {
        // The decode thread takes every block until the end, so the wait always ends.
        blocksAhead_->acquire();
        rawDataQueue_.Put(ReadDataBlock(host_.ScanTransport(), complete));
    }
    pageComplete_ = true;

    // The page information is only read to finish the page; it never fails the scan.
    try {
        CMsgBuffer information;
        commands::ReadPageInformationWithResidue(host_.ScanTransport(), information);
    } catch (const CCmdError&) {
    }
    // The page end follows the last block, so the decode thread can report leftover bytes before
    // forwarding it.
    rawDataQueue_.Put(std::make_unique<CMessagePageEnd>());

    // After the page, only an end or a command error changes anything; other requests are
    // discarded.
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
    // carry outlives each block and is handed to Convert together with the next one.
    std::unique_ptr<CMsgBuffer> carry;
    // This is reset when a bits-per-sample or bytes-per-line setting arrives, so the next strip
    // announces its own values.
    bool announced = false;
    while (true) {
        std::unique_ptr<CMessage> message = rawDataQueue_.Get(true);
        const int type = message->Type();
        if (type == CMessage::kBuffer) {
            // The permit is returned before conversion, so the read thread can fetch the next
            // block at the same time.
            blocksAhead_->release();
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
            // Bytes still left in carry at the page end never become a strip; only their count is
            // reported on the notice queue.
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
            // These two items are replaced by values taken from the next strip; every other
            // setting goes on to the client.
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
    // This is reached only after an end message.
    decodeRunning_ = false;
}

std::unique_ptr<CImage> CScanEngine::CollectPage(CSetting& settings) {
    // A default assembler keeps whole lines and all columns, so the result is the page as decoded.
    CPageAssembler page;
    if (!CollectPage(settings, page)) {
        return nullptr;
    }
    return std::make_unique<CImage>(std::move(page.Front()));
}

bool CScanEngine::CollectPage(CSetting& settings, CPageAssembler& page) {
    std::unique_ptr<CCmdError> remembered;
    auto rethrowRemembered = [&remembered] {
        if (remembered) {
            throw CCmdError(*remembered);
        }
    };
    try {
        while (true) {
            std::unique_ptr<CMessage> message = imageQueue_.Get(true);
            const int type = message->Type();
            if (type == CMessage::kCmdError) {
                // Only the first error is kept, and draining continues until a page end or an end.
                if (!remembered) {
                    remembered.reset(static_cast<CCmdError*>(message.release()));
                }
            } else if (type == CMessage::kLong) {
                // Settings count only until the page has begun.
                if (!page.Started()) {
                    const auto& item = As<CMessageLong>(*message);
                    settings.ApplyItem(item.Item(), item.Value());
                }
            } else if (type == CMessage::kImage) {
                // The strip is freed as soon as its lines are in the page.
                page.Add(static_cast<const CMessageImage&>(*message));
            } else if (type == CMessage::kPageEnd || type == CMessage::kEnd) {
                // A strip the decoder could not convert is missing from the page: a page
                // with a gap must not pass for the scan.
                rethrowRemembered();
                page.Finish();
                // A page end that arrives before any strip means no page, so the result is false.
                return page.Started();
            }
        }
    } catch (const std::bad_alloc&) {
        // Memory failures inside the loop reach the client as this translated command error.
        throw CCmdError(TranslateText("Not enough memory."));
    }
}
