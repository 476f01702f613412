#include "output/thumbnail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "pc/font.h"
#include "pc/vga/vga.h"

namespace sg {
namespace {

// sRGB's transfer: a component from 0 to 1 as light.
double Decode(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The 8-bit sRGB value nearest to a linear one: the last whose lower
// midpoint (the linear value halfway to the one below) it reaches. From a
// table of the midpoints and a table of where to start looking, in place of
// a power for every value: at most a step or two from the start.
class SrgbTable {
 public:
  SrgbTable() {
    midpoints_[0] = -1;
    for (int v = 1; v < 256; ++v) midpoints_[std::size_t(v)] = Decode((v - 0.5) / 255);
    midpoints_[256] = 2;
    uint8_t v = 0;
    for (std::size_t i = 0; i <= kSteps; ++i) {
      while (v < 255 && double(i) / kSteps >= midpoints_[std::size_t(v) + 1]) ++v;
      start_[i] = v;
    }
  }
  // A step of the start table is narrower than the space between two
  // midpoints (3.0e-4 at the darkest), so one compare ends the look.
  uint8_t operator()(double linear) const {
    linear = std::clamp(linear, 0.0, 1.0);
    const int v = start_[std::size_t(int(linear * kSteps))];
    return uint8_t(v + (linear >= midpoints_[std::size_t(v) + 1]));
  }

 private:
  static constexpr std::size_t kSteps = 4096;
  std::array<double, 257> midpoints_{};
  std::array<uint8_t, kSteps + 1> start_{};
};

}  // namespace

double SrgbToLinear(uint8_t srgb) {
  static const std::array<double, 256> kLinear = [] {
    std::array<double, 256> linear{};
    for (std::size_t i = 0; i < 256; ++i) linear[i] = Decode(double(i) / 255);
    return linear;
  }();
  return kLinear[srgb];
}

namespace {
const SrgbTable& TheSrgbTable() {
  static const SrgbTable kTable;
  return kTable;
}
}  // namespace

uint8_t LinearToSrgb(double linear) {
  return TheSrgbTable()(linear);
}

std::vector<std::vector<AreaTap>> AreaTaps(int n, int m) {
  std::vector<std::vector<AreaTap>> taps{std::size_t(m)};
  for (int j = 0; j < m; ++j) {
    const int64_t start = int64_t(j) * n, end = start + n;
    for (int64_t i = start / m; i * m < end; ++i) {
      const int64_t length = std::min(end, (i + 1) * m) - std::max(start, i * m);
      if (length > 0) taps[std::size_t(j)].push_back({int(i), length});
    }
  }
  return taps;
}

namespace {

// Sums of light a pixel over area as the pixels' 8-bit sRGB.
RgbImage Means(int width, int height, const std::vector<double>& sums, double area) {
  RgbImage out{width, height, std::vector<uint8_t>(sums.size())};
  const SrgbTable& srgb = TheSrgbTable();
  const double per_area = 1 / area;
  // Pointers of their own: a byte stored could be any object's to the compiler.
  uint8_t* pixels = out.pixels.data();
  const double* sum = sums.data();
  for (std::size_t i = 0, n = sums.size(); i < n; ++i)
    pixels[i] = sum[i] == 0 ? 0 : srgb(sum[i] * per_area);
  return out;
}

}  // namespace

RgbImage ScaleDown(const IndexedImage& image, int width, int height) {
  const int source_width = image.width, source_height = image.height;
  if (width < 1 || height < 1 || width > source_width || height > 2 * source_height ||
      image.pixels.size() != std::size_t(source_width) * std::size_t(source_height))
    return {};
  // Four lanes a pixel (the fourth unused), so that a pixel's sum is one
  // vector operation.
  struct alignas(16) Light {
    float lane[4] = {};
  };
  std::array<Light, 256> linear{};
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t k = 0; k < 3; ++k)
      linear[i].lane[k] = float(SrgbToLinear(DacEightBits(image.palette[i * 3 + k])));

