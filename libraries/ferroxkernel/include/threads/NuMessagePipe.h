#pragma once
// Message pipes: a pipe joins a sender (a NuMessageRecipient whose list holds the pipe) to a
// receiver and carries a context value. A message is an interned name and the sending object.
//
// A sender that sends from several threads (ResultsLog) guards its list of pipes with its own
// lock, so that pipes may be opened and closed on the receiver's thread meanwhile.
#include "CXLinkedList.h"
#include "brov/base/PString.h"

struct NuMessage {
  Brov::PString name;
  // The object that sent it: for "pipe-closed", the pipe's context value.
  const void* sender;
};

class NuMessagePipe;

class NuMessageRecipient {
 public:
  NuMessageRecipient() = default;
  // A copy starts without pipes: pipes belong to the object they were opened on.
  NuMessageRecipient(const NuMessageRecipient&) {}
  NuMessageRecipient& operator=(const NuMessageRecipient&) { return *this; }
  // Closes every pipe attached to this object, newest first.
  virtual ~NuMessageRecipient();

  // The recipient that messages are passed on to; none here.
  virtual NuMessageRecipient* GetMessageTarget();
  // Receives a message: passes it on to the target, or answers true when there is none.
  virtual bool ReceiveMessage(const NuMessage& message);

 protected:
  // The pipes attached to this object, newest first.
  const CXLinkedListHead& Pipes() const { return m_pipes; }
  void ClosePipes();
  // Taken around every change of the list of pipes; nothing here.
  virtual void LockPipes() {}
  virtual void UnlockPipes() {}

 private:
  friend class NuMessagePipe;
  CXLinkedListHead m_pipes;
};

class NuMessagePipe {
 public:
  NuMessagePipe() : m_node(this), m_sender(nullptr), m_receiver(nullptr), m_context(nullptr) {}
  NuMessagePipe(NuMessageRecipient* sender, NuMessageRecipient* receiver, const void* context);
  NuMessagePipe(const NuMessagePipe&) = delete;
  NuMessagePipe& operator=(const NuMessagePipe&) = delete;
  ~NuMessagePipe() { Close(); }

  // Closes the pipe when open, then attaches it at the front of the sender's pipes.
  void Open(NuMessageRecipient* sender, NuMessageRecipient* receiver, const void* context);
  // Takes the pipe out of its sender's list and forgets the receiver, which then gets
  // "pipe-closed" with the context value as sender. Nothing for a closed pipe.
  void Close();

  bool IsOpen() const { return m_sender != nullptr; }
  NuMessageRecipient* GetSender() const { return m_sender; }
  NuMessageRecipient* GetReceiver() const { return m_receiver; }
  const void* GetContext() const { return m_context; }

 private:
  CXLinkedListNode<NuMessagePipe> m_node;
  NuMessageRecipient* m_sender;
  NuMessageRecipient* m_receiver;
  const void* m_context;
};
