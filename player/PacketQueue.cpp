// The packet queues between the read thread and the decoders.
#include "player/detail/Playback.h"

namespace kx::player {

// Any packets still queued are freed through Flush.
TPacketQueue::~TPacketQueue() {
    Flush();
}

// The caller's packet is emptied by the move, and the queue owns the new copy. If allocation
// fails, the function returns false and the caller's packet still holds its data. Only data
// entries add to bytes_.
bool TPacketQueue::Put(AVPacket* packet) {
    AVPacket* copy = lav::av_packet_alloc();
    if (copy == nullptr)
        return false;
    lav::av_packet_move_ref(copy, packet);
    std::lock_guard lock(mutex_);
    bytes_ += copy->size;
    entries_.push_back({copy, pkData});
    changed_.notify_all();
    return true;
}

// A marker entry with no packet. It counts in Packets but not in Bytes.
void TPacketQueue::PutFlush() {
    std::lock_guard lock(mutex_);
    entries_.push_back({nullptr, pkFlush});
    changed_.notify_all();
}

void TPacketQueue::PutEmpty() {
    std::lock_guard lock(mutex_);
    entries_.push_back({nullptr, pkEmpty});
    changed_.notify_all();
}

// Drops data entries and markers alike. The abort flag stays as it is, so an aborted queue stays
// aborted.
void TPacketQueue::Flush() {
    std::lock_guard lock(mutex_);
    for (TEntry& entry : entries_)
        if (entry.Packet != nullptr)
            lav::av_packet_free(&entry.Packet);
    entries_.clear();
    bytes_ = 0;
}

void TPacketQueue::Abort() {
    std::lock_guard lock(mutex_);
    abort_ = true;
    changed_.notify_all();
}

bool TPacketQueue::Aborted() {
    std::lock_guard lock(mutex_);
    return abort_;
}

// Returns -1 once aborted, even with entries left; 1 with an entry; 0 when empty and not blocking.
// For marker entries `packet` is untouched and only `kind` tells what came.
int TPacketQueue::Get(AVPacket* packet, TKind& kind, bool block) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (abort_)
            return -1;
        if (!entries_.empty()) {
            TEntry entry = entries_.front();
            entries_.pop_front();
            kind = entry.Kind;
            if (entry.Packet != nullptr) {
                bytes_ -= entry.Packet->size;
                lav::av_packet_move_ref(packet, entry.Packet);
                lav::av_packet_free(&entry.Packet);
            }
            return 1;
        }
        if (!block)
            return 0;
        changed_.wait(lock, [this] { return abort_ || !entries_.empty(); });
    }
}

int TPacketQueue::Packets() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

int64_t TPacketQueue::Bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
}

} // namespace kx::player
