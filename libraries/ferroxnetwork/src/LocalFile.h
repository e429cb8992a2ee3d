#pragma once
// The local file a download writes into.
#include <cstddef>

// Opens path for writing: truncated, or appended to. -1 on failure.
int OpenLocalFile(const char* path, bool append);
// Writes all length bytes; false on a short or failed write.
bool WriteLocalFile(int file, const void* data, size_t length);
void CloseLocalFile(int file);
