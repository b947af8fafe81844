#pragma once

#include <cstdint>

enum class ChatWindowKind : std::int32_t {
    System = 0, // Status and Debug
    Channel = 1,
    Query = 2,
};
