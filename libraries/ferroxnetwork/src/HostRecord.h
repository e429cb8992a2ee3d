#pragma once
// What a transport records of where it connected: the proxy when one is used, else the
// server. Answers the error that refuses the names (0 when they are fine).
#include <cstdint>

int32_t RecordConnectTarget(const char* host, uint16_t port, const char* proxyHost,
                            uint16_t proxyPort, char* recordedHost, uint16_t& recordedPort);
