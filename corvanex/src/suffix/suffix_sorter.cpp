#include "suffix/suffix_sorter.hpp"

#include <algorithm>
#include <cstring>

#include "check.hpp"
#include "huge_buffer.hpp"
#include "suffix/column_sort.hpp"
#include "suffix/sais.hpp"
#include "suffix/suffix_compare.hpp"

namespace corvanex::suffix {

// sort_padded passes the caller's text straight on, so the padding promised there must cover what
// the structured sort reads past the end.
static_assert(SuffixSorter::kPadding >= kTextPadding);

struct SuffixSorter::Buffers {
    std::uint8_t* text;
    ColumnScratch column;
    SaisScratch sais;
};

namespace {

// Carves aligned arrays out of one allocation; the first pass only measures.
class Carver {
  public:
    explicit Carver(std::uint8_t* base) : base_(base) {}

    template <class T>
    T* take(std::size_t count) {
        // Rounds up to a multiple of 64: after 100 bytes the next array starts at 128. The count
        // advances without a base too, which gives the measuring pass its total.
        used_ = (used_ + 63) & ~std::size_t{63};
        T* const p = base_ ? reinterpret_cast<T*>(base_ + used_) : nullptr;
        used_ += count * sizeof(T);
        return p;
    }
    std::size_t used() const { return used_; }

  private:
    std::uint8_t* base_;
    std::size_t used_ = 0;
};

template <class Buffers>
void carve(Carver& c, std::uint32_t cap, Buffers& b) {
    b.text = c.template take<std::uint8_t>(cap + kTextPadding);
    ColumnScratch& w = b.column;
    // The general construction runs only when the structured one has given up, so it works in
    // the same memory: its buckets where the heads are, its types in the group buffer.
    const std::size_t heads = ColumnScratch::head_capacity(cap);
    const std::size_t head_words = std::max(4 * heads, sais_bucket_words(cap));
    std::uint32_t* const head_arrays = c.template take<std::uint32_t>(head_words);
    w.items = reinterpret_cast<std::uint64_t*>(head_arrays);
    w.spare = head_arrays ? w.items + heads : nullptr;
    w.hist = c.template take<std::uint32_t>(kHistWords);
    w.rows = c.template take<std::uint32_t>(ColumnScratch::row_capacity(cap));
    w.runs = c.template take<std::uint32_t>(ColumnScratch::run_capacity(cap));
    w.group_capacity = ColumnScratch::group_entries(cap);
    w.group = c.template take<std::uint32_t>(w.group_capacity);
    w.group2 = c.template take<std::uint32_t>(w.group_capacity);
    // group holds capacity / 4 + 1024 words, more than one byte per text byte.
    b.sais.buckets = reinterpret_cast<std::int32_t*>(head_arrays);
    b.sais.types = reinterpret_cast<std::uint8_t*>(w.group);
}

}  // namespace

SuffixSorter::SuffixSorter(std::uint32_t capacity)
    : capacity_(capacity),
      buffers_(std::make_unique<Buffers>()),
      column_sort_(column_sort_for(selected())) {
    CORVANEX_CHECK(capacity <= kMaxCapacity);
    Carver measure(nullptr);
    carve(measure, capacity, *buffers_);
    bytes_ = measure.used();
    arena_ =
        std::make_unique<HugePageBuffer>((bytes_ + HugePageBuffer::kHugePage - 1) /
                                         HugePageBuffer::kHugePage * HugePageBuffer::kHugePage);
    Carver cut(arena_->data());
    carve(cut, capacity, *buffers_);
}

SuffixSorter::~SuffixSorter() = default;

const std::uint8_t* SuffixSorter::pad_text(const std::uint8_t* text, std::uint32_t n) {
    if (n > 0) std::memcpy(buffers_->text, text, n);
    // The buffer is reused, so the bytes here may come from an earlier, longer text.
    std::memset(buffers_->text + n, 0, kTextPadding);
    return buffers_->text;
}

std::size_t SuffixSorter::memory_bytes() const {
    return arena_->size();
}

void SuffixSorter::sort(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa) {
    CORVANEX_CHECK(n <= capacity_);
    sort_padded(pad_text(text, n), n, sa);
}

void SuffixSorter::use_kernel(Kernel kernel) {
    CORVANEX_CHECK(supported(kernel));
    column_sort_ = column_sort_for(kernel);
}

void SuffixSorter::sort_padded(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa) {
    CORVANEX_CHECK(n <= capacity_);
    // On false, whatever sa holds is discarded: sais() writes all n entries again from the text.
    fell_back_ = !column_sort_(text, n, sa, buffers_->column);
    if (fell_back_) sais(text, sa, static_cast<std::int32_t>(n), buffers_->sais);
}

// Leaves fell_back_ alone, so last_fell_back() still describes the latest sort() or sort_padded().
void SuffixSorter::sort_general(const std::uint8_t* text, std::uint32_t n, std::int32_t* sa) {
    CORVANEX_CHECK(n <= capacity_);
    sais(text, sa, static_cast<std::int32_t>(n), buffers_->sais);
}

}  // namespace corvanex::suffix
