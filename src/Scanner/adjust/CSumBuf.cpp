/*
 * Keeps per-column 32-bit sums of scan lines together with the number of lines added, and provides
 * the arithmetic the adjustments perform on them. Lines are accumulated, then Average divides by
 * the count. Splits, copies and deinterleaving pass the count on to each part. Arithmetic between
 * two buffers covers only the shorter length and leaves further columns as they are. Results can
 * be dumped as raw little-endian words or as text, each written whole through an atomic file
 * writer.
 */
#include "Scanner/adjust/CSumBuf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/CAtomicFileWriter.h"

namespace {

// [start, end) of a range whose negative length runs to the end.
std::pair<std::size_t, std::size_t> Bounds(std::size_t size, std::size_t start, long long length) {
    // Example: size 10, start 8, length 5 gives [8, 10); a start past the end gives an empty range
    // at size.
    const std::size_t begin = std::min(start, size);
    const std::size_t end =
        length < 0 ? size : std::min(size, begin + static_cast<std::size_t>(length));
    return {begin, end};
}

}  // namespace

void CSumBuf::Clear() {
    // The column count stays; only the sums and the line count go to zero.
    std::fill(columns_.begin(), columns_.end(), 0u);
    count_ = 0;
}

template <typename T>
void CSumBuf::AddSamples(const T* samples, std::size_t count) {
    // Samples beyond the column count are dropped and columns beyond count keep their sums; the
    // buffer never grows here.
    const std::size_t n = std::min(count, columns_.size());
    for (std::size_t i = 0; i < n; ++i) {
        columns_[i] += samples[i];
    }
}

void CSumBuf::AddLine(const std::uint8_t* samples, std::size_t count) {
    AddSamples(samples, count);
    ++count_;
}

void CSumBuf::AddLine(const std::uint16_t* samples, std::size_t count) {
    AddSamples(samples, count);
    ++count_;
}

void CSumBuf::AddLines(const std::uint8_t* samples, std::size_t samplesPerLine, std::size_t lines,
                       std::size_t stride) {
    // stride is counted in samples of the line's own type, not bytes, because it is added to a
    // typed pointer.
    for (std::size_t y = 0; y < lines; ++y) {
        AddLine(samples + y * stride, samplesPerLine);
    }
}

void CSumBuf::AddLines(const std::uint16_t* samples, std::size_t samplesPerLine, std::size_t lines,
                       std::size_t stride) {
    for (std::size_t y = 0; y < lines; ++y) {
        AddLine(samples + y * stride, samplesPerLine);
    }
}

void CSumBuf::Add(const CSumBuf& other) {
    // An empty buffer takes the other's width, so adding into a default buffer copies it; the line
    // counts add up.
    if (columns_.empty()) {
        columns_.assign(other.columns_.size(), 0);
    }
    AddSamples(other.columns_.data(), other.columns_.size());
    count_ += other.count_;
}

void CSumBuf::Average() {
    // A count of 0 has nothing to divide by; the columns are left as they are.
    if (count_ <= 1) {
        return;
    }
    for (std::uint32_t& column : columns_) {
        // Rounds to nearest: a sum of 10 over 4 lines gives (10 + 2) / 4 = 3.
        column = static_cast<std::uint32_t>((std::uint64_t{column} + count_ / 2) / count_);
    }
    count_ = 1;
}

std::uint32_t CSumBuf::MeanOfAll() const {
    // Averages over columns and lines together, with a count of 0 taken as 1. Sums totalling 100
    // in 4 columns over 5 lines give (100 + 10) / 20 = 5.
    const std::uint64_t lines = count_ == 0 ? 1 : count_;
    const std::uint64_t divisor = columns_.size() * lines;
    if (divisor == 0) {
        return 0;
    }
    std::uint64_t sum = 0;
    for (const std::uint32_t column : columns_) {
        sum += column;
    }
    return static_cast<std::uint32_t>((sum + divisor / 2) / divisor);
}

std::uint32_t CSumBuf::Maximum(std::size_t start, long long length, std::size_t* index) const {
    const auto [begin, end] = Bounds(columns_.size(), start, length);
    // An empty range returns 0 and leaves index untouched.
    if (begin >= end) {
        return 0;
    }
    const auto it = std::max_element(columns_.begin() + static_cast<std::ptrdiff_t>(begin),
                                     columns_.begin() + static_cast<std::ptrdiff_t>(end));
    if (index != nullptr) {
        *index = static_cast<std::size_t>(it - columns_.begin());
    }
    return *it;
}

