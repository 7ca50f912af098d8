// Every multi-buffer kernel this machine can run against the portable SHA-256.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/hex.hpp"
#include "cpu_features.hpp"
#include "sha256/lanes.hpp"
#include "sha256/multi_buffer.hpp"
#include "sha256/packed_words.hpp"
#include "sha256/portable.hpp"
#include "sha256/sha256.hpp"

namespace corvanex::sha256 {
namespace {

using Digest = std::array<std::uint8_t, digest_size>;

// A batch of messages in one buffer, with the portable digests they must hash to.
struct Batch {
    // Each pointer in msgs leads into this buffer, so it must not be resized once the constructor
    // has run. A test may overwrite the bytes in place, as the FIPS test does.
    std::vector<std::uint8_t> data;
    std::vector<const std::uint8_t*> msgs;
    std::vector<std::size_t> lens;

    // `offset` shifts every message off its natural alignment.
    Batch(const std::vector<std::size_t>& lengths, std::uint64_t seed, std::size_t offset = 0) {
        std::size_t total = 0;
        // Each message takes its length plus `offset` bytes, and the gap comes before the message.
        // Lengths {0, 3} with offset 3 need 9 bytes: the messages start at 3 and 6. With offset 0
        // they lie back to back, so their starts follow from the lengths before them.
        for (std::size_t len : lengths) total += len + offset;
        data.resize(total);
        std::mt19937_64 rng(seed);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        std::size_t at = 0;
        for (std::size_t len : lengths) {
            msgs.push_back(data.data() + at + offset);
            lens.push_back(len);
            at += len + offset;
        }
    }

    // Hashes the bytes that are in the buffer at the time of the call, one message after another,
    // so digest i belongs to msgs[i] whatever order a kernel finishes its lanes in.
    std::vector<Digest> expected() const {
        std::vector<Digest> d(msgs.size());
        for (std::size_t i = 0; i < msgs.size(); ++i) hash_portable(msgs[i], lens[i], d[i].data());
        return d;
    }
};

using Hashing = void (*)(const Batch&, std::vector<Digest>&);

// Turns a lane kernel into a plain Hashing function. The kernel is a template argument because a
// Hashing pointer can carry no extra state. `out` must already hold one digest per message: its
// contiguous arrays are passed on as rows of digest_size bytes.
template <std::size_t L, LaneKernel<L> K>
void with_lanes(const Batch& b, std::vector<Digest>& out) {
    hash_lanes<L>(K, compress_portable, b.msgs.data(), b.lens.data(), b.msgs.size(),
                  reinterpret_cast<std::uint8_t(*)[digest_size]>(out.data()));
}

// A lane kernel made of the portable code: tests the lane bookkeeping on any machine.
void scalar_lanes(Lanes<8>& lanes, std::size_t nblocks) {
    for (std::size_t lane = 0; lane < 8; ++lane) {
        std::uint32_t state[8];
        // The lanes store the state by word first and lane second, so one lane's eight words are
        // gathered into a contiguous state before the portable code can work on them.
        for (int i = 0; i < 8; ++i) state[i] = lanes.h[i][lane];
        for (std::size_t n = 0; n < nblocks; ++n) {
            compress_portable(state, lanes.ptr[lane], 1);
            // The pointer moves by the lane's own step, not by a fixed 64 bytes, and the new
            // position stays in `lanes` for the caller to go on from. That is why the blocks are
            // compressed one at a time rather than with a single call for nblocks.
            lanes.ptr[lane] += lanes.step[lane];
        }
        // Puts the state back in the same word-by-lane order, so that the next call continues from
        // it.
        for (int i = 0; i < 8; ++i) lanes.h[i][lane] = state[i];
    }
}

// One row of the test table. `kernel` only decides whether the row runs on this CPU; `hash` is
// what gets tested and may reach its code without going through that kernel's entry.
struct Variant {
    const char* name;
    Kernel kernel;  // the CPU features it needs
    Hashing hash;
};

// Supplies the last part of each test's name. googletest needs these to be unique within the suite
// and free of spaces and punctuation, hence names such as avx512vl_x8.
std::string variant_name(const testing::TestParamInfo<Variant>& info) {
    return info.param.name;
}

class Sha256Kernels : public testing::TestWithParam<Variant> {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no variant executes
        // instructions that the CPU lacks.
        if (!supported(GetParam().kernel)) GTEST_SKIP() << "this CPU cannot run it";
    }

