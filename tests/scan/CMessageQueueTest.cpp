/*
 * Checks CMessageQueue, a queue of owned CMessage objects that producer threads Put and consumers
 * take with Get, waiting or not. Besides first-in first-out order, it tests peeking with Entry and
 * discarding up to a type with WaitForType. It also tests totalling and draining the CMsgBuffer
 * byte blocks mixed among other messages, posting progress text, and losing nothing when several
 * threads use it at once. CountedMessage lets tests see how many messages the queue destroyed.
 */
#include "scan/CMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/CMsgBuffer.h"
#include "scan/CMessageEnd.h"
#include "scan/CMessageImage.h"
#include "scan/CMessageLong.h"
#include "scan/CMessagePageEnd.h"
#include "scan/CMessageString.h"

namespace {

// A message of any type code that counts its deletions.
class CountedMessage : public CMessage {
public:
    // Holds a reference to a counter the test owns, so the counter must outlive every message
    // built on it.
    CountedMessage(int type, std::atomic<int>& deleted) : type_(type), deleted_(deleted) {}
    // Each destruction adds one, so the counter equals the number of these messages the queue
    // freed.
    ~CountedMessage() override { ++deleted_; }
    int Type() const override { return type_; }

private:
    int type_;
    std::atomic<int>& deleted_;
};

// A byte block of the given size with every byte set to fill.
std::unique_ptr<CMsgBuffer> Block(std::size_t size, std::uint8_t fill) {
    auto block = std::make_unique<CMsgBuffer>(size);
    block->Fill(fill);
    return block;
}

}  // namespace

TEST(MessageQueueTest, GetWithoutWaitOnEmptyQueueReturnsAtOnceAndWaitReturnsOnPut) {
    CMessageQueue queue;
    EXPECT_EQ(queue.Get(false), nullptr);

    // The producer sleeps so that Get(true) below is already waiting when the message arrives; the
    // jthread joins when the test ends.
    std::jthread producer([&queue] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        queue.Put(std::make_unique<CMessageEnd>());
    });
    const std::unique_ptr<CMessage> message = queue.Get(true);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->Type(), CMessage::kEnd);
}

TEST(MessageQueueTest, MessagesComeOutInOrderAndEntryLeavesThemQueued) {
    CMessageQueue queue;
    queue.Put(std::make_unique<CMessageLong>(8, 12));
    queue.Put(std::make_unique<CMessagePageEnd>());
    // Entry peeks by position from the front without removing anything: index 1 is the second
    // message, index 2 is past the end.
    ASSERT_NE(queue.Entry(1), nullptr);
    EXPECT_EQ(queue.Entry(1)->Type(), CMessage::kPageEnd);
    EXPECT_EQ(queue.Entry(2), nullptr);
    EXPECT_EQ(queue.Count(), 2u);

    const auto first = queue.Get(false);
    ASSERT_EQ(first->Type(), CMessage::kLong);
    // Value returns the second constructor argument, 12, not the first.
    EXPECT_EQ(static_cast<const CMessageLong&>(*first).Value(), 12);
    EXPECT_EQ(queue.Get(false)->Type(), CMessage::kPageEnd);
}

TEST(MessageQueueTest, WaitForTypeDeletesEverythingUpToAndIncludingTheType) {
    std::atomic<int> deleted{0};
    CMessageQueue queue;
    queue.Put(std::make_unique<CountedMessage>(CMessage::kLong, deleted));
    queue.Put(std::make_unique<CountedMessage>(CMessage::kImage, deleted));
    queue.Put(std::make_unique<CountedMessage>(CMessage::kPageEnd, deleted));
    queue.Put(std::make_unique<CountedMessage>(CMessage::kEnd, deleted));
    // The three messages up to and including the page end are destroyed; the end message stays
    // queued.
    queue.WaitForType(CMessage::kPageEnd);
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(queue.Count(), 1u);

    queue.Empty();
    EXPECT_EQ(deleted, 4);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(MessageQueueTest, QueuedBytesCountOnlyByteBlocks) {
    CMessageQueue queue;
    queue.Put(Block(100, 1));
    auto image = std::make_unique<CMessageImage>();
    ASSERT_TRUE(image->Create(10, 10, 10, 8, 1, 1));
    queue.Put(std::move(image));
    queue.Put(Block(50, 2));
    // Only the two blocks count, 100 + 50; the image message adds nothing although it holds 10
    // lines of 10 bytes.
    EXPECT_EQ(queue.QueuedBytes(), 150u);
}

TEST(MessageQueueTest, DrainBytesSkipsOtherMessagesAndCopiesAllBlocks) {
    std::atomic<int> deleted{0};
    CMessageQueue queue;
    queue.Put(Block(3, 0xA1));
    queue.Put(std::make_unique<CountedMessage>(CMessage::kPageEnd, deleted));
    queue.Put(Block(2, 0xB2));

    std::vector<std::uint8_t> bytes;
    // Blocks are joined in queue order, and the page-end message between them is destroyed.
    queue.DrainBytes(bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xA1, 0xA1, 0xA1, 0xB2, 0xB2}));
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(queue.IsEmpty());

    queue.Put(Block(4, 7));
    std::uint8_t memory[2] = {};
    // Only two of the block's four bytes fit; the call reports 2 and the queue is still left
    // empty.
    EXPECT_EQ(queue.DrainBytes(memory, 2), 2u);
    EXPECT_EQ(memory[1], 7);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(MessageQueueTest, ProgressTextIsAStringMessageWithItem56) {
    CMessageQueue queue;
    queue.PutProgressText("LED Adjustment...");
    const auto message = queue.Get(false);
    ASSERT_EQ(message->Type(), CMessage::kString);
    const auto& text = static_cast<const CMessageString&>(*message);
    EXPECT_EQ(text.Item(), 56);
    EXPECT_EQ(text.Text(), "LED Adjustment...");
}

TEST(MessageQueueTest, ManyProducersAndConsumersLoseNothing) {
    constexpr int kProducers = 4;
    // Each producer puts values 0 to 1999, summing 1999 × 2000 / 2 = 1,999,000; four producers
    // make the expected 7,996,000.
    constexpr int kPerProducer = 2000;
    CMessageQueue queue;
    std::atomic<long> sum{0};
    std::atomic<int> taken{0};
    {
        std::vector<std::jthread> threads;
        for (int p = 0; p < kProducers; ++p) {
            threads.emplace_back([&queue, p] {
                for (int i = 0; i < kPerProducer; ++i) {
                    queue.Put(std::make_unique<CMessageLong>(p, i));
                }
            });
        }
        for (int c = 0; c < 3; ++c) {
            threads.emplace_back([&] {
                // The shared counter hands out exactly 8000 tickets below the limit, so the
                // consumers make as many blocking Gets as there are messages and none waits
                // forever.
                while (taken.fetch_add(1) < kProducers * kPerProducer) {
                    const auto message = queue.Get(true);
                    sum += static_cast<const CMessageLong&>(*message).Value();
                }
            });
        }
    }
    EXPECT_EQ(sum, static_cast<long>(kProducers) * kPerProducer * (kPerProducer - 1) / 2);
    EXPECT_TRUE(queue.IsEmpty());
}
