#include "Scanner/adjust/CDokotaiSmoothing.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond twelve sigmas a weight is below 1e-31 of the centre's and adds nothing a double
// can hold; the kernel stops there instead of spanning the whole line.
constexpr int kSigmasOfReach = 12;

}  // namespace

int CDokotaiSmoothing::Sigma(std::size_t i, std::size_t n, int resolution) {
    const std::size_t p = n == 0 ? 0 : i * 100 / n;
    const int w = (p >= 11 && p <= 19) || (p >= 81 && p <= 89) ? 10 : 11;
    return resolution * w / 300;
}

const CDokotaiSmoothing::Kernel& CDokotaiSmoothing::KernelFor(int sigma) {
    auto found = kernels_.find(sigma);
    if (found != kernels_.end()) {
        return found->second;
    }
    Kernel kernel;
    kernel.reach = static_cast<int>(std::min<long long>(
        static_cast<long long>(length_), static_cast<long long>(sigma) * kSigmasOfReach));
    kernel.weights.resize(static_cast<std::size_t>(2 * kernel.reach + 1));
    const double s = std::max(sigma, 1);
    for (int j = -kernel.reach; j <= kernel.reach; ++j) {
        const double g = std::exp(-static_cast<double>(j) * j / (2.0 * s * s));
        kernel.weights[static_cast<std::size_t>(j + kernel.reach)] = g;
        kernel.norm += g;
    }
    return kernels_.emplace(sigma, std::move(kernel)).first->second;
}

std::vector<std::uint32_t> CDokotaiSmoothing::Smooth(const std::vector<std::uint32_t>& line,
                                                     int resolution) {
    const std::size_t n = line.size();
    if (n != length_) {
        length_ = n;
        kernels_.clear();
    }
    std::vector<std::uint32_t> result(n, 0);
    if (n == 0) {
        return result;
    }
    const long long last = static_cast<long long>(n) - 1;
    // Left of the first column the line mirrors without repeating it, right of the last it
    // mirrors repeating it; the one index past both ends takes the last column.
    const auto at = [&](long long index) -> double {
        if (index < 0) {
            index = -index;
            if (index > last) {
                index = last;
            }
        } else if (index > last) {
            index = std::max(0LL, 2 * last + 1 - index);
        }
        return line[static_cast<std::size_t>(index)];
    };
    for (std::size_t i = 0; i < n; ++i) {
        const Kernel& kernel = KernelFor(Sigma(i, n, resolution));
        double sum = 0.0;
        for (int j = -kernel.reach; j <= kernel.reach; ++j) {
            sum += kernel.weights[static_cast<std::size_t>(j + kernel.reach)] *
                   at(static_cast<long long>(i) + j);
        }
        const double value = sum / kernel.norm;
        result[i] = value <= 0 ? 0 : static_cast<std::uint32_t>(value);
    }
    return result;
}