    void check(const Batch& b) {
        std::vector<Digest> got(b.msgs.size());
        // Filled with a pattern first, so that a digest the kernel never writes shows up as a run
        // of 0xee in the failure message. The first mismatch ends this check only; the calling
        // test goes on with its next batch.
        for (auto& d : got) d.fill(0xee);
        GetParam().hash(b, got);
        const auto want = b.expected();
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i])
                << "message " << i << " of " << got.size() << ", " << b.lens[i] << " bytes";
    }
};

TEST_P(Sha256Kernels, FipsVectorsSideBySide) {
    const std::string abc = "abc";
    const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::vector<std::uint8_t> million(1000000, 'a');
    // Serves only to lay out the buffer; the random bytes are overwritten below at the same
    // offsets. These are 0, 0, 3 and 59, as the empty message takes no room. The 56-byte text
    // needs two blocks, since 56 + 1 + 8 bytes of padding exceed 64, while the million bytes fill
    // exactly 15,625 blocks and need one more for padding alone.
    Batch b({0, abc.size(), two_blocks.size(), million.size()}, 0);
    std::memcpy(b.data.data(), abc.data(), abc.size());
    std::memcpy(b.data.data() + abc.size(), two_blocks.data(), two_blocks.size());
    std::memcpy(b.data.data() + abc.size() + two_blocks.size(), million.data(), million.size());
    std::vector<Digest> got(4);
    GetParam().hash(b, got);
    const char* want[] = {"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
                          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
                          "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(corvane::to_hex(got[i].data(), got[i].size()), want[i]) << "message " << i;
    }
}

// Every length from 0 to 200 bytes at once: all padding cases in every lane, lanes refilled many
// times, and the same again with messages off their alignment.
TEST_P(Sha256Kernels, EveryShortLength) {
    std::vector<std::size_t> lengths;
    // Padding adds at least 9 bytes, so 55 is the last length that fits in one block (55 + 9 = 64)
    // and 56 the first that needs two. The same step comes again at 119 to 120 and at 183 to 184.
    for (std::size_t len = 0; len <= 200; ++len) lengths.push_back(len);
    check(Batch(lengths, 1));
    check(Batch(lengths, 2, 3));
}

// Random batches of 1 to 17 messages of random lengths, some of them long.
TEST_P(Sha256Kernels, RandomBatches) {
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const std::size_t count = 1 + rng() % 17;
        // Rounds 0, 6, 12 and so on up to 54, ten of the 60, allow long messages, which leaves
        // very uneven lengths side by side in the lanes.
        const std::size_t max_len = round % 6 == 0 ? 70000 : 3000;
        std::vector<std::size_t> lengths(count);
        for (auto& len : lengths) len = rng() % (max_len + 1);
        // The round number seeds the contents, so the round in the trace is enough to tell which
        // batch failed.
        check(Batch(lengths, round, rng() % 4));
    }
}

// The batches the pipeline hashes: suffix arrays of 65,792 to 70,911 four-byte entries.
TEST_P(Sha256Kernels, SuffixArrayBatches) {
    std::mt19937 rng(11);
    for (std::size_t count : {16, 8, 5}) {
        std::vector<std::size_t> lengths(count);
        // The + 1 makes the upper bound reachable: the remainder runs from 0 to 5119.
        for (auto& len : lengths) len = 4 * (65792 + rng() % (70911 - 65792 + 1));
        // Both extremes are always present, at opposite ends of the batch. The longest is 283,644
        // bytes, 60 over a block boundary, so its padding spills into a second block; the shortest
        // is 263,168 bytes, exactly 4112 blocks, and its padding takes a block of its own.
        lengths[0] = 4 * 70911;
        lengths[count - 1] = 4 * 65792;
        check(Batch(lengths, count));
    }
}

TEST_P(Sha256Kernels, EmptyBatchWritesNothing) {
    Batch b({}, 0);
    std::vector<Digest> got;
    // The arrays of an empty batch may be null, so they must not be read when the count is zero.
    // The with_kernel variants must also report success here, not refusal.
    GetParam().hash(b, got);
}

template <Kernel K>
void with_kernel(const Batch& b, std::vector<Digest>& out) {
    // SetUp has already skipped unsupported kernels, so a refusal here is a failure. ASSERT_TRUE
    // leaves this function only; check() then still compares the untouched digests.
    ASSERT_TRUE(hash_many_with(K, b.msgs.data(), b.lens.data(), b.msgs.size(),
                               reinterpret_cast<std::uint8_t(*)[digest_size]>(out.data())));
}

