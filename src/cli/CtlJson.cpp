/*
 * Writes a JSON object as one compact line, replacing invalid UTF-8.
 */
#include "cli/CtlJson.h"

namespace ctl {

std::string JsonLine(const nlohmann::json& object) {
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace ctl
