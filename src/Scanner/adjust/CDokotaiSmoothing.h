#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// Gaussian smoothing of a correction line with mirrored ends. The width of the bell is
// narrower in the bands 11..19 % and 81..89 % of the line, where the sheet's edges lie, and
// scales with the resolution. Kernels are kept while the line length stays the same.
class CDokotaiSmoothing {
public:
    std::vector<std::uint32_t> Smooth(const std::vector<std::uint32_t>& line, int resolution);

    // The sigma for output column i of n at a resolution.
    static int Sigma(std::size_t i, std::size_t n, int resolution);

private:
    struct Kernel {
        std::vector<double> weights;  // for j = -reach .. reach
        int reach = 0;
        double norm = 0.0;
    };
    const Kernel& KernelFor(int sigma);

    std::size_t length_ = 0;
    std::map<int, Kernel> kernels_;
};
