// Arbitrary bytes through RenderFile and AppendStatusBar on a headless
// machine. Byte 0 of an input is the default attribute, byte 1 chooses the
// EMS allocation (1 to 3 pages), the rest is the art file. Whatever the
// machine or this target finds wrong ends the process with a message.
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "ansi/status_bar.h"
#include "document/document.h"
#include "driver/driver.h"
#include "ems/ems.h"
#include "machine.h"
#include "render_file.h"
#include "runtime/dos.h"

extern "C" char __start_sg_state[] __attribute__((weak));
extern "C" char __stop_sg_state[] __attribute__((weak));

namespace {

constexpr char kArtName[] = "ART.ANS";
constexpr sg::FarAddress kInt21Watch{0x0320, 0x0020};
constexpr sg::FarAddress kInt67Watch{0x0320, 0x0030};

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "render_fuzz: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

void CheckCursor(const char* when) {
  if (CursorX < 0 || CursorY < 0)
    Fail("cursor at a negative position",
         std::string(when) + " x=" + std::to_string(CursorX) + " y=" + std::to_string(CursorY));
}

// The interpreter's and the Document's own variables: RenderFile may change
// these and no other module state.
struct Range {
  const void* at;
  size_t size;
};
template <class T>
Range Of(const T& v) {
  return {&v, sizeof v};
}
const Range kRenderState[] = {
    Of(CursorX),      Of(CursorY),
    Of(CurrentChar),  Of(CurrentAttr),
    Of(MaxLine),      Of(HighestPage),
    Of(DocFile),      Of(BytesRead),
    Of(ReadBytes),    Of(ReadPos),
    Of(ParamText),    Of(ParamTextLength),
    Of(Params),       Of(SequenceParamCount),
    Of(SavedCursorX), Of(SavedCursorY),
    Of(EmsStatus),
};

// The state section byte by byte. ASan puts no redzones between these
// variables; UBSan sees an index beyond Params or ParamText, and a store that
// misses the arrays some other way shows here as changed state.
std::vector<char> SnapshotState() {
  return {__start_sg_state, __stop_sg_state};
}

void CheckStateBesidesRenderState(const std::vector<char>& before) {
  std::vector<char> after = SnapshotState();
  for (const Range& r : kRenderState) {
    size_t at = size_t(static_cast<const char*>(r.at) - __start_sg_state);
    std::memcpy(after.data() + at, before.data() + at, r.size);
  }
  if (std::memcmp(before.data(), after.data(), before.size()) == 0) return;
  size_t i = 0;
  while (before[i] == after[i]) ++i;
  Fail("RenderFile changed module state outside its own variables",
       "section offset " + std::to_string(i));
}

// ReadBuffer past what the last read delivered is poisoned, so that reading
// it is an error; the read itself may fill all of it again.
void PoisonUnread(sg::Machine& m, uint32_t from, uint32_t to) {
  if (to > from) ASAN_POISON_MEMORY_REGION(m.memory().data() + from, to - from);
}
uint32_t BufferStart() {
  return sg::FarAddress{ReadBuffer.seg, ReadBuffer.off}.linear();
}
void UnpoisonBuffer(sg::Machine& m) {
  ASAN_UNPOISON_MEMORY_REGION(m.memory().data() + BufferStart(), kReadBufferSize);
}

void RunOne(uint8_t attr, uint16_t pages, const uint8_t* file, size_t size) {
  sg::Machine* machine = nullptr;
  bool buffer_ready = false;
  auto watch = [&](sg::Machine& m) {
    machine = &m;
    m.ems().SetUnmappedGuard(true);
    m.RegisterRoutine(kInt21Watch, [&m, &buffer_ready](Regs& r) {
      bool read = r.ah() == 0x3F && buffer_ready;
      uint32_t start = sg::FarAddress{r.ds, r.dx}.linear();
      uint32_t asked = r.cx;
      if (read) ASAN_UNPOISON_MEMORY_REGION(m.memory().data() + start, asked);
      if (buffer_ready) CheckCursor("at a DOS call");
      m.dos().Int21(r);
      if (read && !r.carry()) PoisonUnread(m, start + r.ax, start + asked);
    });
    m.RegisterRoutine(kInt67Watch, [&m, &buffer_ready](Regs& r) {
      if (buffer_ready) CheckCursor("at an EMS call");
      m.ems().Int67(r);
    });
    m.memory().SetVector(0x21, kInt21Watch);
    m.memory().SetVector(0x67, kInt67Watch);
  };
  auto body = [&] {
    sg::Machine& m = *machine;
    // The runtime keeps the name and the open mark of each open file: taken
    // with the file open on the handle RenderFile's own open gets again, the
    // snapshot holds them as RenderFile leaves them.
    if (FileOpen(DocFile, FileName) != 0) Fail("the art file did not open");
    std::vector<char> before = SnapshotState();
    FileClose(DocFile);
    DocFile = {};
    PoisonUnread(m, BufferStart(), BufferStart() + kReadBufferSize);
    buffer_ready = true;

    RenderFile();
    CheckCursor("after RenderFile");
    CheckStateBesidesRenderState(before);
    if (MaxLine < 0 || MaxLine >= LineCapacity)
      Fail("MaxLine outside the allocation", std::to_string(MaxLine));
    if (HighestPage < 0 || HighestPage >= int32_t(EmsPages))
      Fail("HighestPage outside the allocation", std::to_string(HighestPage));

    AppendStatusBar();
    CheckCursor("after AppendStatusBar");
    // A status row on the last row the pages hold leaves MaxLine at
    // LineCapacity, so that the view still reaches it; never further.
    if (MaxLine > LineCapacity) Fail("MaxLine beyond the allocation after the status row");
    buffer_ready = false;
    UnpoisonBuffer(m);
  };
  // What the machine was left with, looked at once the exit code is known.
  std::string fault, guard_finding;
  bool windows_clean = true;
  size_t files_open = 0;
  auto ended = [&](sg::Machine& m) {
    UnpoisonBuffer(m);
    fault = m.fault();
    windows_clean = m.ems().CheckUnmappedWindows();
    guard_finding = m.ems().guard_finding();
    files_open = m.dos().open_files();
  };
  sg::RenderedFile rendered = sg::RenderOneFile(
      {.name = kArtName, .bytes = std::vector<uint8_t>(file, file + size)},
      {.ems_pages = pages, .attribute = attr, .read_wishes = false}, {watch, body, ended});
  if (rendered.exit_code != 0)
    Fail("the program ended with a failure", std::to_string(rendered.exit_code) + " " + fault);
  if (!windows_clean) Fail("EMS page frame", guard_finding);
  if (files_open != 0) Fail("the art file was left open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  RunOne(data[0], uint16_t(1 + data[1] % 3), data + 2, size - 2);
  return 0;
}
