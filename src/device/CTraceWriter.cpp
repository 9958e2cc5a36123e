#include "device/CTraceWriter.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "device/CTraceLine.h"

namespace {

std::size_t DataBytes(const CTraceRecord& record) {
    return record.sent.size() + record.received.size() + record.errorImage.size();
}

// Buffers smaller than this are cheap to make; more than a few spare would only hold memory.
constexpr std::size_t kSpareBufferMinBytes = 64 * 1024;
constexpr std::size_t kMaxSpareBuffers = 4;

// One thread keeps up with a scan on most machines; more help where there are cores to
// spare, and the scan itself needs one.
unsigned WorkerCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u);
}

// Lowers the calling thread's priority (on Linux a thread has its own nice value). Failing
// leaves it as it was: the trace is then only slower to give way.
void LowerThisThreadsPriority(int steps) {
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, thread, std::min(now + steps, 19));
    }
}

}  // namespace

CTraceWriter::CTraceWriter(std::filesystem::path path, const CTraceHeader& header)
    : path_(std::move(path)), file_(path_, COwnFile::Access::Replace, 0600) {
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("cannot write the trace " + path_.string() + ": " + why);
    };
    if (!file_.IsOpen()) {
        // COwnFile's error starts with the path already.
        throw std::runtime_error("cannot write the trace " + file_.Error());
    }
    // An earlier file under the name may have been readable by others; this one is not.
    if (::fchmod(file_.Descriptor(), 0600) != 0) {
        fail(std::strerror(errno));
    }
    std::string line = CTraceLine::EncodeHeader(header);
    line += '\n';
    if (!WriteWholeLine(line)) {
        fail(std::strerror(errno));
    }
    for (unsigned i = WorkerCount(); i > 0; --i) {
        workers_.emplace_back([this] {
            LowerThisThreadsPriority(kWorkerNiceness);
            Work();
        });
    }
}

CTraceWriter::~CTraceWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    jobsChanged_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

std::uint64_t CTraceWriter::Write(CTraceRecord record) {
    const std::size_t bytes = DataBytes(record);
    std::unique_lock lock(mutex_);
    // A record larger than the bound alone still goes in once the queue is empty.
    jobsChanged_.wait(lock, [&] {
        return queuedBytes_ == 0 || queuedBytes_ + bytes <= kMaxQueuedBytes || !error_.empty();
    });
    record.seq = ++lastSeq_;
    const std::uint64_t seq = record.seq;
    if (error_.empty()) {
        queuedBytes_ += bytes;
        untakenBytes_ += bytes;
        jobs_.push_back(Job{seq, std::move(record), bytes, {}, false});
        lock.unlock();
        jobsChanged_.notify_all();
    }
    return seq;
}

void CTraceWriter::Flush() {
    std::unique_lock lock(mutex_);
    jobsChanged_.wait(lock, [&] { return jobs_.empty() || !error_.empty(); });
}

std::vector<Byte> CTraceWriter::TakeBuffer(std::size_t size) {
    std::vector<Byte> buffer;
    if (size < kSpareBufferMinBytes) {
        return buffer;
    }
    std::lock_guard lock(mutex_);
    const auto roomy = std::find_if(spareBuffers_.begin(), spareBuffers_.end(),
                                    [&](const auto& spare) { return spare.capacity() >= size; });
    if (roomy != spareBuffers_.end()) {
        buffer = std::move(*roomy);
        spareBuffers_.erase(roomy);
        buffer.clear();
    }
    return buffer;
}

std::string CTraceWriter::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void CTraceWriter::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const std::uint64_t index = jobs_.empty() ? 0 : lastTaken_ + 1 - jobs_.front().seq;
        if (jobs_.empty() || index >= jobs_.size()) {
            // Stop only once every queued line is written (or cannot be).
            if (stopping_ && (jobs_.empty() || !error_.empty())) {
                return;
            }
            jobsChanged_.wait(lock);
            continue;
        }
        // Jobs leave the deque only from the front, once done, so this one stays put (a
        // deque keeps its elements in place when others are added at the back).
        Job& job = jobs_[index];
        lastTaken_ = job.seq;
        untakenBytes_ -= job.bytes;
        // Behind the data coming in: this one is stored, so that the queue cannot grow until
        // it holds up the caller.
        const CTraceLine::Packing packing = untakenBytes_ > kStoreBacklogBytes
                                                ? CTraceLine::Packing::Stored
                                                : CTraceLine::Packing::Compressed;
        lock.unlock();
        std::string line;
        std::string failure;
        try {
            line = CTraceLine::Encode(job.record, packing);
            line += '\n';
        } catch (const std::exception& error) {
            failure = error.what();
        }
        lock.lock();
        if (!failure.empty() && error_.empty()) {
            error_ = "cannot write call " + std::to_string(job.seq) + " to " + path_.string() +
                     ": " + failure;
        }
        job.line = std::move(line);
        job.done = true;
        // Its data is in the line now.
        for (std::vector<Byte>* data : {&job.record.received, &job.record.sent}) {
            if (data->capacity() >= kSpareBufferMinBytes &&
                spareBuffers_.size() < kMaxSpareBuffers) {
                spareBuffers_.push_back(std::move(*data));
            }
        }
        job.record = CTraceRecord();
        WriteReadyLines(lock);
    }
}

void CTraceWriter::WriteReadyLines(std::unique_lock<std::mutex>& lock) {
    if (writing_) {
        return;  // the thread writing takes this line too, in its turn
    }
    writing_ = true;
    while (!jobs_.empty() && jobs_.front().done) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        if (error_.empty()) {
            lock.unlock();
            const bool written = WriteWholeLine(job.line);
            const int code = errno;
            lock.lock();
            if (!written) {
                error_ = "writing " + path_.string() + " failed at call " +
                         std::to_string(job.seq) + ": " + std::strerror(code);
            }
        }
        queuedBytes_ -= job.bytes;
        jobsChanged_.notify_all();
    }
    writing_ = false;
}

bool CTraceWriter::WriteWholeLine(const std::string& line) {
    errno = 0;
    if (file_.WriteAll(line.data(), line.size())) {
        wholeLength_ += static_cast<off_t>(line.size());
        return true;
    }
    // A write that took nothing and said nothing is a full disk as well.
    const int code = errno != 0 ? errno : ENOSPC;
    // Whoever reads the trace (a replay, support) must find whole lines only; the position
    // goes back too, so that the file could not grow a gap.
    if (::ftruncate(file_.Descriptor(), wholeLength_) == 0) {
        ::lseek(file_.Descriptor(), wholeLength_, SEEK_SET);
    }
    errno = code;
    return false;
}
