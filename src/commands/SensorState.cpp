#include "commands/SensorState.h"

namespace SensorState {

std::uint32_t FromBytes(std::span<const Byte> answer) {
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        state = (state << 8) | (i < answer.size() ? answer[i] : 0u);
    }
    return state;
}

}  // namespace SensorState