// Names no kernel and leaves the choice to hash_many, so this covers whatever it picks on the
// machine at hand.
void through_hash_many(const Batch& b, std::vector<Digest>& out) {
    hash_many(b.msgs.data(), b.lens.data(), b.msgs.size(),
              reinterpret_cast<std::uint8_t(*)[digest_size]>(out.data()));
}

// Rows that use with_lanes name their compress function directly, and their Kernel is just the CPU
// check. Elsewhere than on x86-64 only portable, selected and scalar_lanes remain.
INSTANTIATE_TEST_SUITE_P(
    All, Sha256Kernels,
    testing::Values(
        Variant{"portable", Kernel::portable, with_kernel<Kernel::portable>},
        Variant{"selected", Kernel::portable, through_hash_many},
#if defined(__x86_64__)
        Variant{"avx2", Kernel::avx2, with_kernel<Kernel::avx2>},
        Variant{"avx2_gather", Kernel::avx2, with_lanes<8, compress_x8_avx2_gather>},
        Variant{"avx512", Kernel::avx512, with_kernel<Kernel::avx512>},
        Variant{"avx512_gather", Kernel::avx512, with_lanes<16, compress_x16_avx512_gather>},
        Variant{"avx512_x32", Kernel::avx512_x32, with_kernel<Kernel::avx512_x32>},
        Variant{"avx512vl_x8", Kernel::avx512vl_x8, with_kernel<Kernel::avx512vl_x8>},
        Variant{"avx512vl_x16", Kernel::avx512vl_x16, with_kernel<Kernel::avx512vl_x16>},
        Variant{"shani", Kernel::shani, with_kernel<Kernel::shani>},
        Variant{"shani_x2", Kernel::shani_x2, with_kernel<Kernel::shani_x2>},
        Variant{"shani_x4", Kernel::shani_x4, with_kernel<Kernel::shani_x4>},
        Variant{"shani_x4_lanes", Kernel::shani_x4, with_lanes<4, compress_x4_shani>},
        Variant{"shani_x8", Kernel::shani_x8, with_kernel<Kernel::shani_x8>},
#endif
        Variant{"scalar_lanes", Kernel::portable, with_lanes<8, scalar_lanes>}),
    variant_name);

// Words below 2^17 as the batch hasher's suffix arrays are, packed and as the bytes that the
// portable code hashes.
struct PackedBatch {
    std::vector<std::vector<std::int32_t>> words;
    std::vector<std::vector<std::uint16_t>> low, high;
    // Views into the buffers of `low` and `high`, valid only as long as those are neither resized
    // nor destroyed.
    std::vector<PackedWords> msgs;

    explicit PackedBatch(const std::vector<std::size_t>& counts, std::uint64_t seed) {
        std::mt19937_64 rng(seed);
        for (std::size_t n : counts) {
            words.emplace_back(n);
            // The top entry value and runs of equal high bits, as in real arrays.
            for (std::size_t k = 0; k < n; ++k)
                words.back()[k] =
                    static_cast<std::int32_t>(rng() % 3 == 0 ? 0x1FFFF : rng() % 0x20000);
            // The fill differs from the 0x5555 used in the packing test, so an entry that neither
            // packing writes compares unequal there.
            low.emplace_back(packed_low_entries(n), 0xAAAA);
            high.emplace_back(packed_high_entries(n), 0xAAAA);
            pack_words(words.back().data(), n, low.back().data(), high.back().data());
        }
        for (std::size_t i = 0; i < counts.size(); ++i)
            msgs.push_back({low[i].data(), high[i].data(), counts[i]});
    }

    Digest expected(std::size_t i) const {
        std::vector<std::uint8_t> bytes;
        // Writes each word low byte first whatever the host's byte order: 0x1FFFF becomes FF FF 01
        // 00. It starts from the original words, so a packing error cannot hide in both digests.
        for (const std::int32_t w : words[i])
            for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
        Digest d;
        hash_portable(bytes.data(), bytes.size(), d.data());
        return d;
    }
};

// Packing with the vector code equals the portable packing, padding entries included, and every
// word reads back.
TEST(Sha256Packed, PackingMatchesPortableAndReadsBack) {
    // A block holds 16 words, so the sizes sit on and around one and two blocks; 70911 is 4431
    // blocks and 15 words.
    for (std::size_t n : {0, 1, 15, 16, 17, 31, 33, 70911}) {
        PackedBatch b({n}, n);
        std::vector<std::uint16_t> low(packed_low_entries(n), 0x5555),
            high(packed_high_entries(n), 0x5555);
        pack_words_portable(b.words[0].data(), n, low.data(), high.data());
        EXPECT_EQ(low, b.low[0]) << n << " words";
        EXPECT_EQ(high, b.high[0]) << n << " words";
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_EQ(packed_word(b.msgs[0], k), static_cast<std::uint32_t>(b.words[0][k]))
                << "word " << k << " of " << n;
    }
}

