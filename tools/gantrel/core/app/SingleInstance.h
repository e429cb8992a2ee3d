#pragma once
// One running instance of the program per user. The first start holds the named mutex of the
// program for its whole life and, once its main frame exists, listens on a hand-over channel
// of the same name; a later start takes the mutex, hands its arguments to the first instance,
// waits for its answer and ends.
#include <cstdint>
#include <string>

namespace gantrel {

inline constexpr const char* kSingleInstanceName = "ZV2-A1B6AC7B-E49F-4ae0-81E1-970F0CA324AA";
// How long a later start waits for another later start to finish its hand-over.
inline constexpr uint32_t kSingleInstanceWaitMs = 5000;
// Pause between hand-over attempts while the first instance is still starting.
inline constexpr uint32_t kHandOverRetryMs = 100;
// Longest arguments handed over (bytes); longer ones are refused, never cut.
inline constexpr size_t kSharedCommandLineMax = 259;

// Receives the arguments of later starts: the main frame, which acts on them on its
// user-interface thread.
class SecondInstanceReceiver {
 public:
  virtual ~SecondInstanceReceiver() = default;
  // Called on the listening thread after GetSharedCommandLine holds the new arguments; runs
  // the frame's handler on the user-interface thread and answers its reply: 1 when handled, 0
  // when not taken now (a command runs, or the frame closes), and the later start hands its
  // arguments over again after a pause, until they are taken or it is the first instance itself.
  virtual int OnSecondInstance() = 0;
};

// True for the first instance; false when this process handed `arguments` to a running
// instance, gave up waiting, or was refused (arguments too long), and must end.
bool CheckSingleInstance(const std::string& arguments, uint32_t waitMs = kSingleInstanceWaitMs);
// Makes `receiver` the target of later starts and starts listening; null stops listening.
// False when the channel cannot be opened.
bool SetSharedMainWindow(SecondInstanceReceiver* receiver);
// The arguments the last later start handed over.
std::string GetSharedCommandLine();

}  // namespace gantrel
