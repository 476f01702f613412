#include "output/png_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "output/png_image.h"
#include "pc/vga/frame.h"
#include "temp_dir.h"

namespace sg {
namespace {

// 330 text rows: five bands of 64 and a short one, every character in every
// attribute somewhere.
std::vector<uint8_t> TextRows() {
  std::vector<uint8_t> rows(330 * 160);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 37 + i / 160 + i / 7);
  return rows;
}

// The file does not depend on how many workers drew and compressed it.
TEST(BandPool, TheFileIsTheSameOnAnyNumberOfWorkers) {
  TempDir dir;
  const std::vector<uint8_t> rows = TextRows();
  ASSERT_EQ(WriteTextRowsPng(dir.path / "one.png", rows, {}, 1), "");
  const std::string one = Slurp(dir.path / "one.png");
  for (unsigned workers : {2u, 3u, 8u, 16u}) {
    SCOPED_TRACE(workers);
    ASSERT_EQ(WriteTextRowsPng(dir.path / "many.png", rows, {}, workers), "");
    EXPECT_TRUE(Slurp(dir.path / "many.png") == one);
  }
  // And it shows the rows as the frames draw them.
  PngImage back;
  ASSERT_EQ(ReadPng(dir.path / "one.png", back), "");
  IndexedImage want = RenderTextRows(rows);
  ASSERT_EQ(back.rgb.size(), want.pixels.size());
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < want.pixels.size(); ++i) {
    const uint8_t* c = &want.palette[std::size_t(want.pixels[i]) * 3];
    auto eight = [](uint8_t six) { return uint32_t((six << 2) | (six >> 4)); };
    wrong += back.rgb[i] != ((eight(c[0]) << 16) | (eight(c[1]) << 8) | eight(c[2]));
  }
  EXPECT_EQ(wrong, 0u);
}

// A picture of 8-bit rows, 100 a band, that counts what the pool asks of it.
struct CountingPicture {
  BandedPicture picture;
  std::mutex mutex;
  std::vector<std::thread::id> threads;
  int written = 0;               // rows, by the calling thread's progress
  int most_ahead = 0;            // bands drawn past the last one written, at most
  std::atomic<int> fail_at{-1};  // a band whose drawing throws

  explicit CountingPicture(int bands) {
    picture.width = 64;
    picture.height = bands * 100 - 30;
    picture.band_height = 100;
    picture.draw = [this](int first, int count, uint8_t* out, std::size_t stride) {
      if (first / 100 == fail_at) throw std::runtime_error("no memory");
      {
        std::lock_guard lock(mutex);
        if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end())
          threads.push_back(std::this_thread::get_id());
        most_ahead = std::max(most_ahead, first / 100 - written / 100);
      }
      for (int y = 0; y < count; ++y) std::memset(out + std::size_t(y) * stride, first + y, 64);
    };
    picture.progress = [this](int rows) {
      std::lock_guard lock(mutex);
      EXPECT_GT(rows, written);
      written = rows;
    };
  }
};

// The calling thread only writes; the pool's workers draw, and never more
// bands at once than it holds, however far the writer is behind.
TEST(BandPool, WorkersDrawAndTheBandsHeldAreBounded) {
  TempDir dir;
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    CountingPicture counting(60);
    counting.picture.workers = workers;
    ASSERT_EQ(WritePng(dir.path / "p.png", counting.picture), "");
    EXPECT_EQ(counting.written, counting.picture.height);
    EXPECT_LT(counting.most_ahead, int(workers * BandPool::kBandsPerWorker));
    if (workers > 1) {
      EXPECT_EQ(
          std::count(counting.threads.begin(), counting.threads.end(), std::this_thread::get_id()),
          0);
    } else {
      EXPECT_EQ(counting.threads, std::vector{std::this_thread::get_id()});
    }
    PngImage back;
    ASSERT_EQ(ReadPng(dir.path / "p.png", back), "");
    ASSERT_EQ(back.height, counting.picture.height);
    for (int y : {0, 99, 100, 2345, back.height - 1})
      EXPECT_EQ(back.indexes[std::size_t(y) * 64 + 63], uint8_t(y)) << y;
  }
  // A picture of one band starts no thread.
  CountingPicture single(1);
  EXPECT_EQ(BandPool(single.picture, 8).threads(), 0u);
  EXPECT_EQ(BandPool(CountingPicture(3).picture, 8).threads(), 3u);
}

// A band that cannot be drawn fails the picture, with the workers still
// busy on others: the call ends, and no file is left.
TEST(BandPool, ABandThatFailsEndsThePicture) {
  TempDir dir;
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    CountingPicture counting(60);
    counting.picture.workers = workers;
    counting.fail_at = 7;
    EXPECT_NE(WritePng(dir.path / "p.png", counting.picture), "");
    EXPECT_LE(counting.written, 700);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "p.png"));
  }
}

}  // namespace
}  // namespace sg

namespace sg {
namespace {

// A PNG at a whole scale is the picture at scale 1 with every dot repeated
// across and down, over several bands and on any number of workers; a
// thumbnail is written as the pixels it is given.
TEST(TextRowsPng, AtAWholeScaleEveryDotIsRepeated) {
  TempDir dir;
  std::vector<uint8_t> rows = TextRows();
  rows.resize(70 * 160);
  PngImage one;
  ASSERT_EQ(WriteTextRowsPng(dir.path / "1.png", rows), "");
  ASSERT_EQ(ReadPng(dir.path / "1.png", one), "");
  for (int scale : {2, 3, 8}) {
    for (unsigned workers : {1u, 4u}) {
      SCOPED_TRACE("scale " + std::to_string(scale) + ", workers " + std::to_string(workers));
      const auto path = dir.path / "scaled.png";
      // Progress counts the text rows' lines at any scale, ending at all of them.
      int last = 0;
      ASSERT_EQ(WriteTextRowsPng(
                    path, rows, [&last](int lines) { last = lines; }, workers,
                    {.eight_dot_clock = scale == 3}, scale),
                "");
      EXPECT_EQ(last, 70 * 16);
      PngImage scaled;
      ASSERT_EQ(ReadPng(path, scaled), "");
      const int width = scale == 3 ? 640 : 720;
      ASSERT_EQ(scaled.width, width * scale);
      ASSERT_EQ(scaled.height, 70 * 16 * scale);
      PngImage base = one;
      if (scale == 3) {
        ASSERT_EQ(WriteTextRowsPng(dir.path / "8.png", rows, {}, 0, {.eight_dot_clock = true}), "");
        ASSERT_EQ(ReadPng(dir.path / "8.png", base), "");
      }
      std::size_t mismatches = 0;
      for (int y = 0; y < scaled.height; ++y)
        for (int x = 0; x < scaled.width; ++x)
          mismatches +=
              scaled.rgb[std::size_t(y) * std::size_t(scaled.width) + std::size_t(x)] !=
              base.rgb[std::size_t(y / scale) * std::size_t(width) + std::size_t(x / scale)];
      EXPECT_EQ(mismatches, 0u);
    }
  }
  EXPECT_EQ(WriteTextRowsPng(dir.path / "9.png", rows, {}, 0, {}, 9), "no such scale: 9");

  RgbImage thumb{2, 1, {1, 2, 3, 250, 251, 252}};
  ASSERT_EQ(WritePng(dir.path / "t.png", thumb), "");
  PngImage read;
  ASSERT_EQ(ReadPng(dir.path / "t.png", read), "");
  EXPECT_EQ(read.rgb, (std::vector<uint32_t>{0x010203, 0xFAFBFC}));
}

}  // namespace
}  // namespace sg
