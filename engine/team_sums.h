// Work sharing inside one parallel region: each thread's contiguous block of
// an index range, and sums that every thread of the team ends up holding.
#pragma once

#include <omp.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Per-thread partial sums. Every thread writes its own slot; after a barrier
// every thread adds the slots in thread order, so the totals do not depend on
// timing and every thread holds the same value. Three banks keep a sum from
// overwriting slots that a slower thread still reads: a bank is written again
// only after a later barrier, which every thread passes after reading it.
class TeamSums {
public:
    // Only while no thread of a team uses the slots.
    void reserve(int threads) {
        if (static_cast<int>(slots_.size()) < threads) slots_.resize(static_cast<std::size_t>(threads));
    }
    void publish(int bank, double value) {
        slots_[static_cast<std::size_t>(omp_get_thread_num())].bank[bank] = value;
    }
    double total(int bank) const {
        const int threads = omp_get_num_threads();
        double sum = 0.0;
        for (int t = 0; t < threads; ++t) sum += slots_[static_cast<std::size_t>(t)].bank[bank];
        return sum;
    }

private:
    struct alignas(64) Slot {
        double bank[3];
    };
    std::vector<Slot> slots_ = std::vector<Slot>(1);
};

// This thread's contiguous share of [begin, end), as a static schedule gives it.
struct ThreadBlock {
    std::int64_t begin;
    std::int64_t end;
};

inline ThreadBlock thread_block(std::int64_t begin, std::int64_t end) {
    const std::int64_t length = end - begin;
    const std::int64_t threads = omp_get_num_threads();
    const std::int64_t t = omp_get_thread_num();
    return {begin + length * t / threads, begin + length * (t + 1) / threads};
}