std::uint32_t CSumBuf::Minimum(std::size_t start, long long length, std::size_t* index) const {
    const auto [begin, end] = Bounds(columns_.size(), start, length);
    if (begin >= end) {
        return 0;
    }
    const auto it = std::min_element(columns_.begin() + static_cast<std::ptrdiff_t>(begin),
                                     columns_.begin() + static_cast<std::ptrdiff_t>(end));
    if (index != nullptr) {
        *index = static_cast<std::size_t>(it - columns_.begin());
    }
    return *it;
}

void CSumBuf::SplitHalves(CSumBuf& first, CSumBuf& second) const {
    // With an odd width the second half gets the extra column: 5 columns split as 2 and 3.
    const long long half = static_cast<long long>(columns_.size() / 2);
    first = CopyRange(0, half);
    second = CopyRange(static_cast<std::size_t>(half), -1);
}

void CSumBuf::SplitThirds(CSumBuf& first, CSumBuf& second, CSumBuf& third) const {
    // The remainder goes to the last part: 10 columns split as 3, 3 and 4.
    const std::size_t third_ = columns_.size() / 3;
    first = CopyRange(0, static_cast<long long>(third_));
    second = CopyRange(third_, static_cast<long long>(third_));
    third = CopyRange(2 * third_, -1);
}

void CSumBuf::DeinterleaveTwo(CSumBuf& even, CSumBuf& odd) const {
    CSumBuf* parts[2] = {&even, &odd};
    std::vector<std::uint32_t> values[2];
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // Even indices go to the first part and odd ones to the second, so with an odd width the
        // first part is one longer.
        values[i % 2].push_back(columns_[i]);
    }
    for (int p = 0; p < 2; ++p) {
        parts[p]->columns_ = std::move(values[p]);
        parts[p]->count_ = count_;
    }
}

void CSumBuf::DeinterleaveThree(CSumBuf& first, CSumBuf& second, CSumBuf& third) const {
    CSumBuf* parts[3] = {&first, &second, &third};
    std::vector<std::uint32_t> values[3];
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // Column i goes to part i % 3, so 7 columns give parts of 3, 2 and 2.
        values[i % 3].push_back(columns_[i]);
    }
    for (int p = 0; p < 3; ++p) {
        parts[p]->columns_ = std::move(values[p]);
        parts[p]->count_ = count_;
    }
}

void CSumBuf::Concatenate(const CSumBuf& other) {
    // Only an empty buffer takes the other's count; otherwise the existing count stays for the
    // longer row.
    if (columns_.empty()) {
        count_ = other.count_;
    }
    columns_.insert(columns_.end(), other.columns_.begin(), other.columns_.end());
}

CSumBuf CSumBuf::CopyRange(std::size_t start, long long length) const {
    const auto [begin, end] = Bounds(columns_.size(), start, length);
    CSumBuf part;
    part.columns_.assign(columns_.begin() + static_cast<std::ptrdiff_t>(begin),
                         columns_.begin() + static_cast<std::ptrdiff_t>(end));
    part.count_ = count_;
    return part;
}

void CSumBuf::Subtract(const CSumBuf& other) {
    const std::size_t n = std::min(columns_.size(), other.columns_.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Each column saturates at 0 instead of wrapping.
        columns_[i] = columns_[i] > other.columns_[i] ? columns_[i] - other.columns_[i] : 0;
    }
    // The count becomes the difference only when that stays above 1: counts 10 and 4 give 6, while
    // 4 and 4, or 5 and 4, give 1.
    count_ = count_ > other.count_ + 1 ? count_ - other.count_ : 1;
}

void CSumBuf::SubtractFloor(const CSumBuf& other, std::uint32_t floor) {
    const std::size_t n = std::min(columns_.size(), other.columns_.size());
    for (std::size_t i = 0; i < n; ++i) {
        const long long difference = static_cast<long long>(columns_[i]) - other.columns_[i];
        // The difference is taken in signed 64-bit, so 5 - 9 with floor 2 gives 2 rather than a
        // wrapped value; the line count is not changed.
        columns_[i] = difference < floor ? floor : static_cast<std::uint32_t>(difference);
    }
}

void CSumBuf::Multiply(std::uint32_t factor) {
    for (std::uint32_t& column : columns_) {
        // Products wrap modulo 2^32.
        column *= factor;
    }
}

void CSumBuf::Multiply(const CSumBuf& other) {
    const std::size_t n = std::min(columns_.size(), other.columns_.size());
    for (std::size_t i = 0; i < n; ++i) {
        columns_[i] *= other.columns_[i];
    }
}

// A zero divisor leaves every column as it is.
void CSumBuf::Divide(std::uint32_t divisor) {
    if (divisor == 0) {
        return;
    }
    for (std::uint32_t& column : columns_) {
        column /= divisor;
    }
}