  // Across, the source pixels under each pixel of the result, one after
  // another in one table.
  std::vector<int> sources;
  std::vector<float> lengths;
  std::vector<std::size_t> first_tap{0};
  for (const std::vector<AreaTap>& taps : AreaTaps(source_width, width)) {
    for (const AreaTap& tap : taps) {
      sources.push_back(tap.source);
      lengths.push_back(float(tap.length));
    }
    first_tap.push_back(sources.size());
  }
  // Down, each source row is added at once into the few rows of the result
  // it lies under (one or two; more where the result is taller): rows are
  // read once and little is held.
  std::vector<std::vector<AreaTap>> under(std::size_t(source_height), std::vector<AreaTap>{});
  const std::vector<std::vector<AreaTap>> lines = AreaTaps(source_height, height);
  for (int y = 0; y < height; ++y)
    for (const AreaTap& tap : lines[std::size_t(y)])
      under[std::size_t(tap.source)].push_back({y, tap.length});
  const std::size_t row_values = std::size_t(width) * 3;
  std::vector<Light> across(static_cast<std::size_t>(width));
  std::vector<double> sums(row_values * std::size_t(height));
  for (int y = 0; y < source_height; ++y) {
    const uint8_t* pixels = &image.pixels[std::size_t(y) * std::size_t(source_width)];
    for (std::size_t x = 0; x < std::size_t(width); ++x) {
      Light sum;
      for (std::size_t t = first_tap[x]; t < first_tap[x + 1]; ++t) {
        const Light& c = linear[pixels[sources[t]]];
        for (int k = 0; k < 4; ++k) sum.lane[k] += lengths[t] * c.lane[k];
      }
      across[x] = sum;
    }
    for (const AreaTap& tap : under[std::size_t(y)]) {
      double* into = &sums[std::size_t(tap.source) * row_values];
      const double length = double(tap.length);
      for (std::size_t x = 0; x < std::size_t(width); ++x)
        for (std::size_t k = 0; k < 3; ++k) into[x * 3 + k] += length * across[x].lane[k];
    }
  }
  return Means(width, height, sums, double(source_width) * double(source_height));
}

namespace {

constexpr std::size_t kMostRows = 40;  // a text row lies under at most 16 x 4/3 + 2
constexpr int kLines = 16;             // of a text row

// Across: the dots of a cell column that lie under a pixel, as weights of a
// line's dots set: tables of its first four dots, its second four, and the
// 9th's. A pixel's share of a cell repeats along a row, so each kind of
// share is kept once, by its number.
struct Share {
  std::array<int64_t, 16> high{}, low{};
  int64_t ninth = 0, all = 0;
  bool operator==(const Share&) const = default;
};
struct Piece {
  int x;              // the pixel
  std::size_t share;  // of shares
};
struct Across {
  std::vector<Share> shares;
  std::vector<std::vector<Piece>> pieces;  // of each cell column
};

Across AcrossCells(int source_width, int cell_width, int width) {
  Across out{{}, std::vector<std::vector<Piece>>(80)};
  const std::vector<std::vector<AreaTap>> taps = AreaTaps(source_width, width);
  for (int x = 0; x < width; ++x) {
    std::vector<std::pair<int, Share>> met;
    for (const AreaTap& tap : taps[std::size_t(x)]) {
      const int column = tap.source / cell_width;
      if (met.empty() || met.back().first != column) met.push_back({column, Share{}});
      Share& share = met.back().second;
      const int dot = tap.source % cell_width;
      share.all += tap.length;
      if (dot == 8) {
        share.ninth += tap.length;
        continue;
      }
      for (int n = 0; n < 16; ++n) {
        if (dot < 4 && (n & (8 >> dot))) share.high[std::size_t(n)] += tap.length;
        if (dot >= 4 && (n & (8 >> (dot - 4)))) share.low[std::size_t(n)] += tap.length;
      }
    }
    for (auto& [column, share] : met) {
      auto known = std::find(out.shares.begin(), out.shares.end(), share);
      if (known == out.shares.end()) known = out.shares.insert(out.shares.end(), share);
      out.pieces[std::size_t(column)].push_back({x, std::size_t(known - out.shares.begin())});
    }
  }
  return out;
}

// Down: the pixel rows each line lies under, and the first pixel row of
// each text row; none where a line would lie under more rows than kept.
struct LineTaps {
  int count = 0;
  std::array<AreaTap, 4> taps;
};
struct Down {
  std::vector<LineTaps> under;  // of each line
  std::vector<int> first_row;   // of each text row
};

std::optional<Down> DownLines(int text_rows, int height) {
  const int source_height = text_rows * kLines;
  Down out{std::vector<LineTaps>(std::size_t(source_height)),
           std::vector<int>(std::size_t(text_rows), height)};
  const std::vector<std::vector<AreaTap>> taps = AreaTaps(source_height, height);
  for (int y = 0; y < height; ++y)
    for (const AreaTap& tap : taps[std::size_t(y)]) {
      LineTaps& line = out.under[std::size_t(tap.source)];
      if (line.count == int(line.taps.size())) return std::nullopt;
      line.taps[std::size_t(line.count++)] = {y, tap.length};
      int& first = out.first_row[std::size_t(tap.source / kLines)];
      first = std::min(first, y);
    }
  return out;
}

// The first screen scaled down straight from its cells, as ScaleDown would
// scale it drawn: the share of a pixel that lies on a cell is that cell's
// two colours in the proportion of its dots there, so its glyph's dots are
// counted (by the weights of each half of a line's byte, a table) and the
// light of a colour is looked up once a cell, not a dot.
RgbImage ScaleCells(std::span<const uint8_t> rows, int width, int height,
                    const VgaSettings& settings) {
  const int source_width = TextRowsWidth(settings);
  const int cell_width = source_width / 80;
  const int text_rows = int(rows.size() / 160);
  const Font& font = Font::Of(settings.character_set, kLines);
  const bool line_graphics = DefaultAttributeController().line_graphics();

  // The light of each text colour, as ScaleDown takes it.
  std::array<std::array<double, 3>, 16> light{};
  const std::array<uint8_t, 48> rgb = TextColoursRgb();
  for (std::size_t c = 0; c < 16; ++c)
    for (std::size_t k = 0; k < 3; ++k) light[c][k] = float(SrgbToLinear(rgb[c * 3 + k]));

  const Across across = AcrossCells(source_width, cell_width, width);
  const std::vector<Share>& shares = across.shares;
  const std::vector<std::vector<Piece>>& pieces = across.pieces;
  const std::optional<Down> down = DownLines(text_rows, height);
  if (!down) return {};
  const std::vector<LineTaps>& under = down->under;
  const std::vector<int>& first_row = down->first_row;

  const std::size_t row_values = std::size_t(width) * 3;
  std::vector<double> sums(row_values * std::size_t(height));
  // A glyph's weights of dots set under each pixel row, for one kind of
  // share, worked out once a text row: a row of art repeats its glyphs.
  std::vector<int> worked(shares.size() * 256, -1);  // the row it was worked out for
  std::vector<std::array<int64_t, kMostRows>> weights(shares.size() * 256);
  for (int row = 0; row < text_rows; ++row) {
    const int first = first_row[std::size_t(row)];
    const LineTaps* lines = &under[std::size_t(row * kLines)];
    // Each pixel row's weight of this text row's lines.
    std::array<int64_t, kMostRows> row_weight{};
    std::size_t rows_under = 0;
    for (int line = 0; line < kLines; ++line)
      for (int t = 0; t < lines[line].count; ++t) {
        const std::size_t at = std::size_t(lines[line].taps[std::size_t(t)].source - first);
        if (at >= kMostRows) return {};
        row_weight[at] += lines[line].taps[std::size_t(t)].length;
        rows_under = std::max(rows_under, at + 1);
      }
    for (int column = 0; column < 80; ++column) {
      const uint8_t c = rows[std::size_t(row) * 160 + std::size_t(column) * 2];
      const uint8_t a = rows[std::size_t(row) * 160 + std::size_t(column) * 2 + 1];
      const uint8_t foreground = a & 0x0F, background = BackgroundOf(a, settings.blink_held_off);
      const auto& fg = light[foreground];
      const auto& bg = light[background];
      for (const Piece& piece : pieces[std::size_t(column)]) {
        const Share& share = shares[piece.share];
        const std::size_t slot = piece.share * 256 + c;
        std::array<int64_t, kMostRows>& set = weights[slot];
        if (foreground != background && worked[slot] != row) {
          worked[slot] = row;
          std::fill_n(set.begin(), rows_under, 0);
          const bool repeat = cell_width == 9 && RepeatsEighthDot(c, line_graphics);
          const std::span<const uint8_t> glyph = font.Glyph(c);
          for (int line = 0; line < kLines; ++line) {
            const uint8_t dots = glyph[std::size_t(line)];
            if (dots == 0) continue;
            const int64_t weight = share.high[dots >> 4] + share.low[dots & 0x0F] +
                                   (repeat && (dots & 0x01) ? share.ninth : 0);
            for (int t = 0; t < lines[line].count; ++t)
              set[std::size_t(lines[line].taps[std::size_t(t)].source - first)] +=
                  lines[line].taps[std::size_t(t)].length * weight;
          }
        }
        for (std::size_t i = 0; i < rows_under; ++i) {
          const int64_t on_weight = foreground != background ? set[i] : 0;
          const double on = double(on_weight);
          const double off = double(row_weight[i] * share.all - on_weight);
          double* into = &sums[(std::size_t(first) + i) * row_values + std::size_t(piece.x) * 3];
          for (std::size_t k = 0; k < 3; ++k) into[k] += on * fg[k] + off * bg[k];
        }
      }
    }
  }
  return Means(width, height, sums, double(source_width) * double(text_rows * kLines));
}

}  // namespace

RgbImage Thumbnail(std::span<const uint8_t> rows, int width, const VgaSettings& settings,
                   std::string* why) {
  constexpr std::size_t kRowBytes = 160;
  const int source_width = TextRowsWidth(settings);
  const std::size_t text_rows = std::min<std::size_t>(rows.size() / kRowBytes, kScreenRows);
  auto refuse = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return RgbImage{};
  };
  if (text_rows == 0) return refuse("the picture has no rows");
  if (width < 1) return refuse("a thumbnail is at least 1 dot wide");
  if (width > source_width)
    return refuse(std::to_string(width) + " dots is wider than the picture (" +
                  std::to_string(source_width) + " dots)");
  // A monitor shows the whole screen at 4:3, however many dots its lines have.
  const double screen_height = settings.aspect_4_3 ? source_width * 3.0 / 4 : 400.0;
  const double height = width * (screen_height / source_width) * double(text_rows) * 16 / 400.0;
  const int rounded = std::max(1, int(std::lround(height)));
  return ScaleCells(rows.first(text_rows * kRowBytes), width, rounded, settings);
}

}  // namespace sg
