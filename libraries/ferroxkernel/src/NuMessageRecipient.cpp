/*
 * Hands messages on to an optional target, accepting them when there is none, and closes the
 * remaining pipes on destruction.
 */
#include "NuMessagePipe.h"

NuMessageRecipient::~NuMessageRecipient() { ClosePipes(); }

NuMessageRecipient* NuMessageRecipient::GetMessageTarget() { return nullptr; }

bool NuMessageRecipient::ReceiveMessage(const NuMessage& message) {
  NuMessageRecipient* target = GetMessageTarget();
  return target ? target->ReceiveMessage(message) : true;
}

void NuMessageRecipient::ClosePipes() {
  // The loop ends only if Close takes the pipe out of m_pipes; a fresh iterator each pass never
  // stands on a removed pipe.
  while (!m_pipes.IsEmpty()) {
    CXLinkedListIterator<NuMessagePipe> first(m_pipes);
    (*first)->Close();
  }
}
