/*
 * Passes messages on to a target, if there is one, and closes its outgoing pipes on destruction.
 */
#include "threads/NuMessagePipe.h"

NuMessageRecipient::~NuMessageRecipient() { ClosePipes(); }

NuMessageRecipient* NuMessageRecipient::GetMessageTarget() { return nullptr; }

bool NuMessageRecipient::ReceiveMessage(const NuMessage& message) {
  NuMessageRecipient* target = GetMessageTarget();
  return target ? target->ReceiveMessage(message) : true;
}

void NuMessageRecipient::ClosePipes() {
  for (;;) {
    LockPipes();
    NuMessagePipe* first = m_pipes.IsEmpty() ? nullptr : *CXLinkedListIterator<NuMessagePipe>(m_pipes);
    // Released before Close, which takes the same lock itself and removes the pipe from the list.
    UnlockPipes();
    if (!first) return;
    first->Close();
  }
}
