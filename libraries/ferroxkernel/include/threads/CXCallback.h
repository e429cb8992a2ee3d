#pragma once
// A counted callable and the holder that calls it.
#include <atomic>
#include <cstdint>

// A callable object shared by the holders that refer to it; destroyed with its last reference.
class CXCallable {
 public:
  CXCallable() = default;
  CXCallable(const CXCallable&) = delete;
  CXCallable& operator=(const CXCallable&) = delete;

  virtual int Call(void* argument) = 0;

  void AddReference() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 protected:
  virtual ~CXCallable() = default;

 private:
  // A new callable holds one reference, its creator's.
  std::atomic<int32_t> m_refCount{1};
};

class CXCallback {
 public:
  CXCallback() : m_callable(nullptr) {}
  // Takes over the creator's reference of a new callable.
  explicit CXCallback(CXCallable* callable) : m_callable(callable) {}
  CXCallback(const CXCallback& other) : m_callable(other.m_callable) {
    if (m_callable) m_callable->AddReference();
  }
  CXCallback& operator=(const CXCallback& other) {
    if (other.m_callable) other.m_callable->AddReference();
    CXCallable* old = m_callable;
    m_callable = other.m_callable;
    if (old) old->Release();
    return *this;
  }
  ~CXCallback() {
    if (m_callable) m_callable->Release();
  }

  bool IsEmpty() const { return m_callable == nullptr; }
  // The callable's answer; -1 when the holder is empty.
  int operator()(void* argument) const { return m_callable ? m_callable->Call(argument) : -1; }

 private:
  CXCallable* m_callable;
};
