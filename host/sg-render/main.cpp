// sg-render: one art file rendered into the Document exactly as the viewer
// renders it (picture and status row, through the program's own code on a
// headless machine), written out as BinaryText rows or as a PNG picture.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "ansi/status_bar.h"
#include "document/document.h"
#include "dos_names.h"
#include "driver/driver.h"
#include "ems/ems.h"
#include "frame.h"
#include "machine.h"
#include "png_image.h"
#include "runtime/dos.h"

namespace {

namespace fs = std::filesystem;

struct Request {
  std::string file;
  std::string attribute;
  bool has_attribute = false;
  std::string out;
  uint16_t ems_pages = 2048;
  int16_t index = 1;
  uint8_t count = 1;
};

struct Rendered {
  int exit_code = 0;
  std::vector<uint8_t> rows;  // 160 bytes a row, rows 0 to MaxLine - 1
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "sg-render: %s\n", message.c_str());
  return 1;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The set-up of the viewer's start (all free pages, the read buffer, the
// default attribute), then one file as the file loop renders it.
Rendered Render(const Request& request, const fs::path& file) {
  sg::Machine machine({.ems_pages = request.ems_pages, .directory = file.parent_path()});
  Rendered out;
  // The name as the viewer's directory search reports it: the host name where
  // it fits 8.3, else the alias DOS knows it by.
  std::optional<sg::DosEntry> entry =
      sg::dos_names::Lookup(file.parent_path(), file.filename().string());
  const std::string name = entry ? entry->dos_name : file.filename().string();
  out.exit_code = machine.Run([&] {
    EmsPages = EmsFreePageCount();
    EmsAllocate(EmsPages);
    LineCapacity = int32_t(EmsPages) * 100;
    ReadBuffer = FarAlloc(kReadBufferSize);
    DefaultAttr = request.has_attribute ? ConvertAttribute(request.attribute.c_str()) : 7;
    std::copy(name.begin(), name.end(), FileName);
    FileName[name.size()] = 0;
    FileIndex = request.index;
    FileCount = request.count;
    RenderFile();
    AppendStatusBar();
    out.rows.resize(size_t(MaxLine) * kRowBytes);
    for (int32_t y = 0; y < MaxLine; ++y) {
      if (y % kPageRows == 0) EmsMapPage(uint16_t(y / kPageRows), 0);
      uint16_t offset = uint16_t((y % kPageRows) * kRowBytes);
      for (uint16_t i = 0; i < kRowBytes; ++i)
        out.rows[size_t(y) * kRowBytes + i] = PeekB(EmsPageFrame, uint16_t(offset + i));
    }
    EmsRelease();
  });
  return out;
}

bool WriteBinaryText(const std::vector<uint8_t>& rows, const fs::path& path) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(rows.data()), std::streamsize(rows.size()));
  f.close();
  return bool(f);
}

// A line on a terminal's standard error that counts the rows of a large
// picture as they are written, so a long export shows that it goes on.
std::function<void(int)> Progress(const std::vector<uint8_t>& rows, const fs::path& out) {
  constexpr size_t kLargeRows = 8192;  // text rows: 94 MB of pixels, a second or more
  size_t text_rows = rows.size() / kRowBytes;
  if (text_rows < kLargeRows || isatty(STDERR_FILENO) == 0) return {};
  int total = int(text_rows * 16);
  return [total, name = out.filename().string()](int written) {
    std::fprintf(stderr, "\rsg-render: writing %s: %d%%", name.c_str(),
                 int(int64_t(written) * 100 / total));
    if (written == total) std::fputc('\n', stderr);
    std::fflush(stderr);
  };
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  CLI::App app{"Renders an ANSI art file as the viewer shows it."};
  app.add_option("--ems-pages", request.ems_pages,
                 "EMS pages of the machine (the picture's capacity)")
      ->check(CLI::Range(1, 65535));
  app.add_option("--index", request.index, "place of the file in the list, shown in the status row")
      ->check(CLI::Range(0, 32767));
  app.add_option("--count", request.count, "number of files in the list, shown in the status row")
      ->check(CLI::Range(0, 255));
  app.add_option("FILE", request.file, "the art file")->required();
  app.add_option("ATTRIBUTE", request.attribute,
                 "default text attribute, as the viewer's second argument");
  app.add_option("-o", request.out, "output: NAME.bin (BinaryText rows) or NAME.png")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 1;  // --help is no error
  }
  request.has_attribute = app.count("ATTRIBUTE") > 0 && !request.attribute.empty();

  const fs::path out(request.out);
  const std::string extension = Lower(out.extension().string());
  if (extension != ".bin" && extension != ".png")
    return Fail("unknown output format '" + out.extension().string() + "' (use .bin or .png)");

  std::error_code error;
  const fs::path file = fs::absolute(request.file, error);
  if (error || !fs::is_regular_file(file, error)) return Fail("no such file: " + request.file);
  if (file.filename().string().size() > kMaxFileName)
    return Fail("file name too long: " + request.file);

  Rendered rendered = Render(request, file);
  if (rendered.exit_code != 0)
    return Fail("rendering ended with exit code " + std::to_string(rendered.exit_code));

  if (extension == ".bin") {
    if (!WriteBinaryText(rendered.rows, out)) return Fail("cannot write " + request.out);
    return 0;
  }
  sg::PngError png = sg::WriteTextRowsPng(out, rendered.rows, Progress(rendered.rows, out));
  if (!png.empty()) return Fail("cannot write " + request.out + ": " + png);
  return 0;
}
