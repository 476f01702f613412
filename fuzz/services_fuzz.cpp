// The machine's services under libFuzzer, called as a hostile program would
// call them: INT 21h, 67h, 10h, 15h, 16h and 2Fh with registers and memory
// from the input, and keys pressed between the calls, on a machine over a
// folder of small files or a zip as its drive. The sanitizers judge every
// access; this target adds what no call may do whatever it is given: a read
// that fills more than its buffer's segment or says it read more than it
// asked, an EMS manager that loses count of its pages or handles, more
// files open than DOS has handles. (What the calls write where the input
// points them, the page frame included, is the program's affair.)
//
// Byte 0 of an input sets the machine up: bits 0-1 its EMS pages (none, 1,
// 4 or 64), bit 2 a zip as its drive, bit 3 Unix line ends served as CR LF,
// bits 4-7 the fallible call that fails (0: none). The rest are records,
// each an operation byte and what it takes:
//   bits 0-2: 0-5 INT 21h, 67h, 10h, 15h, 16h, 2Fh, then 16 bytes of
//             registers (AX BX CX DX SI DI DS ES, low byte first); with bit 3
//             set, AH is one of the calls the program makes and their
//             neighbours, chosen by AH's byte;
//           6: memory, then SEG OFF (2 bytes each) LENGTH (1) and the bytes,
//             written at SEG:OFF with the offset wrapping in its segment;
//           7: a key, then its make code (bit 7: released) and 1 for E0h.
#include <archive.h>
#include <archive_entry.h>
#include <sanitizer/asan_interface.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dos/archive_file.h"
#include "machine.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "services_fuzz: %s\n", what.c_str());
  std::abort();
}

// The calls the program makes, and the functions beside them, by interrupt.
constexpr uint8_t kDosCalls[] = {0x19, 0x1A, 0x1B, 0x25, 0x26, 0x2F, 0x30, 0x35, 0x36, 0x3B,
                                 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x47, 0x48,
                                 0x49, 0x4A, 0x4B, 0x4C, 0x4E, 0x4F, 0x50, 0x56, 0x57, 0x62};
constexpr uint8_t kEmsCalls[] = {0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x4B};
constexpr uint8_t kVideoCalls[] = {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x08, 0x09,
                                   0x0A, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x1A};
constexpr uint8_t kSystemCalls[] = {0x4F, 0x85, 0x86, 0x87, 0x88, 0xC0};
constexpr uint8_t kKeyboardCalls[] = {0x00, 0x01, 0x02, 0x10, 0x11, 0x12};
constexpr uint8_t kMultiplexCalls[] = {0x16, 0x15, 0x43, 0x4A};

struct Service {
  uint8_t vector;
  std::span<const uint8_t> calls;
};
constexpr Service kServices[] = {
    {0x21, kDosCalls},    {0x67, kEmsCalls},      {0x10, kVideoCalls},
    {0x15, kSystemCalls}, {0x16, kKeyboardCalls}, {0x2F, kMultiplexCalls},
};

constexpr sg::FarAddress kInt21Watch{0x0320, 0x0020};
constexpr sg::FarAddress kInt67Watch{0x0320, 0x0030};
constexpr uint16_t kEmsPages[] = {0, 1, 4, 64};

// The files of the drives, made once: a folder, and the same files as a zip.
struct Drives {
  fs::path folder;
  std::shared_ptr<const sg::Archive> zip;
};

struct FileToMake {
  const char* path;
  std::string bytes;
};
std::vector<FileToMake> Files() {
  std::string big(70000, 'x');
  for (size_t i = 0; i < big.size(); i += 81) big[i] = '\n';
  return {
      {"ART.ANS", "\x1b[1;33;44mART\r\n\x1b[0mline\r\n\x1a"},
      {"UNIX.ANS", "AB\nCD\n\nEF"},
      {"BIG.ANS", big},
      {"EMPTY.ANS", ""},
      {"a long name.ans", "long"},
      {"SUB/IN.ANS", "inside\r\n"},
      {"SUB/DEEPER/LAST.ANS", "last"},
  };
}

std::shared_ptr<const sg::Archive> MakeZip(const std::vector<FileToMake>& files) {
  std::vector<uint8_t> bytes(1 << 20);
  size_t used = 0;
  struct archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_memory(a, bytes.data(), bytes.size(), &used);
  for (const FileToMake& f : files) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, f.path);
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, la_int64_t(f.bytes.size()));
    archive_write_header(a, e);
    archive_write_data(a, f.bytes.data(), f.bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  bytes.resize(used);
  std::string error;
  std::optional<sg::Archive> zip = sg::Archive::Read(bytes, "FUZZ.ZIP", &error);
  if (!zip) Fail("the zip drive: " + error);
  return std::make_shared<const sg::Archive>(std::move(*zip));
}

