/*
 * Counts nested scopes in one global depth and keeps the pending cancel and the callbacks that
 * wait for depth zero. RequestCancel sets the flag and calls the hook; the last Scope to end
 * clears the flag, then runs the callbacks in order. Nothing here locks, so one thread must make
 * all the calls.
 */
#include "CommandInFlight.h"

#include <utility>
#include <vector>

namespace gantrel {

namespace {

struct CommandWaiting {
  const void* owner;
  std::function<void()> then;
};

int gCommandDepth = 0;
bool gCommandCancel = false;
std::vector<CommandWaiting> gCommandWaiting;
std::function<void()> gCancelHook;

}  // namespace

CommandInFlight::Scope::Scope() { ++gCommandDepth; }

CommandInFlight::Scope::~Scope() {
  // A key's command nests two scopes, OnKey's and Run's: the depth goes from 2 to 1 without
  // effect, and the callbacks wait for 0.
  if (--gCommandDepth > 0) return;
  gCommandCancel = false;
  // What runs now may start a command of its own (and wait again): the list is taken first.
  std::vector<CommandWaiting> waiting;
  waiting.swap(gCommandWaiting);
  for (CommandWaiting& w : waiting) w.then();
}

bool CommandInFlight::Running() { return gCommandDepth > 0; }

void CommandInFlight::RequestCancel() {
  if (gCommandDepth == 0) return;
  gCommandCancel = true;
  if (gCancelHook) gCancelHook();
}

void CommandInFlight::SetCancelHook(std::function<void()> hook) { gCancelHook = std::move(hook); }

bool CommandInFlight::CancelRequested() { return gCommandCancel; }

void CommandInFlight::WhenEnded(const void* owner, std::function<void()> then) {
  if (gCommandDepth == 0) {
    then();
    return;
  }
  // Replacing in place keeps the owner's position in the queue and at most one entry per owner.
  for (CommandWaiting& w : gCommandWaiting)
    if (w.owner == owner) {
      w.then = std::move(then);
      return;
    }
  gCommandWaiting.push_back({owner, std::move(then)});
}

void CommandInFlight::Forget(const void* owner) {
  for (auto it = gCommandWaiting.begin(); it != gCommandWaiting.end();)
    it = it->owner == owner ? gCommandWaiting.erase(it) : it + 1;
}

}  // namespace gantrel
