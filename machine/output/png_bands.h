// The image data of a banded picture as the pieces of one zlib stream: each
// band drawn at the PNG's pixel depth and compressed by a fixed pool of
// workers, and handed back in order to the one thread that writes them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "output/png_image.h"

namespace sg {

class BandPool {
 public:
  // Bands handed out at once: the memory taken is that of these bands.
  static constexpr unsigned kBandsPerWorker = 2;

  // picture must outlive the pool. With fewer than two workers the calling
  // thread does the work itself, in Next, and no thread is started.
  BandPool(const BandedPicture& picture, unsigned workers);
  ~BandPool();
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

  int depth() const { return picture_.colours.empty() ? 8 : 4; }  // bits a pixel
  int bands() const { return bands_; }
  unsigned threads() const { return unsigned(threads_.size()); }

  // One band's part of the stream: raw deflate blocks, of which only the
  // last band's is final, and the Adler-32 and length of its raw bytes.
  struct Compressed {
    bool ok = false;
    std::span<const uint8_t> deflated;
    uint32_t adler = 1;
    std::size_t size = 0;
    int rows_written = 0;  // by the end of this band
  };
  // The next band in order, once it is done; valid until the next call,
  // which gives its memory to a band further on.
  Compressed Next();

 private:
  struct Band;
  class Worker;
  Band& SlotOf(int band);
  void Work();
  void Make(int band, Worker& worker);
  void Draw(int first, int count, Band& band) const;

  const BandedPicture& picture_;
  std::size_t row_bytes_;
  int bands_;
  int window_rows_;  // rows before a band that fill deflate's window
  std::vector<Band> slots_;
  int handed_out_ = 0;  // by Next

  std::mutex mutex_;
  std::condition_variable work_;  // a band may be started, or stop
  std::condition_variable done_;  // a band is done
  int next_ = 0;                  // the next band a worker starts
  int allowed_ = 0;               // bands before this one may be started
  bool stop_ = false;
  std::unique_ptr<Worker> caller_;     // the calling thread's, when it does the work
  std::vector<std::jthread> threads_;  // last: they stop before the rest goes
};

}  // namespace sg
