// HDataStream: a ring of elements (bytes in this library) used by the socket
// objects as receive and send queues. It has no lock; its owner uses it from
// one thread.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "vcom/heap_manager.h"

namespace Quillet::HLIB {

template <class T>
class HDataStream {
public:
    static constexpr int32_t kNoOwnStorage = 1;   // storageMode: storage not released by the ring
    static constexpr int32_t kTrackedStorage = 3; // storageMode: a tracked block the ring releases

    HDataStream() = default;
    virtual ~HDataStream() { dropStorage(); }
    HDataStream(const HDataStream&) = delete;
    HDataStream& operator=(const HDataStream&) = delete;

    // Gives the ring size elements of tracked storage from heap (it releases
    // them). False, and no storage (size 0), when the allocation fails or
    // size is 0. Any earlier storage is dropped and the ring emptied.
    bool allocateStorage(uint8_t heap, const char* blockName, uint32_t size) {
        dropStorage();
        if (size == 0 || size > kTrackedLengthMax / sizeof(T)) {
            return false;
        }
        void* block = allocateTracked(heap, blockName, size * static_cast<uint32_t>(sizeof(T)));
        if (block == nullptr) {
            return false;
        }
        storage_ = static_cast<T*>(block);
        size_ = size;
        storageMode_ = kTrackedStorage;
        return true;
    }
    // Uses the elements of storage, which the caller keeps alive and frees.
    void attachStorage(std::span<T> storage) {
        dropStorage();
        storage_ = storage.data();
        size_ = storage.data() != nullptr ? static_cast<uint32_t>(storage.size()) : 0;
    }

    // Adds one element at writePos; false (nothing stored) when the ring is full.
    bool put(const T& value) {
        if (count_ >= size_) {
            return false;
        }
        storage_[writePos_] = value;
        writePos_ = writePos_ + 1 == size_ ? 0 : writePos_ + 1;
        ++count_;
        return true;
    }
    // Takes the oldest element; false (value untouched) when the ring is empty.
    bool take(T& value) {
        if (count_ == 0) {
            return false;
        }
        value = storage_[readPos_];
        readPos_ = readPos_ + 1 == size_ ? 0 : readPos_ + 1;
        --count_;
        return true;
    }
    // Adds the elements of values, oldest first, as at most two copies (up to
    // the end of the storage, then from its start); the elements that find no
    // room are not stored. Returns how many were stored.
    uint32_t putRun(std::span<const T> values) {
        const uint32_t length = runLength(values.size());
        const uint32_t n = length < freeRoom() ? length : freeRoom();
        if (n == 0) {
            return 0;
        }
        const uint32_t first = n < size_ - writePos_ ? n : size_ - writePos_;
        copyElements(ring().subspan(writePos_, first), values.first(first));
        copyElements(ring(), values.subspan(first, n - first));
        writePos_ = n - first > 0 ? n - first : (writePos_ + first == size_ ? 0 : writePos_ + first);
        count_ += n;
        return n;
    }
    // Takes as many of the oldest elements as values holds into values, as
    // at most two copies. Returns how many were taken.
    uint32_t takeRun(std::span<T> values) {
        const uint32_t capacity = runLength(values.size());
        const uint32_t n = capacity < count_ ? capacity : count_;
        if (n == 0) {
            return 0;
        }
        const uint32_t first = n < size_ - readPos_ ? n : size_ - readPos_;
        copyElements(values, ring().subspan(readPos_, first));
        copyElements(values.subspan(first), ring().first(n - first));
        readPos_ = n - first > 0 ? n - first : (readPos_ + first == size_ ? 0 : readPos_ + first);
        count_ -= n;
        return n;
    }
    // Empties the ring; the storage stays.
    void clear() {
        count_ = 0;
        writePos_ = 0;
        readPos_ = 0;
    }

    uint32_t size() const { return size_; }
    uint32_t count() const { return count_; }
    uint32_t freeRoom() const { return size_ - count_; }
    bool empty() const { return count_ == 0; }
    uint32_t writePos() const { return writePos_; }
    uint32_t readPos() const { return readPos_; }
    int32_t storageMode() const { return storageMode_; }

private:
    // A run's length as the ring counts, capped: a ring holds fewer elements.
    static uint32_t runLength(size_t length) {
        return length < UINT32_MAX ? static_cast<uint32_t>(length) : UINT32_MAX;
    }

    // The whole storage, size_ elements.
    std::span<T> ring() const { return {storage_, size_}; }

    // Copies every element of from to the start of to, which holds at
    // least as many.
    static void copyElements(std::span<T> to, std::span<const T> from) {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (!from.empty()) {
                std::memcpy(to.data(), from.data(), from.size_bytes());
            }
        } else {
            for (size_t i = 0; i < from.size(); ++i) {
                to[i] = from[i];
            }
        }
    }

    void dropStorage() {
        if (storageMode_ == kTrackedStorage && storage_ != nullptr) {
            releaseTracked(storage_);
        }
        storage_ = nullptr;
        size_ = 0;
        storageMode_ = kNoOwnStorage;
        clear();
    }

    T* storage_ = nullptr;
    uint32_t size_ = 0;
    uint32_t count_ = 0;
    uint32_t writePos_ = 0;
    uint32_t readPos_ = 0;
    int32_t storageMode_ = kNoOwnStorage;
};

} // namespace Quillet::HLIB
