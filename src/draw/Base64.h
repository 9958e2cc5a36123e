#pragma once

#include <cstdint>
#include <span>
#include <string>

// Base64 (RFC 4648, with padding), for pictures carried inside a page as data: URIs.
std::string Base64(std::span<const std::uint8_t> bytes);
