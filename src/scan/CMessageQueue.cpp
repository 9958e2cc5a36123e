/*
 * Guards one deque of owned messages with a mutex and signals a condition variable on every put.
 * The taking operations use Get, so they share its first-in first-out order and its waiting.
 * DrainBytes sums the queued byte blocks first, then takes messages until that many bytes have
 * arrived, dropping any other messages it takes along the way.
 */
#include "scan/CMessageQueue.h"

#include <algorithm>

#include "base/CMsgBuffer.h"
#include "scan/CMessageAny.h"
#include "scan/CMessageString.h"

void CMessageQueue::Put(std::unique_ptr<CMessage> message) {
    // Ignoring null means Get never hands out an empty pointer and no taker is woken for nothing.
    if (!message) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    // Notifies after the lock is released, so the woken taker does not have to wait for the mutex;
    // one put wakes one taker.
    arrived_.notify_one();
}

std::unique_ptr<CMessage> CMessageQueue::Get(bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) {
        // The predicate is checked again after every wake-up, so a spurious wake, or a message
        // another taker got first, puts the caller back to sleep.
        arrived_.wait(lock, [this] { return !messages_.empty(); });
    } else if (messages_.empty()) {
        return nullptr;
    }
    std::unique_ptr<CMessage> head = std::move(messages_.front());
    messages_.pop_front();
    return head;
}

void CMessageQueue::Empty() {
    while (Get(false)) {
    }
}

void CMessageQueue::WaitForType(int type) {
    while (true) {
        std::unique_ptr<CMessage> message = Get(true);
        if (message->Type() == type) {
            return;
        }
    }
}

const CMessage* CMessageQueue::Entry(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return index < messages_.size() ? messages_[index].get() : nullptr;
}

std::size_t CMessageQueue::Count() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

std::size_t CMessageQueue::QueuedBytes() const {
    std::lock_guard lock(mutex_);
    std::size_t total = 0;
    for (const auto& message : messages_) {
        if (message->Type() == CMessage::kBuffer) {
            total += static_cast<const CMsgBuffer&>(*message).Size();
        }
    }
    return total;
}

void CMessageQueue::DrainBytes(std::vector<std::uint8_t>& bytes) {
    // The total is a snapshot; when nothing is queued, the loop does not run and no message is
    // taken.
    const std::size_t wanted = QueuedBytes();
    bytes.clear();
    bytes.reserve(wanted);
    while (bytes.size() < wanted) {
        std::unique_ptr<CMessage> message = Get(true);
        if (message->Type() == CMessage::kBuffer) {
            const auto& block = static_cast<const CMsgBuffer&>(*message);
            bytes.insert(bytes.end(), block.Bytes().begin(), block.Bytes().end());
        }
    }
}

std::size_t CMessageQueue::DrainBytes(std::uint8_t* memory, std::size_t count) {
    std::vector<std::uint8_t> bytes;
    DrainBytes(bytes);
    // Bytes beyond count have been taken from the queue all the same, and are dropped here.
    const std::size_t copied = std::min(count, bytes.size());
    std::copy_n(bytes.begin(), copied, memory);
    return copied;
}

void CMessageQueue::PutProgressText(std::string text) {
    Put(std::make_unique<CMessageString>(CMessageAny::kItemProgressText, std::move(text)));
}
