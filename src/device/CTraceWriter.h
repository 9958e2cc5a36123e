#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "base/COwnFile.h"
#include "device/CTraceHeader.h"
#include "device/CTraceRecord.h"

// Writes a trace file: the header line, then one line per call, each in one write, so that
// the file always ends with whole lines but for the one being written. Calls may come from
// several threads and both transports; every line gets the next number in the order the
// calls arrive here, and the lines appear in that order.
//
// Compressing a scan's data phases costs more than reading them from the scanner, so it
// happens on background threads while the caller goes on: Write only numbers and queues
// the record. The trace must not slow the work it records, also on a computer busy with
// other work: the background threads run at a lower priority, so they compress in the time
// the scan and other programs leave, and when that time is short and data waits to be
// encoded, a data phase is stored uncompressed (a frame of the same kind, which costs a copy)
// instead. The trace is then larger, never later. The queue is bounded (a caller waits
// while it holds too much data), so a crash loses at most the little still queued; Flush and the
// destructor wait until every queued line is in the file, so a program that ends normally leaves
// the whole trace.
//
// The file holds the customer's scanner data: it is readable by its owner only (0600), and
// a name that is a link, someone else's file, a file with a second name or anything but a
// regular file is refused rather than written through.
//
// A failed write (a full disk) does not fail the scanner's work: the trace stops there, the
// part of the line that did get written is cut off again so that the file ends with its last
// whole line, and Error() says why, for the program to report (a trace that ended early is
// a failure of the run that asked for it).
class CTraceWriter {
public:
    // Data queued beyond this makes callers wait for the background threads.
    static constexpr std::size_t kMaxQueuedBytes = 64 * 1024 * 1024;
    // Data waiting to be encoded beyond the record taken, above which that record's data is
    // stored rather than compressed: a few of a scan's 1 MiB reads, a few hundredths of a
    // second of a fast page.
    static constexpr std::size_t kStoreBacklogBytes = 4 * 1024 * 1024;
    // How much lower than the program's the background threads' priority is (nice steps).
    static constexpr int kWorkerNiceness = 10;

    // Throws std::runtime_error "cannot write the trace <path>: <why>".
    CTraceWriter(std::filesystem::path path, const CTraceHeader& header);
    ~CTraceWriter();
    CTraceWriter(const CTraceWriter&) = delete;
    CTraceWriter& operator=(const CTraceWriter&) = delete;

    // Numbers the record, queues it for writing and returns the number given.
    std::uint64_t Write(CTraceRecord record);
    // Returns when every record given so far is in the file (or the trace has failed).
    void Flush();
    // An empty buffer for a record's data with room for at least size bytes when a written
    // record left one; otherwise a new one. A scan's data phases are alike in size, and
    // filling memory that is already the program's spares the caller the kernel's clearing
    // of fresh pages.
    std::vector<Byte> TakeBuffer(std::size_t size);

    const std::filesystem::path& Path() const { return path_; }
    // Why the trace ended early; empty while every line was written.
    std::string Error() const;

private:
    struct Job {
        std::uint64_t seq = 0;
        CTraceRecord record;
        std::size_t bytes = 0;  // data held, for the queue's bound
        std::string line;
        bool done = false;
    };

    void Work();
    void WriteReadyLines(std::unique_lock<std::mutex>& lock);
    // Writes one whole line at the end of the file, or none: a line that could not be written
    // whole is cut off again. False with errno set.
    bool WriteWholeLine(const std::string& line);

    std::filesystem::path path_;
    COwnFile file_;
    mutable std::mutex mutex_;
    std::condition_variable jobsChanged_;  // a job was queued, encoded or written; or stop
    std::deque<Job> jobs_;                 // in seq order; the front is written next
    std::size_t queuedBytes_ = 0;
    std::size_t untakenBytes_ = 0;  // data of the jobs no thread has taken for encoding yet
    std::uint64_t lastSeq_ = 0;
    std::uint64_t lastTaken_ = 0;  // jobs are taken for encoding in their order
    bool writing_ = false;         // one thread at a time writes, so lines keep their order
    bool stopping_ = false;
    std::string error_;
    // The length of the file's whole lines; only the thread that writes uses it.
    off_t wholeLength_ = 0;
    std::vector<std::vector<Byte>> spareBuffers_;  // data of records already encoded
    std::vector<std::thread> workers_;
};
