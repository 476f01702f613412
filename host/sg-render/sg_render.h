// sg-render's one file, and its many files in one command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "art/file_wishes.h"
#include "dos/dos_names.h"
#include "pack_pattern.h"

struct Request {
  std::string file;
  std::string attribute;
  bool has_attribute = false;
  std::string out;
  uint16_t ems_pages = 2048;
  int16_t index = 1;
  uint8_t count = 1;
  unsigned png_workers = 0;   // 0: the PNG writer's own pool
  bool show_progress = true;  // a large picture's progress line on a terminal
  bool as_made = false;       // the machine set up for the file as its maker saw it
  bool no_pack = false;       // the file is a host file, never a file of an art pack
  int thumbnail = 0;          // dots across of NAME.thumb.png beside the picture; 0: none
  int scale = 1;              // of a PNG: every dot repeated this many times across and down
  bool verbose = false;       // a batch names each file's notes, not their sum
  // A batch's: the listings of its files' folders, each read once for all
  // of them (null: each machine's own), and its packs: the one its worker
  // holds, and what became of each.
  std::shared_ptr<sg::dos_names::Listings> listings;
  std::shared_ptr<sg::PackCache> packs;
};

// What came of a file: the exit code, and when not 0 the line that says why;
// when 0, a line to tell the user (what the file asks for that was not done)
// or none.
struct Outcome {
  int code = 0;
  std::string message;
  sg::FileWishes not_done;   // what the file asks for that was not done (the note's)
  bool said_always = false;  // a line of code 0 told also without --verbose
};

// The file rendered on a machine of its own and written to request.out.
Outcome RenderToFile(const Request& request);

// Every file rendered as RenderToFile renders it alone, into dir/NAME.png,
// several at once; a line for each file refused, and a progress line on a
// terminal. Exit code 0 when all were written, 1 when any was not.
int RenderBatch(const Request& common, const std::vector<std::string>& files,
                const std::filesystem::path& dir);