// Batches with lanes left idle, more messages than lanes, messages of no whole block and real
// suffix-array lengths, against the portable digests: through the dispatch and through each pair
// of packed kernels that this CPU runs.
TEST(Sha256Packed, DigestsEqualThePortableOnesOfTheWords) {
    if (!supported(Kernel::avx512_x32)) GTEST_SKIP() << "this CPU cannot run it";
    using cpu::Feature;
    const struct {
        const char* name;
        // The VBMI pair needs its own check, as the test's skip asks only about avx512_x32.
        bool runs;
        void (*wide)(PackedLanes<32>&, std::size_t);  // none: the dispatch
        void (*narrow)(PackedLanes<16>&, std::size_t);
    } ways[] = {
        {"dispatch", true, nullptr, nullptr},
#if defined(__x86_64__)
        {"avx512", true, compress_x32_avx512_packed, compress_x16_avx512_packed},
        {"avx512vbmi", cpu::has(Feature::avx512vbmi), compress_x32_avx512vbmi_packed,
         compress_x16_avx512vbmi_packed},
#endif
    };
    // In turn: a single message, six messages of which three have under 16 words and so no whole
    // block, 32 equal ones that finish together, and 35 of mixed lengths, three more than the
    // widest kernel has lanes.
    const std::vector<std::vector<std::size_t>> batches = {
        {65792},
        {0, 1, 15, 16, 17, 100},
        std::vector<std::size_t>(32, 70911),
        {70911, 65792, 66667, 67217, 70105, 5,     16,    32,    48,    1000,  4096,  68000,
         68001, 68002, 68003, 68004, 68005, 68006, 68007, 68008, 68009, 68010, 68011, 68012,
         68013, 68014, 68015, 68016, 68017, 68018, 68019, 68020, 68021, 68022, 7}};
    for (std::size_t t = 0; t < batches.size(); ++t) {
        PackedBatch b(batches[t], t);
        for (const auto& way : ways) {
            if (!way.runs) continue;
            // Fresh for each way, so digests left by one cannot pass for those of the next.
            std::vector<Digest> got(b.msgs.size());
            auto* out = reinterpret_cast<std::uint8_t(*)[digest_size]>(got.data());
            if (way.wide == nullptr)
                ASSERT_TRUE(
                    hash_packed_with(Kernel::avx512_x32, b.msgs.data(), b.msgs.size(), out));
            else
                hash_packed_lanes(way.wide, way.narrow, compress_portable, b.msgs.data(),
                                  b.msgs.size(), out);
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], b.expected(i)) << way.name << ", batch " << t << ", message " << i
                                                 << ", " << batches[t][i] << " words";
        }
    }
}

TEST(Sha256Packed, OtherKernelsHashNoPackedWords) {
    PackedBatch b({20}, 1);
    for (Kernel k : kernels()) {
        // Kernels that do take packed words are left to the test above. For the others the call
        // must return false and leave `out` as it was.
        if (hashes_packed(k)) continue;
        std::uint8_t out[1][digest_size] = {};
        EXPECT_FALSE(hash_packed_with(k, b.msgs.data(), 1, out));
        EXPECT_EQ(out[0][0], 0);
    }
}

// The default before any measurement: a vector kernel whenever there is one, the portable code
// only on a CPU without AVX2 or the SHA instructions.
TEST(Sha256Dispatch, DefaultIsAFastKernelThatPasses) {
    EXPECT_TRUE(self_test(selected()));
    // Compares two truth values, so it fails both when the portable code is chosen despite a
    // vector kernel and when a vector kernel is chosen without either feature.
    EXPECT_EQ(selected() == Kernel::portable,
              !supported(Kernel::avx2) && !supported(Kernel::shani_x2));
}

TEST(Sha256Dispatch, UnsupportedKernelHashesNothing) {
    for (Kernel k : kernels()) {
        if (supported(k)) continue;
        // An empty message is enough: its digest starts with 0xe3, so a first byte still at zero
        // shows that none was written.
        const std::uint8_t* msg = nullptr;
        std::size_t len = 0;
        std::uint8_t out[1][digest_size] = {};
        EXPECT_FALSE(hash_many_with(k, &msg, &len, 1, out));
        EXPECT_EQ(out[0][0], 0);
    }
}

}  // namespace
}  // namespace corvanex::sha256
