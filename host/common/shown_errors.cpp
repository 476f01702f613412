#include "shown_errors.h"

#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "pc/cp437.h"

namespace sg {
namespace {

// Hands what is written on to another stream buffer, each line (and what
// there is of one at a flush) through ShownText. Threads write at once (the
// window's and the program's), as std::cerr lets them through stdio.
class ShownLineBuffer final : public std::streambuf {
 public:
  explicit ShownLineBuffer(std::streambuf* to) : to_(to) {}
  // std::cerr is flushed once more at the end of the process, after this.
  ~ShownLineBuffer() override {
    const std::scoped_lock lock(mutex_);
    Pass();
    if (std::cerr.rdbuf() == this) std::cerr.rdbuf(to_);
  }

 private:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const std::scoped_lock lock(mutex_);
    pending_.push_back(traits_type::to_char_type(c));
    if (c == '\n') Pass();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::scoped_lock lock(mutex_);
    pending_.append(s, size_t(n));
    if (pending_.find('\n') != std::string::npos) Pass();
    return n;
  }
  int sync() override {
    const std::scoped_lock lock(mutex_);
    Pass();
    return to_->pubsync();
  }
  void Pass() {
    if (pending_.empty()) return;
    const std::string shown = ShownLines(pending_);
    pending_.clear();
    to_->sputn(shown.data(), std::streamsize(shown.size()));
  }

  std::streambuf* to_;
  std::mutex mutex_;  // over pending_ and writes to to_
  std::string pending_;
};

}  // namespace

std::string ShownLines(std::string_view text) {
  std::string shown;
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    shown += ShownText(text.substr(start, end - start));
    if (end == std::string_view::npos) return shown;
    shown += '\n';
    start = end + 1;
  }
}

void ShowErrorsAsText() {
  static ShownLineBuffer lines(std::cerr.rdbuf());
  std::cerr.rdbuf(&lines);
}

}  // namespace sg
