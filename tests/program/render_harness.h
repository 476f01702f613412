// Runs the document store, the interpreter and the status row on a fresh
// headless machine, set up as the viewer leaves things before its file loop:
// every free EMS page allocated, LineCapacity, ReadBuffer, DefaultAttr.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/ansi.h"
#include "ansi/status_bar.h"
#include "document/document.h"
#include "driver/driver.h"
#include "ems/ems.h"
#include "machine.h"
#include "render_file.h"
#include "runtime/dos.h"
#include "temp_dir.h"

namespace sg::test {

// One call of the EMS manager, as the program made it.
struct EmsCall {
  uint8_t function;  // AH
  uint8_t al;
  uint16_t bx;
};

struct RunOptions {
  uint16_t ems_pages = 4;
  uint8_t default_attr = 0x07;
  std::string file_name = "ART.ANS";
  int16_t file_index = 1;
  uint8_t file_count = 1;
};

// What the program left: renderer state and rows 0 to `rows` - 1.
struct Picture {
  int exit_code = -1;
  int32_t cursor_x = 0, cursor_y = 0, max_line = 0, highest_page = 0;
  uint8_t attr = 0;
  bool doc_file_open = false;
  std::vector<uint8_t> cells;  // 160 bytes a row
  std::vector<EmsCall> ems_calls;

  uint8_t Char(int32_t x, int32_t y) const { return cells.at(size_t(y) * 160 + size_t(x) * 2); }
  uint8_t Attr(int32_t x, int32_t y) const { return cells.at(size_t(y) * 160 + size_t(x) * 2 + 1); }
  std::string Text(int32_t y, int32_t x = 0, int32_t count = 80) const {
    std::string s;
    for (int32_t i = 0; i < count; ++i) s.push_back(char(Char(x + i, y)));
    return s;
  }
  bool RowBlank(int32_t y, uint8_t attr) const {
    for (int32_t x = 0; x < 80; ++x)
      if (Char(x, y) != 0 || Attr(x, y) != attr) return false;
    return true;
  }
  int MapsOf(uint16_t logical) const {
    int n = 0;
    for (const EmsCall& c : ems_calls) n += c.function == 0x44 && c.bx == logical;
    return n;
  }
};

// Rows of the Document, read through the page frame as the scroller reads them.
inline std::vector<uint8_t> ReadDocumentRows(int32_t rows) {
  std::vector<uint8_t> cells(size_t(rows) * 160);
  for (int32_t y = 0; y < rows; ++y) {
    if (y % 100 == 0) EmsMapPage(uint16_t(y / 100), 0);
    for (uint16_t i = 0; i < 160; ++i)
      cells[size_t(y) * 160 + i] = PeekB(EmsPageFrame, uint16_t((y % 100) * 160 + i));
  }
  return cells;
}

// Fills logical page `page` with one byte, as an earlier file or a fresh page
// might have left it.
inline void FillPage(uint16_t page, uint8_t value) {
  EmsMapPage(page, 0);
  FarFill(EmsPageFrame, 0, value, 16384);
}

class Harness {
 public:
  explicit Harness(RunOptions options = {}) : options_(std::move(options)) {}

  TempDir& dir() { return dir_; }
  void Write(std::string_view bytes) const { dir_.Write(options_.file_name, bytes); }

  // Runs body after the set-up; EMS calls are logged from the start of body.
  // Reads `rows` rows afterwards (0: rows 0 to MaxLine, at least one page).
  Picture Run(const std::function<void()>& body, int32_t rows = 0) {
    Picture p;
    calls_.clear();
    logging_ = false;
    auto log_ems = [&](Machine& m) {
      m.RegisterRoutine({0x0320, 0x0010}, [&](Regs& r) {
        if (logging_) calls_.push_back({r.ah(), r.al(), r.bx});
        m.ems().Int67(r);
      });
      m.memory().SetVector(0x67, {0x0320, 0x0010});
    };
    auto run = [&] {
      logging_ = true;
      body();
      logging_ = false;
      p.cursor_x = CursorX;
      p.cursor_y = CursorY;
      p.max_line = MaxLine;
      p.highest_page = HighestPage;
      p.attr = CurrentAttr;
      p.doc_file_open = DocFile.open;
      int32_t want = rows > 0 ? rows : std::max(MaxLine + 1, int32_t(100));
      p.cells = ReadDocumentRows(std::min(want, LineCapacity));
    };
    p.exit_code =
        RenderOneFile({.directory = dir_.path, .name = options_.file_name, .name_as_given = true},
                      {.ems_pages = options_.ems_pages,
                       .attribute = options_.default_attr,
                       .index = options_.file_index,
                       .count = options_.file_count,
                       .read_wishes = false},
                      {.before = log_ems, .body = run})
            .exit_code;
    p.ems_calls = calls_;
    return p;
  }

  // From within a body: forget the EMS calls made so far.
  void RestartLog() { calls_.clear(); }

  Picture Render(std::string_view bytes, int32_t rows = 0) {
    Write(bytes);
    return Run([] { RenderFile(); }, rows);
  }
  Picture RenderWithStatus(std::string_view bytes, int32_t rows = 0) {
    Write(bytes);
    return Run(
        [] {
          RenderFile();
          AppendStatusBar();
        },
        rows);
  }

 private:
  RunOptions options_;
  TempDir dir_;
  std::vector<EmsCall> calls_;
  bool logging_ = false;
};

}  // namespace sg::test
