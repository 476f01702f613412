// sg-render: one art file rendered into the Document exactly as the viewer
// renders it (picture and status row, through the program's own code on a
// headless machine), written out as BinaryText rows or as a PNG picture.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "art/file_wishes.h"
#include "command_hints.h"
#include "command_line.h"
#include "document/document.h"
#include "output/output_file.h"
#include "output/png_image.h"
#include "output/thumbnail.h"
#include "pack_pattern.h"
#include "pc/cp437.h"
#include "program_name.h"
#include "render_file.h"
#include "sg_render.h"
#include "shared/driver_state.h"
#include "shown_errors.h"

namespace fs = std::filesystem;

namespace {

// Exit codes: 1 for the file or its rendering, and the front ends' own for
// a command line it cannot use and for an output it cannot write.
int Fail(const std::string& message, int code = 1) {
  std::fprintf(stderr, "%s: %s\n", sg::ProgramName().c_str(), sg::ShownText(message).c_str());
  return code;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Why file is no file to render, as a reason alone; empty for a regular file.
std::string NotARegularFile(const fs::path& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "no such file";
    if (errno == ELOOP) return "a loop of symbolic links";
    return sg::ErrnoReason(errno);
  }
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "a folder, not a file";
  if (S_ISFIFO(st.st_mode)) return "a FIFO, not a regular file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a regular file";
  return "not a regular file";
}

// A line on a terminal's standard error that counts the rows of a large
// picture as they are written, so a long export shows that it goes on.
std::function<void(int)> Progress(const std::vector<uint8_t>& rows, const fs::path& out) {
  constexpr size_t kLargeRows = 8192;  // text rows: 94 MB of pixels, a second or more
  size_t text_rows = rows.size() / kRowBytes;
  if (text_rows < kLargeRows || isatty(STDERR_FILENO) == 0) return {};
  int total = int(text_rows * 16);
  return [total, name = sg::ShownText(out.filename().string())](int written) {
    std::fprintf(stderr, "\r%s: writing %s: %d%%", sg::ProgramName().c_str(), name.c_str(),
                 int(int64_t(written) * 100 / total));
    if (written == total) std::fputc('\n', stderr);
    std::fflush(stderr);
  };
}

// Whether path leads to a device or a FIFO, which is written in place.
bool IsDeviceOrFifo(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 &&
         (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode));
}

}  // namespace

