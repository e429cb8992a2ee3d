#pragma once
// The full path of the program's executable into buffer, at most 256 bytes with the
// terminator; empty when the path does not fit.
void GetModulePath(char* buffer);
