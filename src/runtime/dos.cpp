#include "runtime/dos.h"

#include "runtime/console.h"
#include "runtime/text.h"

namespace {

enum : uint16_t {
  kHandles = 20,
  kNameSize = 80,    // names kept for error reports, truncated
  kDtaOffset = 256,  // the DTA in the transfer area, behind the names
  kDtaNameOffset = 0x1E,
  kMaxDosString = 255,  // longest name or pattern handed to DOS
};

SG_STATE void (*ExitProcedure)();
SG_STATE char OpenNames[kHandles][kNameSize];  // by handle, for error reports
SG_STATE uint8_t OpenHandles[kHandles];        // 1: opened by FileOpen, not yet closed

// A string handed to DOS by address: copied into the transfer area.
FarPtr DosString(const char* s) {
  FarPtr area = TransferArea();
  uint16_t i = 0;
  for (; s[i] != 0 && i < kMaxDosString; ++i)
    PokeB(area.seg, uint16_t(area.off + i), uint8_t(s[i]));
  PokeB(area.seg, uint16_t(area.off + i), 0);
  return area;
}

FarPtr OwnDta() {
  FarPtr area = TransferArea();
  return {area.seg, uint16_t(area.off + kDtaOffset)};
}

void Dos(Regs& r) {
  Intr(0x21, r);
}

const char* NameOf(const DosFile& f) {
  if (!f.open || f.handle >= kHandles || OpenNames[f.handle][0] == 0) return "a file";
  return OpenNames[f.handle];
}

[[noreturn]] void FileError(uint16_t error, const char* doing, const DosFile& f) {
  char what[kNameSize + 32] = "";
  Append(what, sizeof what, doing);
  Append(what, sizeof what, " ");
  Append(what, sizeof what, NameOf(f));
  FatalError(error, what);
}

const char* ErrorText(uint16_t error) {
  switch (error) {
    case 0x01:
      return "invalid function";
    case 0x02:
      return "file not found";
    case 0x03:
      return "path not found";
    case 0x04:
      return "too many open files";
    case 0x05:
      return "access denied";
    case 0x06:
      return "invalid handle";
    case 0x08:
      return "not enough memory";
    case 0x09:
      return "invalid memory block";
    case 0x0C:
      return "invalid access code";
    case 0x12:
      return "no more files";
    case 0x19:
      return "seek error";
    case 0x1E:
      return "read fault";
  }
  return "DOS failure";
}

// Command tail, word by word: blanks and tabs separate words, a double-quoted
// run keeps its blanks, the quotes themselves are dropped. Finds word n
// (1-based) and copies it into out when out is given; returns the number of
// words seen up to n.
int16_t ScanTail(int16_t n, char* out, int16_t max) {
  Regs r = {};
  r.ax = 0x6200;
  Dos(r);
  uint16_t psp = r.bx;
  uint16_t length = PeekB(psp, 0x80);
  if (length > 127) length = 127;
  int16_t words = 0;
  int16_t written = 0;
  uint16_t i = 0;
  for (;;) {
    while (i < length &&
           (PeekB(psp, uint16_t(0x81 + i)) == ' ' || PeekB(psp, uint16_t(0x81 + i)) == '\t'))
      ++i;
    if (i >= length || PeekB(psp, uint16_t(0x81 + i)) == 0x0D) break;
    ++words;
    bool quoted = false;
    for (; i < length; ++i) {
      char c = char(PeekB(psp, uint16_t(0x81 + i)));
      if (c == 0x0D) break;
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (words == n && out != nullptr && written + 1 < max) out[written++] = c;
    }
    if (words == n) break;
  }
  if (out != nullptr && max > 0) out[written] = 0;
  return words;
}

}  // namespace

int16_t ParamCount() {
  return ScanTail(-1, nullptr, 0);
}

void ParamStr(int16_t n, char* out, int16_t max) {
  if (max <= 0) return;
  out[0] = 0;
  if (n < 1) return;
  ScanTail(n, out, max);
}

uint16_t FileOpen(DosFile& f, const char* name) {
  // A name cut short could name another file.
  if (TextLength(name) > kMaxDosString) {
    f.handle = 0;
    f.open = false;
    return 0x03;
  }
  FarPtr s = DosString(name);
  Regs r = {};
  r.ax = 0x3D00;  // read only
  r.ds = s.seg;
  r.dx = s.off;
  Dos(r);
  if (r.carry()) {
    f.handle = 0;
    f.open = false;
    return r.ax;
  }
  f.handle = r.ax;
  f.open = true;
  if (f.handle < kHandles) {
    OpenHandles[f.handle] = 1;
    OpenNames[f.handle][0] = 0;
    Append(OpenNames[f.handle], kNameSize, name);
  }
  return 0;
}

uint16_t FileRead(DosFile& f, FarPtr buffer, uint16_t count) {
  if (!f.open) FileError(0x06, "reading", f);
  Regs r = {};
  r.ax = 0x3F00;
  r.bx = f.handle;
  r.cx = count;
  r.ds = buffer.seg;
  r.dx = buffer.off;
  Dos(r);
  if (r.carry()) FileError(r.ax, "reading", f);
  return r.ax;
}