const Drives& TheDrives() {
  static const Drives drives = [] {
    char name[] = "/tmp/services_fuzz-XXXXXX";
    if (!::mkdtemp(name)) Fail("no temporary folder");
    Drives d{name, nullptr};
    std::atexit([] { fs::remove_all(TheDrives().folder); });
    std::vector<FileToMake> files = Files();
    for (const FileToMake& f : files) {
      fs::create_directories((d.folder / f.path).parent_path());
      std::ofstream(d.folder / f.path, std::ios::binary) << f.bytes;
    }
    fs::create_symlink("/proc/self/status", d.folder / "PROC.ANS");
    fs::create_symlink("nowhere", d.folder / "GONE.ANS");
    d.zip = MakeZip(files);
    return d;
  }();
  return drives;
}

// The input, taken a byte at a time; zeros once it is used up.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() {
    uint16_t low = Byte();
    return uint16_t(low | (Byte() << 8));
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

Regs TakeRegisters(Input& in, const Service& service, bool known_call) {
  Regs r{};
  for (uint16_t* reg : {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.ds, &r.es}) *reg = in.Word();
  if (known_call) r.set_ah(service.calls[r.ah() % service.calls.size()]);
  // The multiplex function the program calls is AX=1680h.
  if (known_call && service.vector == 0x2F) r.set_al(r.al() & 0x81 ? 0x80 : r.al());
  return r;
}

void WriteMemory(sg::Machine& m, Input& in) {
  uint16_t seg = in.Word(), off = in.Word();
  uint8_t length = in.Byte();
  for (uint8_t i = 0; i < length; ++i)
    m.memory().Write8(sg::FarAddress{seg, uint16_t(off + i)}.linear(), in.Byte());
}

// A read may fill no more than CX bytes, nor pass the end of its segment.
void ReadWatched(sg::Machine& m, Regs& r) {
  const bool read = r.ah() == 0x3F;
  const uint32_t start = sg::FarAddress{r.ds, r.dx}.linear();
  const uint32_t room = std::min<uint32_t>(r.cx, 0x10000u - r.dx);
  const uint16_t asked = r.cx;
  uint8_t* memory = m.memory().data();
  if (read) {
    ASAN_POISON_MEMORY_REGION(memory, start);
    ASAN_POISON_MEMORY_REGION(memory + start + room, sg::Memory::kSize - start - room);
  }
  m.dos().Int21(r);
  if (read) ASAN_UNPOISON_MEMORY_REGION(memory, sg::Memory::kSize);
  if (read && !r.carry() && (r.ax > asked || r.ax > room))
    Fail("a read of " + std::to_string(asked) + " at offset " + std::to_string(start & 0xF) + "+" +
         std::to_string(room) + " gave " + std::to_string(r.ax));
  if (m.dos().open_files() > sg::Dos::kHandleCount - sg::Dos::kFirstFileHandle)
    Fail("more files open than DOS has handles");
}

void EmsWatched(sg::Machine& m, Regs& r) {
  m.ems().Int67(r);
  sg::EmsManager& ems = m.ems();
  if (ems.pages_held() > ems.total_pages())
    Fail("EMS holds " + std::to_string(ems.pages_held()) + " of " +
         std::to_string(ems.total_pages()) + " pages");
  if (ems.handles_open() > sg::EmsManager::kMaxHandles) Fail("EMS has too many handles open");
}

void RunOne(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t setup = in.Byte();
  const Drives& drives = TheDrives();
  sg::MachineOptions options{.ems_pages = kEmsPages[setup & 0x03],
                             .directory = drives.folder,
                             .fail_call = uint64_t(setup >> 4)};
  if (setup & 0x04) {
    options.directory.clear();
    options.archive = drives.zip;
  }
  sg::Machine m(std::move(options));
  m.dos().SetServeUnixLineEnds((setup & 0x08) != 0);
  m.dos().SetMemoryFile("MEMORY.ANS", {'M', '\n', 'E', '\r', '\n', 0x1A, 'M'});
  m.RegisterRoutine(kInt21Watch, [&m](Regs& r) { ReadWatched(m, r); });
  m.RegisterRoutine(kInt67Watch, [&m](Regs& r) { EmsWatched(m, r); });
  m.memory().SetVector(0x21, kInt21Watch);
  if (m.ems().installed()) m.memory().SetVector(0x67, kInt67Watch);

  m.Run([&] {
    while (!in.empty()) {
      const uint8_t op = in.Byte();
      const uint8_t kind = op & 0x07;
      if (kind < std::size(kServices)) {
        const Service& service = kServices[kind];
        Regs r = TakeRegisters(in, service, (op & 0x08) != 0);
        m.Interrupt(service.vector, r);
      } else if (kind == 6) {
        WriteMemory(m, in);
      } else {
        const uint8_t make = in.Byte();
        m.PostKey(sg::Key{uint8_t(make & 0x7F), (in.Byte() & 1) != 0}, (make & 0x80) == 0);
      }
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  RunOne(data, size);
  return 0;
}
