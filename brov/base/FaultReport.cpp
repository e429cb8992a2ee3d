/*
 * Builds the text of a fault report from a saved signal context: the registers first, then the
 * call stack found by following frame pointers. Each thread's stack bounds are kept in
 * thread-local storage, which must be filled while the thread runs normally, because the
 * stack-overflow test and the walk both depend on them. Code addresses become a module name,
 * segment number and offset through the dynamic loader's list of loaded objects. Output goes
 * straight into the caller's buffer, and the first stack line that does not fit whole ends the
 * report.
 */
#include "FaultReport.h"

#include <cstdio>
#include <cstring>
#include <link.h>
#include <pthread.h>
#include <ucontext.h>
#include <unistd.h>

namespace Brov::FaultReport {

namespace {

struct ThreadStack {
  uintptr_t low = 0;   // lowest usable address
  uintptr_t high = 0;  // one past the highest
  uintptr_t guard = 0;
};
// While high is 0 the thread counts as unrecorded: InStackGuard answers false, and Readable
// rejects each frame, so the walk stops after the faulting instruction.
thread_local ThreadStack tStack;

// The main program's path: its module entry has no name of its own.
char gProgramPath[1024];
bool gProgramPathRead = false;

// A fault this far below the lowest stack address still counts as running off the stack:
// the main thread's stack grows on demand and the system keeps a gap below it.
constexpr uintptr_t kMainStackGap = uintptr_t(1) << 20;

struct Lookup {
  uintptr_t address;
  ModuleLocation* out;
  bool found;
};

// Called once per loaded object; a nonzero result stops the iteration. Only PT_LOAD headers are
// counted, so the segment number differs from the header's index.
int FindCallback(dl_phdr_info* info, size_t, void* data) {
  Lookup* lookup = static_cast<Lookup*>(data);
  unsigned segment = 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    ++segment;
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    // Subtracting start, rather than adding the size to it, keeps the range test from overflowing.
    if (lookup->address >= start && lookup->address - start < ph.p_memsz) {
      const char* name = info->dlpi_name;
      if (!name || !*name) name = gProgramPathRead && gProgramPath[0] ? gProgramPath : "Unknown";
      // Only the pointer is stored, so the name is good no longer than the loader's entry or
      // gProgramPath behind it.
      lookup->out->name = name;
      lookup->out->segment = segment;
      lookup->out->offset = lookup->address - start;
      lookup->found = true;
      return 1;
    }
  }
  return 0;
}

// Appends formatted text when all of it fits below the size limit (room for the terminator
// included); answers false and leaves out untouched otherwise.
bool AppendLine(char* out, size_t size, size_t& used, const char* line) {
  size_t n = std::strlen(line);
  // With size 100 and used 90, a line of 9 characters fits exactly (90 + 9 + 1) and one of 10 is
  // refused.
  if (used + n + 1 > size) return false;
  std::memcpy(out + used, line, n + 1);
  used += n;
  return true;
}

bool Readable(uintptr_t frame) {
  // The walk reads two words at frame, so both must lie below high. Testing frame < high first
  // keeps the subtraction from wrapping.
  return frame >= tStack.low && frame < tStack.high && tStack.high - frame >= 2 * sizeof(uintptr_t);
}

}  // namespace

void Init() {
  // readlink writes no terminator, hence the byte held back. On failure n is -1 and the path
  // becomes empty, which FindCallback reports as "Unknown".
  ssize_t n = ::readlink("/proc/self/exe", gProgramPath, sizeof gProgramPath - 1);
  gProgramPath[n > 0 ? n : 0] = 0;
  gProgramPathRead = true;
}

void RecordThreadStack() {
  if (tStack.high) return;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* base = nullptr;
  size_t size = 0, guard = 0;
  if (pthread_attr_getstack(&attr, &base, &size) == 0) {
    pthread_attr_getguardsize(&attr, &guard);
    tStack.low = reinterpret_cast<uintptr_t>(base);
    tStack.high = tStack.low + size;
    tStack.guard = guard;
  }
  pthread_attr_destroy(&attr);
}

bool InStackGuard(const void* address) {
  if (!tStack.high) return false;
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // With a 4 KiB guard the 1 MiB gap is the larger, so a stack starting at 0x7f0000200000 matches
  // from 0x7f0000100000 up to, but not including, 0x7f0000201000. The top end takes in the stack's
  // own lowest page.
  uintptr_t below = tStack.guard > kMainStackGap ? tStack.guard : kMainStackGap;
  uintptr_t from = tStack.low > below ? tStack.low - below : 0;
  return a >= from && a < tStack.low + page;
}

bool FindModule(uintptr_t address, ModuleLocation& out) {
  Lookup lookup{address, &out, false};
  dl_iterate_phdr(FindCallback, &lookup);
  return lookup.found;
}

