#include "headless.h"

#include <png.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "machine.h"

namespace sg {

bool WriteShot(const Frame& frame, const std::string& path, std::string* error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) {
    if (error) *error = "cannot open the file for writing";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    if (error) *error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error) *error = "the PNG could not be written";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, Frame::kWidth, Frame::kHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    auto eight = [](uint8_t six) { return png_byte((six << 2) | (six >> 4)); };
    palette[i] = {eight(frame.dac[i * 3]), eight(frame.dac[i * 3 + 1]),
                  eight(frame.dac[i * 3 + 2])};
  }
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (int y = 0; y < Frame::kHeight; ++y)
    png_write_row(png, frame.pixels.data() + size_t(y) * Frame::kWidth);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0) {
    if (error) *error = "the disk did not take the picture";
    return false;
  }
  return true;
}

int RunHeadless(const HostOptions& options, const std::function<void()>& program,
                std::ostream& err) {
  Machine machine({.ems_pages = options.ems_pages,
                   .command_tail = options.command_tail,
                   .console_echo = &std::cout});
  ScriptPlayer player(options.script, {.end_when_used_up = true,
                                       .max_frames = options.max_frames,
                                       .write_shot = WriteShot,
                                       .messages = &err});
  machine.SetObserver(&player);
  player.Start(machine);
  return machine.Run(program);
}

}  // namespace sg
