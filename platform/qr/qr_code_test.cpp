#include "platform/qr/qr_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillix::qr {
namespace {

// A grey canvas on which codes are drawn, each with its quiet zone.
struct Canvas {
  static constexpr int kScale = 4;
  static constexpr int kQuiet = 4;  // modules

  Canvas(int width, int height) : width(width), height(height), pixels(std::size_t(width) * height, 255) {}

  // Draws `matrix` with its top left corner of the quiet zone at (left, top).
  void draw(const ModuleMatrix& matrix, int left, int top) {
    for (int y = 0; y < matrix.width; ++y) {
      for (int x = 0; x < matrix.width; ++x) {
        if (!matrix.isDark(x, y)) continue;
        for (int dy = 0; dy < kScale; ++dy) {
          for (int dx = 0; dx < kScale; ++dx) {
            const int px = left + (kQuiet + x) * kScale + dx;
            const int py = top + (kQuiet + y) * kScale + dy;
            pixels[std::size_t(py) * width + px] = 0;
          }
        }
      }
    }
  }
  static int side(const ModuleMatrix& matrix) { return (matrix.width + 2 * kQuiet) * kScale; }
  GreyImage image() const { return {width, height, pixels.data()}; }

  int width;
  int height;
  std::vector<std::uint8_t> pixels;
};

std::vector<std::string> roundTrip(const std::string& text) {
  const std::optional<ModuleMatrix> matrix = encode(viewOf(text));
  if (!matrix) return {"(did not fit)"};
  Canvas canvas(Canvas::side(*matrix), Canvas::side(*matrix));
  canvas.draw(*matrix, 0, 0);
  return decode(canvas.image());
}

TEST(QrCode, EveryPayloadComesBackByteForByte) {
  const std::string link = "quillix://pair?data=" + std::string(300, 'A') + "%2B%2F";
  const std::string binary("\x00\x01\xff\xfe zero", 9);
  for (const std::string& text : {std::string("1"), link, std::string("接入 · 二维码"), binary}) {
    EXPECT_EQ(roundTrip(text), std::vector<std::string>{text}) << text;
  }
}

TEST(QrCode, TheSmallestVersionAtLevelMIsChosen) {
  // Version 1 at level M holds 14 bytes, version 2 holds 26.
  struct Case {
    std::size_t bytes;
    int width;
  };
  for (const Case c : {Case{1, 21}, Case{14, 21}, Case{15, 25}, Case{26, 25}, Case{27, 29}}) {
    const auto matrix = encode(viewOf(std::string(c.bytes, 'x')));
    ASSERT_TRUE(matrix) << c.bytes;
    EXPECT_EQ(matrix->width, c.width) << c.bytes;
    EXPECT_EQ(matrix->dark.size(), std::size_t(c.width) * c.width);
  }
}

TEST(QrCode, DataBeyondTheLargestVersionGivesNoCode) {
  // Version 40 at level M holds 2331 bytes.
  EXPECT_TRUE(encode(viewOf(std::string(2331, 'x'))));
  EXPECT_FALSE(encode(viewOf(std::string(2332, 'x'))));
}

TEST(QrCode, TwoCodesInOneImageAreBothRead) {
  const auto left = encode(viewOf(std::string("quillix://join?data=1")));
  const auto right = encode(viewOf(std::string("quillix://pair?data=2")));
  ASSERT_TRUE(left && right);
  Canvas canvas(Canvas::side(*left) + Canvas::side(*right), std::max(Canvas::side(*left), Canvas::side(*right)));
  canvas.draw(*left, 0, 0);
  canvas.draw(*right, Canvas::side(*left), 0);
  std::vector<std::string> payloads = decode(canvas.image());
  std::sort(payloads.begin(), payloads.end());
  EXPECT_EQ(payloads, (std::vector<std::string>{"quillix://join?data=1", "quillix://pair?data=2"}));
}

TEST(QrCode, ImagesWithoutACodeGiveNothing) {
  Canvas blank(64, 48);
  EXPECT_TRUE(decode(blank.image()).empty());
  EXPECT_TRUE(decode(GreyImage{0, 0, nullptr}).empty());
  // Stripes look like bars, but only QR codes are looked for.
  Canvas stripes(120, 40);
  for (int x = 0; x < stripes.width; ++x) {
    for (int y = 0; y < stripes.height; ++y) stripes.pixels[std::size_t(y) * stripes.width + x] = (x / 3) % 2 ? 0 : 255;
  }
  EXPECT_TRUE(decode(stripes.image()).empty());
}

}  // namespace
}  // namespace quillix::qr