namespace {

// Moves the file pointer (method 0: from the start, 1: from here, 2: from the
// end) and gives the new position.
uint32_t Seek(DosFile& f, uint8_t method, uint32_t distance) {
  Regs r = {};
  r.ax = uint16_t(0x4200 | method);
  r.bx = f.handle;
  r.cx = uint16_t(distance >> 16);
  r.dx = uint16_t(distance);
  Dos(r);
  if (r.carry()) FileError(r.ax, "sizing", f);
  return (uint32_t(r.dx) << 16) | r.ax;
}

}  // namespace

uint32_t FileSize(DosFile& f) {
  if (!f.open) FileError(0x06, "sizing", f);
  // Where we are, the end, and back again.
  uint32_t here = Seek(f, 1, 0);
  uint32_t size = Seek(f, 2, 0);
  Seek(f, 0, here);
  return size;
}

void FileClose(DosFile& f) {
  if (!f.open) FileError(0x06, "closing", f);
  Regs r = {};
  r.ax = 0x3E00;
  r.bx = f.handle;
  Dos(r);
  if (r.carry()) FileError(r.ax, "closing", f);
  f.open = false;
  if (f.handle < kHandles) OpenHandles[f.handle] = 0;
}

namespace {

void SetOwnDta() {
  FarPtr dta = OwnDta();
  Regs r = {};
  r.ax = 0x1A00;
  r.ds = dta.seg;
  r.dx = dta.off;
  Dos(r);
}

void FoundName(char* name) {
  FarPtr dta = OwnDta();
  uint16_t i = 0;
  for (; i < 12; ++i) {
    char c = char(PeekB(dta.seg, uint16_t(dta.off + kDtaNameOffset + i)));
    if (c == 0) break;
    name[i] = c;
  }
  name[i] = 0;
}

}  // namespace

bool FindFirst(const char* pattern, uint8_t attributes, char* name) {
  if (TextLength(pattern) > kMaxDosString) return false;
  SetOwnDta();
  FarPtr s = DosString(pattern);
  Regs r = {};
  r.ax = 0x4E00;
  r.cx = attributes;
  r.ds = s.seg;
  r.dx = s.off;
  Dos(r);
  if (r.carry()) return false;
  FoundName(name);
  return true;
}

bool FindNext(char* name) {
  SetOwnDta();
  Regs r = {};
  r.ax = 0x4F00;
  Dos(r);
  if (r.carry()) return false;
  FoundName(name);
  return true;
}

FarPtr GetIntVec(uint8_t n) {
  Regs r = {};
  r.ax = uint16_t(0x3500 | n);
  Dos(r);
  return {r.es, r.bx};
}

void SetIntVec(uint8_t n, FarPtr handler) {
  Regs r = {};
  r.ax = uint16_t(0x2500 | n);
  r.ds = handler.seg;
  r.dx = handler.off;
  Dos(r);
}

FarPtr FarAlloc(uint32_t bytes) {
  uint32_t paragraphs = (bytes + 15) / 16;
  if (paragraphs == 0) paragraphs = 1;
  if (paragraphs > 0xFFFF) return {0, 0};
  Regs r = {};
  r.ax = 0x4800;
  r.bx = uint16_t(paragraphs);
  Dos(r);
  if (r.carry()) return {0, 0};
  return {r.ax, 0};
}

void FarFree(FarPtr block) {
  if (block.seg == 0) return;
  Regs r = {};
  r.ax = 0x4900;
  r.es = block.seg;
  Dos(r);
  if (r.carry()) FatalError(r.ax, "freeing a memory block");
}

void ReleaseTimeSlice() {
  Regs r = {};
  r.ax = 0x1680;
  Intr(0x2F, r);
}

void SetExitProcedure(void (*procedure)()) {
  ExitProcedure = procedure;
}

namespace {

// Cleared before the call, so that an end from inside the procedure does not
// run it again.
void RunExitProcedure() {
  void (*procedure)() = ExitProcedure;
  ExitProcedure = nullptr;
  if (procedure != nullptr) procedure();
}

// Every way out closes what the program still has open: a file whose read
// or close failed on a fatal path included (a close is tried once more).
[[noreturn]] void Terminate(uint8_t code) {
  for (uint16_t handle = 0; handle < kHandles; ++handle) {
    if (OpenHandles[handle] == 0) continue;
    OpenHandles[handle] = 0;
    Regs r = {};
    r.ax = 0x3E00;
    r.bx = handle;
    Dos(r);
  }
  for (;;) {
    Regs r = {};
    r.ax = uint16_t(0x4C00 | code);
    Dos(r);
  }
}

}  // namespace

void Halt(uint8_t code) {
  RunExitProcedure();
  Terminate(code);
}

void FatalReport(const char* line) {
  RunExitProcedure();
  WriteLine(line);
  Terminate(2);
}

void FatalError(uint16_t dos_error, const char* what) {
  char line[160] = "Error: ";
  Append(line, sizeof line, ErrorText(dos_error));
  Append(line, sizeof line, " (DOS error ");
  AppendNumber(line, sizeof line, dos_error, 0);
  Append(line, sizeof line, ")");
  if (what != nullptr && what[0] != 0) {
    Append(line, sizeof line, " ");
    Append(line, sizeof line, what);
  }
  FatalReport(line);
}
