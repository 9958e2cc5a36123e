#pragma once

#include <string>
#include <string_view>

// The user's profile as it may leave the machine: every entry whose name speaks of a secret
// (the user-level "Key", and any name holding "key", "password", "passwd", "secret" or
// "token", in any case) keeps its name but its value becomes "(removed)", also in lines
// commented out. Everything else is kept as it is, line ends included.
std::string ProfileWithoutSecrets(std::string_view iniText);
