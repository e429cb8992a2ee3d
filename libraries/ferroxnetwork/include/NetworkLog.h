#pragma once
// The network library's diagnostics: one line per message on its own log channel, at the
// diagnostic level. Lines begin with the operation's name and "> ".
#include <string>

// The log channel of the network library.
inline constexpr const char* kNetworkLogChannel = "FerroxNetwork";

void NetworkLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A request target as it may be logged: a password given in the address is left out and the
// value of a "password" query parameter becomes "***".
std::string NetworkLogSafeTarget(const char* target);