Outcome RenderToFile(const Request& request) {
  const fs::path out(request.out);
  std::string extension = Lower(out.extension().string());
  // A device's name says no format (/dev/stdout): it gets the picture.
  if (extension != ".bin" && extension != ".png" && IsDeviceOrFifo(out)) extension = ".png";
  if (extension != ".bin" && extension != ".png")
    return {sg::kExitBadCommandLine,
            "unknown output format '" + out.extension().string() + "' (use .bin or .png)"};
  if (request.scale != 1 && extension == ".bin")
    return {sg::kExitBadCommandLine, "--scale is for a PNG: " + request.out + " is BinaryText"};

  // A file of an archive: "pack.zip/NAME".
  sg::HostOptions pack;
  pack.dos_words = {request.file};
  pack.no_pack = request.no_pack;
  pack.pack_file_only = true;  // a pack alone is refused before it is read
  std::string error;
  const Outcome not_one_file = {sg::kExitBadCommandLine,
                                "one file of an archive, not a pattern: " + request.file};
  if (int code = sg::StartInPack(pack, &error, request.packs.get()); code >= 0)
    return code == sg::kExitBadCommandLine ? not_one_file : Outcome{1, error};
  std::ostringstream said;  // one write, while other files render beside it
  sg::TellPackProblems(pack, sg::ProgramName(), said, request.packs.get());
  if (!said.str().empty()) std::fputs(sg::ShownLines(said.str()).c_str(), stderr);
  sg::RenderSource source{pack.directory, pack.archive, pack.dos_words[0], pack.listings};
  if (source.archive && source.name.find_first_of("*?") != std::string::npos) return not_one_file;
  // A folder of the pack is one as a host folder is (DOS would deny its open).
  if (source.archive && source.listings)
    if (auto entry = sg::dos_names::Lookup(*source.listings, source.directory, source.name);
        entry && (entry->attributes & sg::kAttrDirectory))
      return {1, "cannot read " + request.file + ": a folder, not a file"};
  if (!source.archive) {
    std::error_code fs_error;
    const fs::path file = fs::absolute(request.file, fs_error);
    if (std::string why = fs_error ? "no such file" : NotARegularFile(file); !why.empty())
      return {1, "cannot read " + request.file + ": " + why};
    source = {file.parent_path(), nullptr, file.filename().string(), request.listings};
  }
  if (source.name.size() > kMaxFileName) return {1, "file name too long: " + request.file};

  const sg::RenderedFile rendered = sg::RenderOneFile(
      source,
      {.ems_pages = request.ems_pages,
       .attribute = request.has_attribute ? sg::ViewerAttribute(request.attribute) : uint8_t{7},
       .index = request.index,
       .count = request.count,
       .as_made = request.as_made});
  if (rendered.read_fault)
    return {1, "cannot read " + request.file + ": a read fault at byte " +
                   std::to_string(*rendered.read_fault)};
  // A picture file has no aspect of its own to follow; its thumbnail does.
  const sg::FileWishes wishes = rendered.picture_wishes();
  const std::string note = sg::NotAsMadeNote(source.name, wishes, request.as_made);
  if (rendered.exit_code != 0)
    return {1, "rendering " + request.file + " ended with exit code " +
                   std::to_string(rendered.exit_code)};
  if (rendered.open_error != 0)
    return {1, "cannot read " + request.file + ": " +
                   (rendered.damage.empty() ? sg::DosErrorReason(rendered.open_error)
                                            : rendered.damage)};

  const sg::VgaSettings& settings = rendered.settings;
  // The thumbnail is made first: a width the picture cannot give is
  // refused before either file is written.
  sg::RgbImage thumbnail;
  if (request.thumbnail > 0) {
    std::string why;
    thumbnail = sg::ThumbnailOf(rendered, request.thumbnail, request.as_made, &why);
    if (thumbnail.width == 0) return {1, "no thumbnail of " + request.file + ": " + why};
  }
  if (extension == ".bin") {
    std::string reason;
    if (!sg::WriteOutput(out, rendered.rows, &reason))
      return {sg::kExitCannotWrite, "cannot write " + request.out + ": " + reason};
  } else {
    sg::PngError png = sg::WriteTextRowsPng(
        out, rendered.rows, request.show_progress ? Progress(rendered.rows, out) : nullptr,
        request.png_workers, settings, request.scale);
    if (!png.empty()) return {sg::kExitCannotWrite, "cannot write " + request.out + ": " + png};
  }
  if (thumbnail.width > 0) {
    const fs::path thumb = out.parent_path() / (out.stem().string() + ".thumb.png");
    if (sg::PngError png = sg::WritePng(thumb, thumbnail); !png.empty())
      return {sg::kExitCannotWrite, "cannot write " + thumb.string() + ": " + png};
  }
  return {0, note, note.empty() ? sg::FileWishes{} : wishes.NotShown(request.as_made)};
}

namespace {

// sg-render's options. Each row declares one to the parser, from which the
// words are told apart too: a row is all an option needs.
struct OptionRow {
  const char* names;       // as CLI11 takes them: "--index", "-o"
  const char* value_name;  // in the help ("N"); null: CLI11's own ("TEXT"), or a flag
  const char* help;
  // Where its value goes: a flag, a text, or a whole number from min to max.
  bool Request::*flag = nullptr;
  std::string Request::*text = nullptr;
  void (*number)(Request&, int64_t) = nullptr;
  int64_t min = 0, max = 0;
  bool required = false;
};

const OptionRow kOptions[] = {
    {.names = "--ems-pages",
     .value_name = "N",
     .help = "EMS pages of the machine (the picture's capacity), 1 to 65535; default 2048",
     .number = [](Request& r, int64_t n) { r.ems_pages = uint16_t(n); },
     .min = 1,
     .max = 65535},
    {.names = "--index",
     .value_name = "I",
     .help = "place of the file in the list, shown in the status row, 0 to 32767",
     .number = [](Request& r, int64_t n) { r.index = int16_t(n); },
     .min = 0,
     .max = 32767},
    {.names = "--count",
     .value_name = "N",
     .help = "number of files in the list, shown in the status row, 0 to 255",
     .number = [](Request& r, int64_t n) { r.count = uint8_t(n); },
     .min = 0,
     .max = 255},
    {.names = "--as-made",
     .help = "the file as made: Unix line ends served as CR LF; from its SAUCE record, iCE "
             "colours (bright backgrounds), 8-dot letters (a PNG 640 wide) and its font's "
             "letters",
     .flag = &Request::as_made},
    {.names = "--thumbnail",
     .value_name = "WIDTH",
     .help = "also NAME.thumb.png beside the picture: its first screen (25 rows) WIDTH dots "
             "wide, 1 to 720 (at most the picture's width), its aspect kept (4:3 where the file "
             "asks for it, with --as-made)",
     .number = [](Request& r, int64_t n) { r.thumbnail = int(n); },
     .min = 1,
     .max = 720},
    {.names = "--scale",
     .value_name = "N",
     .help = "a PNG at scale N, 1 to 8, every dot repeated N times across and down "
             "(for screens of high density); default 1",
     .number = [](Request& r, int64_t n) { r.scale = int(n); },
     .min = 1,
     .max = 8},
    {.names = "--verbose",
     .help = "with -o DIR/: each file's notes on a line of its own, not summed up",
     .flag = &Request::verbose},
    {.names = "--no-pack",
     .help = "the file is a host file: one that looks like an art pack is rendered as a file",
     .flag = &Request::no_pack},
    {.names = "-o",
     .help = "output: NAME.bin (BinaryText rows), NAME.png, or a folder DIR/ that gets\n"
             "DIR/NAME.png of each FILE",
     .text = &Request::out,
     .required = true},
};

// The parser's declarations of the table's rows; a number's text is kept in
// texts, to be read once the words are parsed.
void DeclareOptions(CLI::App& app, Request& request, std::vector<std::string>& texts) {
  texts.assign(std::size(kOptions), {});
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    const OptionRow& row = kOptions[i];
    if (row.flag) {
      app.add_flag(row.names, request.*row.flag, row.help);
      continue;
    }
    CLI::Option* option =
        app.add_option(row.names, row.text ? request.*row.text : texts[i], row.help);
    if (row.value_name) option->type_name(row.value_name);
    if (row.required) option->required();
  }
}

