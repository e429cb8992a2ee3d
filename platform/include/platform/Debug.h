#pragma once
// Debug output and message boxes. Without a display both go to standard error; the windowing
// layer puts its own presenter in place for message boxes.
#include <cstdint>

namespace platform {

// Debug output: what a debugger would show; standard error here.
void DebugOutput(const char* text);
// True when a debugger is attached to this process (TracerPid in /proc/self/status).
bool DebuggerPresent();

// Message box styles (buttons in the low four bits, icon, default button) and answers.
namespace mb {
constexpr uint32_t Ok = 0x0;
constexpr uint32_t OkCancel = 0x1;
constexpr uint32_t AbortRetryIgnore = 0x2;
constexpr uint32_t YesNoCancel = 0x3;
constexpr uint32_t YesNo = 0x4;
constexpr uint32_t RetryCancel = 0x5;
constexpr uint32_t IconStop = 0x10;
constexpr uint32_t IconQuestion = 0x20;
constexpr uint32_t IconExclamation = 0x30;
constexpr uint32_t IconInformation = 0x40;
constexpr uint32_t DefaultButton2 = 0x100;
constexpr uint32_t DefaultButton3 = 0x200;

constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdAbort = 3;
constexpr int IdRetry = 4;
constexpr int IdIgnore = 5;
constexpr int IdYes = 6;
constexpr int IdNo = 7;
}  // namespace mb

// Shows text under caption and answers the button chosen.
using MessageBoxPresenter = int (*)(const char* text, const char* caption, uint32_t style);
// Null restores the default: the box is written to standard error and answered with its
// default button, as pressing Enter would.
void SetMessageBoxPresenter(MessageBoxPresenter presenter);
// Runs before every box, whoever presents it (a program's check of where its boxes are asked);
// null for none.
using MessageBoxCheck = void (*)();
void SetMessageBoxCheck(MessageBoxCheck check);
int ShowMessageBox(const char* text, const char* caption, uint32_t style);

}  // namespace platform
