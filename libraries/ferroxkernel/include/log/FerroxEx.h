#pragma once
// The kernel library's exception: what FerroxThrow raises when an operation cannot go on.
#include "brov/base/Exception.h"

class FerroxEx : public Brov::Exception {
 public:
  FerroxEx(const char* file, int line, const char* reason) : Brov::Exception(file, line, reason) {}
  FerroxEx(const FerroxEx& other) : Brov::Exception(other) {}
  // "Ferrox Error", the type the fatal-error report shows.
  const char* GetType() const override;
};
