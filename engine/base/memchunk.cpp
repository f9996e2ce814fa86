/*
 * Manages one block of equal-size slots with a state byte per slot: take and take_run mark bytes
 * 'A' and turn a slot index into an address, and release marks them 'F' again. All three keep
 * used_ and the hint in step, so that every slot before the hint stays taken.
 */
#include "engine/base/memchunk.h"

#include <cstdlib>
#include <cstring>

#include "platform/fault_seam.h"
#include "platform/message_box.h"

void memory_manager_fatal(const char* text)
{
    platform::message_box(text, "error", platform::MB_OK);
    std::exit(1);
}

memchunk::memchunk(std::uint32_t slot_count, std::uint32_t slot_size)
    : slot_count_(slot_count), slot_size_(slot_size)
{
    // Four spare bytes after the last slot, as the block has always had.
    const std::uint64_t block_bytes = static_cast<std::uint64_t>(slot_count) * slot_size + 4;
    // The size is computed in 64 bits, so a huge geometry cannot wrap to a small block; a size
    // beyond SIZE_MAX, or a fault reported by take_fault, skips both allocations and ends as out
    // of memory.
    const bool representable = block_bytes <= static_cast<std::uint64_t>(SIZE_MAX);
    if (representable && !platform::take_fault(platform::Fault::MemoryAlloc)) {
        block_ = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(block_bytes)));
        // At least one map byte, so that a zero-slot chunk cannot mistake a null result of
        // malloc(0) for failure.
        map_ = static_cast<std::uint8_t*>(std::malloc(slot_count == 0 ? 1 : slot_count));
    }
    if (!block_ || !map_) {
        std::free(block_);
        std::free(map_);
        memory_manager_fatal("\nERROR. (memchunk::memchunk) Out of memory!\n");
    }
    std::memset(map_, slot_free, slot_count);
    hint_ = map_;
}

memchunk::~memchunk()
{
    std::free(block_);
    std::free(map_);
}

void* memchunk::take()
{
    if (used_ == slot_count_)
        return nullptr;
    std::uint8_t* const end = map_ + slot_count_;
    for (std::uint8_t* p = hint_; p < end; ++p) {
        if (*p != slot_taken) {
            *p = slot_taken;
            hint_ = p + 1;
            ++used_;
            return slot_address(static_cast<std::uint32_t>(p - map_));
        }
    }
    return nullptr;
}

void* memchunk::take_run(std::uint32_t n)
{
    if (n == 0)
        return nullptr;
    if (n == 1)
        return take();
    if (static_cast<std::uint64_t>(used_) + n > slot_count_)
        return nullptr;
    std::uint32_t start = static_cast<std::uint32_t>(hint_ - map_);
    for (;;) {
        // The run must fit before the end of the map; it may end on the last
        // slot and may fill the chunk.
        if (static_cast<std::uint64_t>(start) + n > slot_count_)
            return nullptr;
        std::uint32_t i = 0;
        // Example: with F F A F F F from the hint and n = 3, the first try stops at slot 2 (i =
        // 2), the next starts at slot 3 and finds 3, 4 and 5 free.
        while (i < n && map_[start + i] == slot_free)
            ++i;
        if (i == n)
            break;
        // Restart just past the blocking slot.
        start += i + 1;
    }
    std::memset(map_ + start, slot_taken, n);
    used_ += n;
    // The run may have skipped free slots between the hint and its start, so the hint goes back to
    // the first byte to keep its rule.
    hint_ = map_;
    return slot_address(start);
}

bool memchunk::holds(const void* address) const
{
    const auto* p = static_cast<const std::uint8_t*>(address);
    return p >= block_ && p < block_ + static_cast<std::size_t>(slot_count_) * slot_size_;
}

void memchunk::release(const void* address, std::uint32_t n)
{
    if (!address || !holds(address) || slot_size_ == 0)
        return;
    const std::size_t offset = static_cast<std::size_t>(static_cast<const std::uint8_t*>(address) - block_);
    if (offset % slot_size_ != 0)
        return;
    const std::uint32_t index = static_cast<std::uint32_t>(offset / slot_size_);
    // A slot freed before the hint would break its rule, so searches restart at the first byte.
    if (map_ + index < hint_)
        hint_ = map_;
    // Comparing the room left with n avoids overflowing index + n: with 10 slots, index 8 and n =
    // 5, only slots 8 and 9 are freed.
    const std::uint32_t last = slot_count_ - index < n ? slot_count_ : index + n;
    for (std::uint32_t i = index; i < last; ++i) {
        if (map_[i] == slot_taken) {
            map_[i] = slot_free;
            --used_;
        }
    }
}
