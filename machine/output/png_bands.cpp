#include "output/png_bands.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <exception>
#include <system_error>

namespace sg {

unsigned UsableProcessors() {
  cpu_set_t allowed;
  int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                       ? CPU_COUNT(&allowed)
                       : int(std::thread::hardware_concurrency());
  return unsigned(std::max(processors, 1));
}

unsigned PngWorkers() {
  return std::min(UsableProcessors(), kMaxPngWorkers);
}

namespace {

constexpr std::size_t kWindow = 32768;  // deflate's window

}  // namespace

// One band of the image data (its rows, each after its filter byte) and
// what its compression makes of it.
struct BandPool::Band {
  std::vector<uint8_t> bytes;  // the stream's kWindow bytes before the band, then the band's
  std::size_t dictionary = 0;  // how many of bytes are before the band
  bool last = false;
  // Not cleared before use: the bound on their size is about that of the band.
  std::unique_ptr<uint8_t[]> deflated;
  std::size_t deflated_capacity = 0;
  Compressed out;
  bool done = false;  // under the pool's mutex
};

// What a thread that makes bands keeps from one band to the next: its
// compressor. Bands are compressed independently, each
// primed with the window before it, and join into one zlib stream: all
// blocks but the last band's end on a byte boundary without being final.
// Level 6 (zlib's default): a faster level makes the files a third larger;
// memory level 9, a tenth larger.
class BandPool::Worker {
 public:
  Worker() { ready_ = deflateInit2(&z_, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Worker() {
    if (ready_) deflateEnd(&z_);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Deflate(Band& band) {
    band.out.ok = false;
    if (!ready_ || deflateReset(&z_) != Z_OK) return;
    const std::size_t size = band.bytes.size() - band.dictionary;
    if (band.dictionary > 0) deflateSetDictionary(&z_, band.bytes.data(), uInt(band.dictionary));
    band.out.adler = uint32_t(adler32(1, band.bytes.data() + band.dictionary, uInt(size)));
    band.out.size = size;
    std::size_t bound = deflateBound(&z_, uLong(size)) + 16;  // and the flush's empty block
    if (band.deflated_capacity < bound) {
      band.deflated = std::make_unique_for_overwrite<uint8_t[]>(bound);
      band.deflated_capacity = bound;
    }
    z_.next_in = band.bytes.data() + band.dictionary;
    z_.avail_in = uInt(size);
    z_.next_out = band.deflated.get();
    z_.avail_out = uInt(bound);
    int status = deflate(&z_, band.last ? Z_FINISH : Z_SYNC_FLUSH);
    band.out.ok = band.last ? status == Z_STREAM_END : status == Z_OK && z_.avail_in == 0;
    band.out.deflated = std::span(band.deflated.get(), bound - z_.avail_out);
  }

 private:
  z_stream z_{};
  bool ready_ = false;
};

BandPool::BandPool(const BandedPicture& picture, unsigned workers) : picture_(picture) {
  row_bytes_ = (std::size_t(picture.width) * std::size_t(depth()) + 7) / 8;
  const int height = picture.band_height;
  bands_ = (picture.height + height - 1) / height;
  const int step = std::max(picture.row_step, 1);
  int rows = int((kWindow + row_bytes_) / (row_bytes_ + 1));
  window_rows_ = (rows + step - 1) / step * step;

  // A picture of one band starts no thread.
  workers = std::min(workers, unsigned(bands_));
  slots_.resize(std::max(workers, 1u) * kBandsPerWorker);
  allowed_ = std::min(bands_, int(slots_.size()));
  if (workers >= 2) {
    try {
      for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {  // no more threads to be had: those there are do it
    }
  }
  if (threads_.empty()) caller_ = std::make_unique<Worker>();
}

BandPool::~BandPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
}

BandPool::Band& BandPool::SlotOf(int band) {
  return slots_[std::size_t(band) % slots_.size()];
}

BandPool::Compressed BandPool::Next() {
  if (handed_out_ > 0 && !threads_.empty()) {
    // The band handed out last is written: its slot takes one further on.
    {
      std::lock_guard lock(mutex_);
      allowed_ = std::min(bands_, allowed_ + 1);
    }
    work_.notify_one();
  }
  const int index = handed_out_++;
  Band& band = SlotOf(index);
  if (threads_.empty()) {
    Make(index, *caller_);
  } else {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return band.done; });
    band.done = false;
  }
  return band.out;
}

void BandPool::Work() {
  Worker worker;
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stop_ || next_ < allowed_; });
    if (stop_) return;
    const int index = next_++;
    lock.unlock();
    Make(index, worker);
    lock.lock();
    SlotOf(index).done = true;
    done_.notify_one();
  }
}

void BandPool::Make(int index, Worker& worker) {
  Band& band = SlotOf(index);
  band.out = {};
  try {
    const int height = picture_.band_height;
    const int first = index * height;
    const int count = std::min(height, picture_.height - first);
    // The rows before the band that fill deflate's window are drawn again
    // here, so that no band waits for another.
    band.bytes.clear();
    for (int y = std::max(0, first - window_rows_); y < first; y += height)
      Draw(y, std::min(height, first - y), band);
    band.dictionary = std::min(kWindow, band.bytes.size());
    band.bytes.erase(band.bytes.begin(), band.bytes.end() - std::ptrdiff_t(band.dictionary));
    Draw(first, count, band);
    band.last = first + count == picture_.height;
    worker.Deflate(band);
    band.out.rows_written = first + count;
  } catch (const std::exception&) {  // out of memory: the band fails, and so the picture
    band.out.ok = false;
  }
}

// Rows first to first + count - 1 drawn and appended to the band's bytes,
// each after its filter byte (none).
void BandPool::Draw(int first, int count, Band& band) const {
  const std::size_t at = band.bytes.size(), stride = row_bytes_ + 1;
  band.bytes.resize(at + std::size_t(count) * stride);
  uint8_t* out = band.bytes.data() + at;
  for (int y = 0; y < count; ++y) out[std::size_t(y) * stride] = 0;
  picture_.draw(first, count, out + 1, stride);
}

}  // namespace sg
