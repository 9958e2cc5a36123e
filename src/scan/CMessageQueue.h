#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/CMessage.h"

// A first-in first-out list of messages that any number of threads may put on and take
// from. A queued message belongs to the queue; Get hands it and its ownership to the
// caller. Waiting takers sleep on a condition variable and wake as soon as a message is put.
class CMessageQueue {
public:
    // Messages still queued are always freed with the queue; the flag is kept for callers
    // that state which side owns the messages.
    explicit CMessageQueue(bool ownsMessages = true) : ownsMessages_(ownsMessages) {}
    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;

    void Put(std::unique_ptr<CMessage> message);
    // The head message, or none when the queue is empty and wait is not set; with wait set
    // the caller sleeps until a message arrives.
    std::unique_ptr<CMessage> Get(bool wait);

    // Takes and deletes every queued message.
    void Empty();
    // Takes and deletes messages (waiting for more) up to and including one of the type.
    void WaitForType(int type);
    // The message at position index from the head, left in the queue; none past the end.
    // Only for a queue no other thread is taking from.
    const CMessage* Entry(std::size_t index) const;
    std::size_t Count() const;
    bool IsEmpty() const { return Count() == 0; }

    // Sum of the sizes of all queued byte blocks (type 5).
    std::size_t QueuedBytes() const;
    // Sizes bytes to QueuedBytes(), then takes messages (waiting) and appends the bytes of
    // every byte block until that many bytes are copied. Every message taken is deleted.
    void DrainBytes(std::vector<std::uint8_t>& bytes);
    // As above, copying at most count bytes to memory; returns the number copied.
    std::size_t DrainBytes(std::uint8_t* memory, std::size_t count);

    // Puts a progress text (a string message with item 56).
    void PutProgressText(std::string text);

    bool OwnsMessages() const { return ownsMessages_; }

private:
    bool ownsMessages_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::unique_ptr<CMessage>> messages_;
};