void CSumBuf::Divide(const CSumBuf& other) {
    const std::size_t n = std::min(columns_.size(), other.columns_.size());
    for (std::size_t i = 0; i < n; ++i) {
        // A zero column in the divisor leaves that column unchanged.
        if (other.columns_[i] != 0) {
            columns_[i] /= other.columns_[i];
        }
    }
}

void CSumBuf::Difference() {
    if (columns_.empty()) {
        return;
    }
    for (std::size_t i = 0; i + 1 < columns_.size(); ++i) {
        // Unsigned subtraction wraps when the next column is larger: 3 - 5 gives 0xFFFFFFFE, which
        // AbsoluteValue reads as -2 and turns into 2. The buffer ends one column shorter.
        columns_[i] = columns_[i] - columns_[i + 1];
    }
    columns_.pop_back();
}

void CSumBuf::AbsoluteValue() {
    for (std::uint32_t& column : columns_) {
        const auto value = static_cast<std::int32_t>(column);
        // Values with the top bit set are read as negative and replaced by their magnitude; the
        // rest stay.
        column = value < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(value)) : column;
    }
}

void CSumBuf::Reverse() {
    std::reverse(columns_.begin(), columns_.end());
}

std::size_t CSumBuf::Nearest(std::uint32_t value) const {
    std::size_t best = 0;
    std::uint64_t bestDistance = UINT64_MAX;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const std::uint64_t distance =
            columns_[i] > value ? columns_[i] - value : value - columns_[i];
        // Strict less-than keeps the first of equally near columns; an empty buffer returns 0.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

void CSumBuf::Resample(std::size_t n, ShrinkMode mode) {
    const std::size_t source = columns_.size();
    if (n == source || source == 0) {
        // An equal size changes nothing; an empty source is filled with n zeros.
        columns_.resize(n, 0);
        return;
    }
    std::vector<std::uint32_t> target(n, 0);
    if (n > source) {
        for (std::size_t j = 0; j < n; ++j) {
            // Enlarging repeats source columns by nearest lower index: 2 columns to 4 take indices
            // 0, 0, 1, 1.
            target[j] = columns_[j * source / n];
        }
    } else {
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t begin = j * source / n;
            // Shrinking reduces each bucket [j * source / n, (j + 1) * source / n), which holds at
            // least one column. 10 columns to 4 give buckets 0-1, 2-4, 5-6 and 7-9.
            const std::size_t end = std::max(begin + 1, (j + 1) * source / n);
            const auto first = columns_.begin() + static_cast<std::ptrdiff_t>(begin);
            const auto last = columns_.begin() + static_cast<std::ptrdiff_t>(end);
            switch (mode) {
                case ShrinkMode::kFirst:
                    target[j] = *first;
                    break;
                case ShrinkMode::kAverage: {
                    std::uint64_t sum = 0;
                    for (auto it = first; it != last; ++it) {
                        sum += *it;
                    }
                    // The bucket mean truncates.
                    target[j] = static_cast<std::uint32_t>(sum / (end - begin));
                    break;
                }
                case ShrinkMode::kMaximum:
                    target[j] = *std::max_element(first, last);
                    break;
                case ShrinkMode::kMinimum:
                    target[j] = *std::min_element(first, last);
                    break;
                case ShrinkMode::kAlternateMaxMin:
                    // Even targets take the bucket maximum and odd ones the minimum.
                    target[j] = j % 2 == 0 ? *std::max_element(first, last)
                                           : *std::min_element(first, last);
                    break;
            }
        }
    }
    columns_ = std::move(target);
}

namespace {

// Whole or not at all, as every file the tool writes.
bool WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
    CAtomicFileWriter file(path);
    // Commit is reached only when Write succeeded.
    return file.Write(bytes.data(), bytes.size()) && file.Commit();
}

}  // namespace

bool CSumBuf::WriteRaw(const std::filesystem::path& path) const {
    std::string bytes;
    bytes.reserve(columns_.size() * 4);
    for (const std::uint32_t column : columns_) {
        // Each sum is written as four bytes, least significant first, whatever the host byte
        // order.
        const char le[4] = {static_cast<char>(column), static_cast<char>(column >> 8),
                            static_cast<char>(column >> 16), static_cast<char>(column >> 24)};
        bytes.append(le, 4);
    }
    return WriteWhole(path, bytes);
}

bool CSumBuf::WriteText(const std::filesystem::path& path) const {
    std::string text;
    char line[16];
    for (const std::uint32_t column : columns_) {
        // Printed as signed, so sums above 2147483647 appear negative; the 16-byte buffer fits the
        // longest such line.
        const int length =
            std::snprintf(line, sizeof line, "%d\n", static_cast<std::int32_t>(column));
        text.append(line, static_cast<std::size_t>(length));
    }
    return WriteWhole(path, text);
}
