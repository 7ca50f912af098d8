#include <bit>
#include <corvanex/astro_batch.hpp>
#include <cstring>

#include "astro_context.hpp"
#include "check.hpp"
#include "history.hpp"
#include "huge_buffer.hpp"
#include "ops/dispatch.hpp"
#include "sha256/sha256.hpp"
#include "suffix/suffix_sorter.hpp"

namespace corvanex {

// The lanes are hashed straight from the suffix arrays as the sorter leaves them.
static_assert(std::endian::native == std::endian::little,
              "suffix-array entries are hashed as they lie in memory, which must be little-endian");
static_assert(sizeof(std::int32_t) == 4);
// The sorter reads the history in place, padding included.
static_assert(kHistoryStorage >= kMaxSortLen + suffix::SuffixSorter::kPadding);

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t round_up(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}
constexpr std::size_t kLaneBytes = std::size_t{kMaxSortLen} * 4;
// Consecutive lanes start 17 cache lines apart modulo the page size, so that the blocks that the
// SHA-256 kernel reads from all lanes at once fall into different cache sets.
constexpr std::size_t kLaneStride = round_up(kLaneBytes, kPage) + 17 * 64;
// Packed suffix arrays: the low halves of each lane, apart in the same way, and the high bits.
constexpr std::size_t kPackedLowStride =
    round_up(sha256::packed_low_entries(kMaxSortLen) * 2, kPage) + 17 * 64;
constexpr std::size_t kPackedHighBytes = round_up(sha256::packed_high_entries(kMaxSortLen) * 2, 64);

}  // namespace

// One suffix array per lane, as the sorter writes it; or, for a SHA-256 kernel that hashes packed
// words, each lane's array packed (17 bits an entry instead of 32, so that twice the lanes fit in
// the same memory) and one plain array that the sorter writes before it is packed.
struct AstroBatchHasher::LaneArrays {
    LaneArrays(std::size_t lanes, bool packed) : memory(bytes(lanes, packed)) {
        CORVANEX_CHECK(lanes >= 1 && lanes <= kMaxLanes);
        std::uint8_t* const base = memory.data();
        if (!packed) {
            for (std::size_t k = 0; k < lanes; ++k)
                sa[k] = reinterpret_cast<std::int32_t*>(base + k * kLaneStride);
            return;
        }
        std::uint8_t* const highs = base + lanes * kPackedLowStride;
        for (std::size_t k = 0; k < lanes; ++k) {
            low[k] = reinterpret_cast<std::uint16_t*>(base + k * kPackedLowStride);
            high[k] = reinterpret_cast<std::uint16_t*>(highs + k * kPackedHighBytes);
        }
        scratch = reinterpret_cast<std::int32_t*>(highs + lanes * kPackedHighBytes);
    }

    static std::size_t bytes(std::size_t lanes, bool packed) {
        return packed ? lanes * (kPackedLowStride + kPackedHighBytes) + kLaneBytes
                      : lanes * kLaneStride;
    }

    // The sorter writes each lane all over and the SHA-256 kernel reads all lanes at once, so
    // huge pages save TLB misses on both sides.
    HugePageBuffer memory;
    std::int32_t* sa[kMaxLanes] = {};
    std::uint16_t* low[kMaxLanes] = {};
    std::uint16_t* high[kMaxLanes] = {};
    std::int32_t* scratch = nullptr;  // packed: the sorter's array
};

AstroBatchHasher::AstroBatchHasher() : AstroBatchHasher(selected_kernels()) {}

AstroBatchHasher::AstroBatchHasher(const KernelChoice& choice)
    : choice_(choice),
      context_(std::make_unique<AstroContext>(choice.branch)),
      sorter_(std::make_unique<suffix::SuffixSorter>(kMaxSortLen)),
      arrays_(std::make_unique<LaneArrays>(choice.lanes, sha256::hashes_packed(choice.digest))) {
    CORVANEX_CHECK(choice.lanes >= 1 && choice.lanes <= kMaxLanes);
    CORVANEX_CHECK(ops::self_test(choice.branch));
    CORVANEX_CHECK(sha256::self_test(choice.digest));
    CORVANEX_CHECK(suffix::self_test(choice.sort));
    sorter_->use_kernel(choice.sort);
}

AstroBatchHasher::~AstroBatchHasher() = default;

void AstroBatchHasher::hash(const std::uint8_t (*in)[32], std::uint8_t (*out)[32],
                            std::size_t count) {
    CORVANEX_CHECK(count >= 1 && count <= choice_.lanes);
    LaneArrays& arrays = *arrays_;
    const bool packed = arrays.scratch != nullptr;
    const std::uint8_t* msgs[kMaxLanes];
    std::size_t lens[kMaxLanes];
    sha256::PackedWords packed_msgs[kMaxLanes];
    for (std::size_t first = 0; first < count; first += AstroContext::kLanes) {
        const std::size_t group =
            count - first < AstroContext::kLanes ? count - first : AstroContext::kLanes;
        context_->build_histories(in + first, group);
        for (std::size_t k = first; k < first + group; ++k) {
            const History& hist = context_->history(k - first);
            std::int32_t* const sa = packed ? arrays.scratch : arrays.sa[k];
            sorter_->sort_padded(hist.bytes, hist.sort_len, sa);
            if (packed) {
                sha256::pack_words(sa, hist.sort_len, arrays.low[k], arrays.high[k]);
                packed_msgs[k] = {arrays.low[k], arrays.high[k], hist.sort_len};
            } else {
                msgs[k] = reinterpret_cast<const std::uint8_t*>(sa);
                lens[k] = std::size_t{hist.sort_len} * 4;
            }
        }
    }
    // Every input has been read by now, so `out` may be `in`.
    const bool ran = packed ? sha256::hash_packed_with(choice_.digest, packed_msgs, count, out)
                            : sha256::hash_many_with(choice_.digest, msgs, lens, count, out);
    CORVANEX_CHECK(ran);
}

void AstroBatchHasher::hash_one(const std::uint8_t in[32], std::uint8_t out[32]) {
    std::uint8_t one[1][32];
    std::memcpy(one[0], in, 32);
    hash(one, one, 1);
    std::memcpy(out, one[0], 32);
}

std::size_t AstroBatchHasher::memory_bytes() const {
    return sizeof(*this) + sizeof(AstroContext) +
           AstroContext::kLanes * (sizeof(History) + sizeof(LoopState)) +
           sizeof(suffix::SuffixSorter) + sorter_->memory_bytes() + sizeof(LaneArrays) +
           arrays_->memory.size();
}

}  // namespace corvanex