void Build(char* out, size_t size, const FaultRecord& fault) {
  if (!size) return;
  out[0] = 0;
  if (!fault.context) return;
  const ucontext_t* uc = static_cast<const ucontext_t*>(fault.context);
  const greg_t* r = uc->uc_mcontext.gregs;
  auto reg = [r](int i) { return static_cast<unsigned long long>(r[i]); };
  uintptr_t rip = static_cast<uintptr_t>(r[REG_RIP]);

  ModuleLocation where{};
  const char* module = FindModule(rip, where) ? where.name : "Unknown";
  unsigned long long segs = reg(REG_CSGSFS);
  // Four 16-bit selectors share one register slot: 0x002B000000000033 gives CS 0033, GS 0, FS 0
  // and SS 002B.
  unsigned cs = segs & 0xFFFF, gs = (segs >> 16) & 0xFFFF, fs = (segs >> 32) & 0xFFFF, ss = (segs >> 48) & 0xFFFF;
  // Carry is bit 0, zero bit 6 and sign bit 7; 0x246 prints as CF:0 ZF:1 SF:0.
  unsigned flags = static_cast<unsigned>(reg(REG_EFL));

  int n = std::snprintf(
      out, size,
      " \r\nException @ %016llX in %s\r\n \r\nRecoverable exception: %s\r\n \r\n"
      "  RAX: %016llX     RBX: %016llX     RCX: %016llX     RDX: %016llX\r\n"
      "  RSP: %016llX     RBP: %016llX     RSI: %016llX     RDI: %016llX\r\n"
      "   R8: %016llX      R9: %016llX     R10: %016llX     R11: %016llX\r\n"
      "  R12: %016llX     R13: %016llX     R14: %016llX     R15: %016llX\r\n"
      " \r\n"
      "   FS: %04X      GS: %04X\r\n"
      "   SS: %04X  CS:RIP: %04X:%016llX\r\n"
      " \r\n"
      "Flags: %08X (CF:%d ZF:%d SF:%d)\r\n"
      " \r\n"
      "Call Stack:\r\n"
      " \r\n",
      static_cast<unsigned long long>(rip), module, fault.recoverable ? "Yes" : "No",
      reg(REG_RAX), reg(REG_RBX), reg(REG_RCX), reg(REG_RDX), reg(REG_RSP), reg(REG_RBP), reg(REG_RSI),
      reg(REG_RDI), reg(REG_R8), reg(REG_R9), reg(REG_R10), reg(REG_R11), reg(REG_R12), reg(REG_R13),
      reg(REG_R14), reg(REG_R15), fs, gs, ss, cs, static_cast<unsigned long long>(rip), flags, flags & 1,
      (flags >> 6) & 1, (flags >> 7) & 1);
  if (n < 0) {
    out[0] = 0;
    return;
  }
  // snprintf returns the length it wanted, not what it wrote. A cut-off head sets used to size -
  // 1, so the first stack line no longer fits and the report ends there.
  size_t used = static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
  if (fault.code == HardwareException::kStackOverflow) return;

  // Walk the frame-pointer chain: the faulting instruction first, then one return address
  // per frame, trusting only frames inside this thread's stack.
  char line[1280];
  auto emit = [&](uintptr_t pc) {
    ModuleLocation loc{};
    if (FindModule(pc, loc))
      std::snprintf(line, sizeof line, " %016llX - %08X(+%llX) %s\r\n", static_cast<unsigned long long>(pc),
                    loc.segment, static_cast<unsigned long long>(loc.offset), loc.name);
    else
      std::snprintf(line, sizeof line, " %016llX - %016llX(+0) Unknown\r\n", static_cast<unsigned long long>(pc),
                    static_cast<unsigned long long>(pc));
    return AppendLine(out, size, used, line);
  };
  if (!emit(rip)) return;
  uintptr_t frame = static_cast<uintptr_t>(r[REG_RBP]);
  // Counting starts at 1 because the faulting instruction has already taken a line.
  for (int lines = 1; lines < kMaxStackLines; ++lines) {
    // The check must come before the read: a wild frame pointer would otherwise raise a second
    // fault while reporting the first.
    if ((frame & (sizeof(uintptr_t) - 1)) != 0 || !Readable(frame)) break;
    const uintptr_t* words = reinterpret_cast<const uintptr_t*>(frame);
    uintptr_t next = words[0];
    uintptr_t pc = words[1];
    if (pc == 0 || !emit(pc)) break;
    // Callers' frames lie at higher addresses, so the chain has to climb. This ends the walk on a
    // zero link and on a loop.
    if (next <= frame) break;
    frame = next;
  }
}

}  // namespace Brov::FaultReport
