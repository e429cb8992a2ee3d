/*
 * Links a sender to a receiver: Open enters the pipe in the sender's list under its pipe lock, and
 * Close takes it out and tells the receiver.
 */
#include "threads/NuMessagePipe.h"

NuMessagePipe::NuMessagePipe(NuMessageRecipient* sender, NuMessageRecipient* receiver, const void* context)
    : NuMessagePipe() {
  Open(sender, receiver, context);
}

void NuMessagePipe::Open(NuMessageRecipient* sender, NuMessageRecipient* receiver, const void* context) {
  Close();
  if (!sender) return;
  m_sender = sender;
  m_receiver = receiver;
  m_context = context;
  sender->LockPipes();
  sender->m_pipes.Insert(&m_node);
  sender->UnlockPipes();
}

void NuMessagePipe::Close() {
  if (!m_sender) return;
  NuMessageRecipient* sender = m_sender;
  sender->LockPipes();
  sender->m_pipes.Remove(&m_node);
  sender->UnlockPipes();
  // Cleared before the message goes out, so a handler that closes this pipe again returns at once.
  m_sender = nullptr;
  NuMessageRecipient* receiver = m_receiver;
  m_receiver = nullptr;
  if (receiver) receiver->ReceiveMessage(NuMessage{Brov::PString("pipe-closed"), m_context});
}
