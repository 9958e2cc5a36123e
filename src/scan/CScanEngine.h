#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "base/CMsgBuffer.h"
#include "commands/CSetting.h"
#include "scan/CImage.h"
#include "scan/CMessageLong.h"
#include "scan/CMessageQueue.h"
#include "scan/CPageAssembler.h"
#include "scan/CScanEngineHost.h"

// The two-thread scan pipeline of the scanner object. One run scans one page:
//
//   client --request queue--> read thread --raw data queue--> decode thread --image queue--> client
//
// The read thread takes the client's setting messages and start request, sets the scanner
// up, sends SCAN and reads the page in 1 MiB blocks; the decode thread de-interleaves the
// raw blocks into image strips; the client collects the strips into one page. Command
// errors travel down the pipeline as messages and are rethrown by CollectPage. Texts a
// worker must show the user go to the notice queue, which the user-interface thread drains.
//
// Usage: Start(), ScanRequest(items), CollectPage(settings), Stop(); on an error Stop()
// before passing it on.
class CScanEngine {
public:
    static constexpr std::uint32_t kBlockSize = 1048576;
    // Blocks read ahead of the decoding at most: a transport faster than the decoder (a
    // replayed trace, a fast bus) would otherwise hold the whole raw page in memory.
    static constexpr std::ptrdiff_t kBlocksAhead = 8;
    static constexpr std::uint32_t kPageInformationSize = 16;

    // progressQueue: the owner's progress queue; without one the engine keeps its own.
    explicit CScanEngine(CScanEngineHost& host, CMessageQueue* progressQueue = nullptr)
        : host_(host),
          progressQueue_(progressQueue != nullptr ? *progressQueue : ownProgressQueue_) {}
    // Ends any threads still running (a request that never came is answered with an end).
    ~CScanEngine();
    CScanEngine(const CScanEngine&) = delete;
    CScanEngine& operator=(const CScanEngine&) = delete;

    // Starts the decode thread, then the read thread. The decode thread works on a copy of
    // the host's settings and sensor type taken now.
    void Start();
    // Puts the setting messages, one start and one end request on the request queue.
    void ScanRequest(const std::vector<tagMESSAGELONG>& items);
    // Takes the image queue's messages until one page (or an error) can be returned; setting
    // messages before the page's first strip are applied to settings. No image when the output
    // ended without a page. Throws the command error that came down the pipeline (also one
    // that cost the page a strip), or "Not enough memory."
    std::unique_ptr<CImage> CollectPage(CSetting& settings);
    // The same, each strip going into the page (cut as the page says) as it arrives. False
    // when the output ended without a page.
    bool CollectPage(CSetting& settings, CPageAssembler& page);
    // Started, and at least one thread has not ended yet.
    bool Busy() const;
    // Waits for both threads to end, then empties the image, raw data and request queues in
    // that order. The progress queue keeps its texts: an adjustment posts them between its
    // scans, and its window takes them on its own timer, which on a busy computer may come
    // only after the next scan has ended; emptying here lost lines from the window's log.
    void Stop();

    // Reads one block of image data. A short read reported with the incorrect-length bit
    // completes the page: the residue is cut off the end of the block and pageComplete set.
    // Any other command error is passed on.
    static std::unique_ptr<CMsgBuffer> ReadDataBlock(CCommandObject& transport, bool& pageComplete);

    CMessageQueue& RequestQueue() { return requestQueue_; }
    CMessageQueue& RawDataQueue() { return rawDataQueue_; }
    CMessageQueue& ImageQueue() { return imageQueue_; }
    CMessageQueue& ProgressQueue() { return progressQueue_; }
    // Texts for a message box without owner and caption (CMessageString, item 0).
    CMessageQueue& NoticeQueue() { return noticeQueue_; }

    bool PageComplete() const { return pageComplete_; }

private:
    void ReadThread();
    void ReadThreadSteps();
    void DecodeThread(CSetting settings, int sensorType);
    void JoinThreads();

    CScanEngineHost& host_;
    CMessageQueue requestQueue_{false};
    CMessageQueue rawDataQueue_{false};
    CMessageQueue imageQueue_{false};
    CMessageQueue ownProgressQueue_{false};
    CMessageQueue& progressQueue_;
    CMessageQueue noticeQueue_{true};
    // Made anew for every run, before its threads start.
    std::unique_ptr<std::counting_semaphore<>> blocksAhead_;
    std::jthread readThread_;
    std::jthread decodeThread_;
    std::atomic<bool> readRunning_{false};
    std::atomic<bool> decodeRunning_{false};
    bool started_ = false;
    std::atomic<bool> pageComplete_{false};
};
