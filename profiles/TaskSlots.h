// The job table behind the conversion list: 501 slots, each a stored input and
// output options record with its mark. List row i always belongs to slot i.
#pragma once

#include <string>
#include <vector>

#include "engine/FFmpegRecords.h"

namespace kx {

inline constexpr int TaskSlotCount = 501;

enum TSlotMark {
    smKong,    // free; the next add may use it
    smFull,    // holds the job of a list row
    smDeleted, // retired by a remove; reused only after the list is cleared
};
// "kong", "Full", "DELETED".
const char* SlotMarkText(TSlotMark mark);

struct TTaskSlot {
    TInputOptions Input;
    TOutputOptions Output;
    // Kept beside the records, not inside them: the output record goes to the
    // engine as it is, and none of its fields may carry the mark.
    TSlotMark Mark = smKong;
};

class TTaskSlots {
public:
    TTaskSlots();

    static constexpr int Count() { return TaskSlotCount; }

    const TTaskSlot& operator[](int index) const { return slots_[static_cast<size_t>(index)]; }
    TTaskSlot& operator[](int index) { return slots_[static_cast<size_t>(index)]; }

    // Marks every slot free (the stored records stay until overwritten).
    void MarkAllFree();
    // Lowest slot marked free, or -1 when every slot is used or retired.
    int FirstFree() const;
    // Stores copies of both records in the lowest free slot and marks it full:
    // its index, or -1 (nothing written) when no slot is free.
    int Store(const TInputOptions& input, const TOutputOptions& output);
    // Retires the slot of a removed row: it moves to the end of the table and
    // every later slot moves up by one.
    void Remove(int row);
    // Exchange a row's slot with the one above / below; false when there is none.
    bool MoveUp(int row);
    bool MoveDown(int row, int rowCount);
    int CountMarked(TSlotMark mark) const;

private:
    std::vector<TTaskSlot> slots_; // TaskSlotCount entries, fixed
};

} // namespace kx
