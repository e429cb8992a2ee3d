#pragma once
// Socket reads and writes that survive interruptions: a send of all bytes, and one receive.

// Sends all length bytes without raising SIGPIPE; length, or -1 on failure.
int SendAll(int socket, const void* data, int length);
// One recv; repeated when a signal interrupted it.
int ReceiveSome(int socket, void* buffer, int size, int flags);
