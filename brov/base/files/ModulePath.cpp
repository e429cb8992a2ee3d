/*
 * Writes the executable's path to a buffer of at least 256 bytes; null is ignored.
 */
#include "brov/base/files/ModulePath.h"

#include "platform/Thread.h"

void GetModulePath(char* buffer) {
  if (buffer) platform::ExecutablePath(buffer, 256);
}