// The numbers given, each within its bounds; false with the first that is not.
bool TakeNumbers(const CLI::App& app, const std::vector<std::string>& texts, Request& request,
                 std::string* error) {
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    const OptionRow& row = kOptions[i];
    if (!row.number || app.count(row.names) == 0) continue;
    std::optional<int64_t> n = sg::ParseNumberOption(row.names, texts[i], row.min, row.max, error);
    if (!n) return false;
    row.number(request, *n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  sg::SetProgramName(argv[0]);
  sg::RemoveUnfinishedOutputsOnSignals();
  sg::IgnoreWriteSignals();
  Request request;
  std::vector<std::string> numbers;
  CLI::App app{"Renders an ANSI art file as the viewer shows it.", sg::ProgramName()};
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.set_version_flag("-V,--version", sg::VersionText());
  DeclareOptions(app, request, numbers);
  app.add_option("FILE", request.file, "the art file; with -o DIR/, any number of them");
  app.add_option("ATTRIBUTE", request.attribute,
                 "default text attribute, as the viewer's second argument (-$1F, 15)");
  app.footer(
      "Exit codes: 0 written; 1 a file that cannot be read or rendered (with DIR/: any of\n"
      "them, the others written); 64 a command line it cannot use; 73 an output that cannot\n"
      "be written.");
  const sg::OptionWords words = sg::SplitOptionWords(app, {argv + 1, argv + argc}, false);
  try {
    sg::ParseOptionWords(app, words.options);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return Fail(std::string(e.what()) + " (" + sg::ProgramName() + " --help lists the options)",
                sg::kExitBadCommandLine);
  }
  if (words.arguments.empty())
    return Fail("no FILE given (" + sg::ProgramName() + " --help lists the options)",
                sg::kExitBadCommandLine);
  std::string error;
  if (!TakeNumbers(app, numbers, request, &error)) return Fail(error, sg::kExitBadCommandLine);

  // A folder is asked for by its closing "/": an output named as a folder
  // that is there is still refused as one file.
  if (request.out.ends_with('/')) return RenderBatch(request, words.arguments, request.out);
  if (words.arguments.size() > 2)
    return Fail("one FILE and one ATTRIBUTE at most: \"" + words.arguments[2] + "\" is a third",
                sg::kExitBadCommandLine);
  request.file = words.arguments[0];
  if (words.arguments.size() == 2) request.attribute = words.arguments[1];
  // The viewer takes an attribute it cannot read for 0; one that looks like
  // an option is a slip (-$1F unquoted, which a shell makes -F).
  if (words.arguments.size() == 2 && words.after_end > 1 && sg::LooksLikeOption(request.attribute))
    return Fail("\"" + request.attribute +
                    "\" as the ATTRIBUTE would be taken for 0: an attribute is a number (15, or "
                    "-$1F in quotes: '-$1F', so that the shell leaves the $ alone)",
                sg::kExitBadCommandLine);
  request.has_attribute = !request.attribute.empty();
  Outcome outcome = RenderToFile(request);
  if (!outcome.message.empty()) Fail(outcome.message, outcome.code);
  return outcome.code;
}
