#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

// Column sums of scan lines and the arithmetic the adjustments do on them: one unsigned
// 32-bit value per column plus the number of lines summed in. Differences are kept as
// two's-complement values, so AbsoluteValue turns them into magnitudes.
class CSumBuf {
public:
    enum class ShrinkMode { kFirst, kAverage, kMaximum, kMinimum, kAlternateMaxMin };

    CSumBuf() = default;
    explicit CSumBuf(std::size_t columns) : columns_(columns, 0) {}

    std::size_t Columns() const { return columns_.size(); }
    bool Empty() const { return columns_.empty(); }
    std::uint32_t Count() const { return count_; }
    void SetCount(std::uint32_t count) { count_ = count; }
    std::uint32_t operator[](std::size_t i) const { return columns_[i]; }
    std::uint32_t& operator[](std::size_t i) { return columns_[i]; }
    std::vector<std::uint32_t>& Values() { return columns_; }
    const std::vector<std::uint32_t>& Values() const { return columns_; }
    // Sets the column count; new columns are 0.
    void Resize(std::size_t columns) { columns_.resize(columns, 0); }

    // All columns 0, count 0.
    void Clear();
    // Adds each sample to its column (samples past the column count are ignored); count + 1.
    void AddLine(const std::uint8_t* samples, std::size_t count);
    void AddLine(const std::uint16_t* samples, std::size_t count);
    // lines lines of samplesPerLine samples, stride samples apart.
    void AddLines(const std::uint8_t* samples, std::size_t samplesPerLine, std::size_t lines,
                  std::size_t stride);
    void AddLines(const std::uint16_t* samples, std::size_t samplesPerLine, std::size_t lines,
                  std::size_t stride);
    // Column by column (sized like other first when empty); the counts add.
    void Add(const CSumBuf& other);

    // Each column becomes its rounded mean, (column + count / 2) / count, and the count 1.
    // A buffer with count 1 or 0 is left as it is.
    void Average();
    // The rounded mean over all columns and lines; 0 for an empty buffer.
    std::uint32_t MeanOfAll() const;

    // Extremes over all columns or over [start, start + length) (a negative length runs to
    // the end); index receives the first extreme's column. 0 for an empty range.
    std::uint32_t Maximum(std::size_t* index = nullptr) const { return Maximum(0, -1, index); }
    std::uint32_t Minimum(std::size_t* index = nullptr) const { return Minimum(0, -1, index); }
    std::uint32_t Maximum(std::size_t start, long long length, std::size_t* index = nullptr) const;
    std::uint32_t Minimum(std::size_t start, long long length, std::size_t* index = nullptr) const;

    // The front and back of a duplex line; the planes of a planar colour line. Parts keep
    // the count.
    void SplitHalves(CSumBuf& first, CSumBuf& second) const;
    void SplitThirds(CSumBuf& first, CSumBuf& second, CSumBuf& third) const;
    // Even and odd columns; columns 3k, 3k+1 and 3k+2.
    void DeinterleaveTwo(CSumBuf& even, CSumBuf& odd) const;
    void DeinterleaveThree(CSumBuf& first, CSumBuf& second, CSumBuf& third) const;
    // Appends the other's columns.
    void Concatenate(const CSumBuf& other);
    // Columns [start, start + length) (a negative length runs to the end), with the count.
    CSumBuf CopyRange(std::size_t start, long long length) const;
    void Copy(const CSumBuf& other) { *this = other; }

    // column - other, clamped at 0; count - other count, at least 1.
    void Subtract(const CSumBuf& other);
    // max(column - other, floor), computed without wrapping.
    void SubtractFloor(const CSumBuf& other, std::uint32_t floor);
    void Multiply(std::uint32_t factor);
    void Multiply(const CSumBuf& other);
    // A divisor of 0 leaves the column unchanged.
    void Divide(std::uint32_t divisor);
    void Divide(const CSumBuf& other);
    // Column k = column k - column k+1 (as a signed value); one column fewer.
    void Difference();
    // Each column read as a signed value becomes its magnitude.
    void AbsoluteValue();
    void Reverse();
    // The index of the first column closest to value; 0 for an empty buffer.
    std::size_t Nearest(std::uint32_t value) const;
    // To n columns: growing repeats each source column over the targets on it; shrinking
    // combines the source columns that fall on each target.
    void Resample(std::size_t n, ShrinkMode mode = ShrinkMode::kAverage);

    // The raw 32-bit values (little-endian), or text with one value per line ("%d\n").
    bool WriteRaw(const std::filesystem::path& path) const;
    bool WriteText(const std::filesystem::path& path) const;

private:
    template <typename T>
    void AddSamples(const T* samples, std::size_t count);

    std::vector<std::uint32_t> columns_;
    std::uint32_t count_ = 0;
};
