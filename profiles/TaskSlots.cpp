/*
 * A fixed table of TaskSlotCount slots, each an input and output record with a mark of free, full
 * or retired. Store fills the lowest free slot. Remove retires a row's slot and moves it to the
 * end so the rows below close up, and MoveUp and MoveDown exchange neighbours. Only MarkAllFree
 * makes retired slots usable again.
 */
#include "profiles/TaskSlots.h"

#include <utility>

namespace kx {

const char* SlotMarkText(TSlotMark mark) {
    switch (mark) {
    case smKong:
        return "kong";
    case smFull:
        return "Full";
    case smDeleted:
        return "DELETED";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

// The records are reset only here; MarkAllFree changes only the marks.
TTaskSlots::TTaskSlots() : slots_(TaskSlotCount) {
    for (TTaskSlot& slot : slots_) {
        ResetInputOptions(slot.Input);
        ResetOutputOptions(slot.Output);
    }
    MarkAllFree();
}

void TTaskSlots::MarkAllFree() {
    for (TTaskSlot& slot : slots_)
        slot.Mark = smKong;
}

int TTaskSlots::FirstFree() const {
    for (int i = 0; i < TaskSlotCount; ++i)
        if (slots_[static_cast<size_t>(i)].Mark == smKong)
            return i;
    return -1;
}

int TTaskSlots::Store(const TInputOptions& input, const TOutputOptions& output) {
    const int index = FirstFree();
    if (index < 0)
        return -1;
    TTaskSlot& slot = slots_[static_cast<size_t>(index)];
    slot.Input = input;
    slot.Output = output;
    slot.Mark = smFull;
    return index;
}

void TTaskSlots::Remove(int row) {
    if (row < 0 || row >= TaskSlotCount)
        return;
    slots_[static_cast<size_t>(row)].Mark = smDeleted;
    // Adjacent swaps carry the retired slot to the end while every later slot moves up one place.
    // Example: with A, B, C in rows 0 to 2, removing row 1 gives A, C, and B's slot ends at index
    // 500.
    for (int i = row; i < TaskSlotCount - 1; ++i)
        std::swap(slots_[static_cast<size_t>(i)], slots_[static_cast<size_t>(i + 1)]);
}

bool TTaskSlots::MoveUp(int row) {
    if (row <= 0 || row >= TaskSlotCount)
        return false;
    std::swap(slots_[static_cast<size_t>(row)], slots_[static_cast<size_t>(row - 1)]);
    return true;
}

bool TTaskSlots::MoveDown(int row, int rowCount) {
    // The rowCount bound stops the last list row from swapping with a slot past the list.
    if (row < 0 || row + 1 >= rowCount || row + 1 >= TaskSlotCount)
        return false;
    std::swap(slots_[static_cast<size_t>(row)], slots_[static_cast<size_t>(row + 1)]);
    return true;
}

int TTaskSlots::CountMarked(TSlotMark mark) const {
    int count = 0;
    for (const TTaskSlot& slot : slots_)
        count += slot.Mark == mark ? 1 : 0;
    return count;
}

} // namespace kx
