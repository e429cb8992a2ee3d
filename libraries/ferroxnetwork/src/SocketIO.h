#pragma once
// Socket reads and writes that survive interruptions: a send of all bytes, and one receive;
// and the waits of a connection's set-up, which the thread's NetCancelScope can end.

// Sends all length bytes without raising SIGPIPE; length, or -1 on failure.
int SendAll(int socket, const void* data, int length);
// One recv; repeated when a signal interrupted it.
int ReceiveSome(int socket, void* buffer, int size, int flags);

// Waits until the socket reports one of events (POLLIN, POLLOUT), an error or a hang-up, for
// up to timeoutSeconds (0: no limit). 1 when it did; 0 on the time-out (errno ETIMEDOUT); -1
// when poll failed or the thread's NetCancelScope was raised (errno ECANCELED).
int WaitForSocket(int socket, short events, int timeoutSeconds);
// One recv of up to size bytes that waits for them as WaitForSocket does: the count, 0 at the
// end of the stream, -1 on failure, time-out or cancel.
int ReceiveWithin(int socket, void* buffer, int size, int timeoutSeconds);
