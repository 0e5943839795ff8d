#include "pict/decode/unpack.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pict_builder.h"

namespace {

struct Unpacked {
  RowTransfer transfer;
  PictPictureDesc picture;
  Bytes out;  // the destination area, sentinel bytes 0xEE beyond capacity
};

constexpr uint32_t kSentinel = 64;

PictPictureDesc Picture(uint32_t storedRowBytes, int32_t height, int32_t bandRows = -1) {
  PictPictureDesc picture{};
  picture.storedRowBytes = storedRowBytes;
  picture.width = static_cast<int32_t>(storedRowBytes);
  picture.height = height;
  picture.bandRows = bandRows < 0 ? height : bandRows;
  picture.packed = 1;
  picture.colourClass = kPictClassIndexed;
  return picture;
}

// The row format the open gives such a picture: from a record of the map
// the description stands for.
PictRowFormat FormatOf(const PictPictureDesc& picture, bool sixteen) {
  PictPixelOpcode record{};
  record.pixelMap = true;
  record.packedOpcode = picture.packed != 0;
  record.direct = picture.colourClass == kPictClassDirect;
  record.componentCount = picture.componentCount;
  record.pixelSize = record.direct ? (sixteen ? 16 : 32) : 8;
  record.pixelType = record.direct ? 16 : 0;
  record.packType = record.direct ? (sixteen ? 3 : 4) : 0;
  record.rowBytes = static_cast<uint16_t>(record.direct && !sixteen ? picture.storedRowBytes * 4 / 3
                                                                    : picture.storedRowBytes);
  return PictRowFormatOf(record, static_cast<uint32_t>(picture.width), picture.storedRowBytes,
                         sixteen, true);
}

Unpacked Unpack(const Bytes& input, uint32_t sourceLength, uint32_t capacity,
                PictPictureDesc picture, bool sixteen = false) {
  Unpacked u{};
  u.picture = picture;
  u.out.assign(capacity + kSentinel, 0xEE);
  u.transfer.source = input.data();
  u.transfer.sourceLength = sourceLength;
  u.transfer.destination = u.out.data();
  u.transfer.destinationCapacity = capacity;
  EXPECT_EQ(PictUnpackRows(&u.transfer, &u.picture, FormatOf(picture, sixteen)),
            PictStatus::kSuccess);
  for (uint32_t i = capacity; i < u.out.size(); ++i) {
    EXPECT_EQ(u.out[i], 0xEE) << "written past the capacity at " << i;
  }
  return u;
}

// Five rows of 10 bytes, each the count 11, the flag-counter 9, 10 bytes.
Bytes FiveRows() {
  Bytes input;
  for (uint8_t r = 0; r < 5; ++r) {
    input.insert(input.end(), {11, 9});
    for (uint8_t i = 0; i < 10; ++i) input.push_back(static_cast<uint8_t>(r * 16 + i));
  }
  return input;
}

TEST(Unpack, RowsStopAtTheInputTheRoomAndTheBand) {
  const Bytes input = FiveRows();
  const struct {
    const char* name;
    uint32_t sourceLength;
    uint32_t capacity;
    int32_t bandRows;
    uint32_t wantRows;
  } cases[] = {
      {"all the input", 60, 1000, 5, 5},
      {"last row one byte short", 59, 1000, 5, 4},
      {"two rows of room and a half", 60, 25, 5, 2},
      {"band of three", 60, 1000, 3, 3},
      {"one byte", 1, 1000, 5, 0},
  };
  for (const auto& c : cases) {
    const Unpacked u = Unpack(input, c.sourceLength, c.capacity, Picture(10, 5, c.bandRows));
    EXPECT_EQ(u.transfer.rows, c.wantRows) << c.name;
    EXPECT_EQ(u.transfer.consumed, 12 * c.wantRows) << c.name;
    EXPECT_EQ(u.transfer.produced, 10 * c.wantRows) << c.name;
    EXPECT_EQ(u.picture.bandRowsDone, c.wantRows) << c.name;
    for (uint32_t r = 0; r < c.wantRows; ++r) {
      EXPECT_EQ(u.out[10 * r + 9], r * 16 + 9) << c.name << " row " << r;
    }
  }
}

// Packets of one row, unpacked into a row of `row` bytes: what comes out.
struct PacketCase {
  const char* name;
  Bytes packets;
  uint32_t row;
  Bytes want;
};

TEST(Unpack, Packets) {
  Bytes literal128 = {127};
  Bytes want128;
  for (int i = 0; i < 128; ++i) {
    literal128.push_back(static_cast<uint8_t>(i));
    want128.push_back(static_cast<uint8_t>(i));
  }
  const PacketCase cases[] = {
      {"run of 129 from -128", {0x80, 65}, 129, Bytes(129, 65)},
      {"run of 128 from -127", {0x81, 65}, 128, Bytes(128, 65)},
      {"run of 2 from -1", {0xFF, 7, 0x00, 8}, 3, {7, 7, 8}},
      {"literal of 128", literal128, 128, want128},
      // Damaged rows: never more than the row, the rest black.
      {"run past the row is cut", {0x81, 65}, 10, Bytes(10, 65)},
      {"literal past the row is cut", {9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4, {1, 2, 3, 4}},
      {"literal past the row's bytes", {9, 1, 2}, 4, {1, 2, 0, 0}},
      {"run without its byte", {2, 1, 2, 3, 0xFE}, 5, {1, 2, 3, 0, 0}},
      {"packets end early", {0xFE, 5}, 6, {5, 5, 5, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    PictureBuilder rows;
    rows.bytes.clear();
    rows.PackedRow(c.packets, c.row > 250);
    rows.bytes.push_back(0xFF);  // not part of the row
    const Unpacked u = Unpack(rows.bytes, rows.size(), c.row, Picture(c.row, 1));
    EXPECT_EQ(u.transfer.rows, 1u) << c.name;
    EXPECT_EQ(u.transfer.consumed, rows.size() - 1) << c.name;
    EXPECT_EQ(Bytes(u.out.begin(), u.out.begin() + c.row), c.want) << c.name;
  }
}

TEST(Unpack, CountWidth) {
  // 250 bytes a row: 1-byte counts; 251 and more: 2-byte counts.
  for (const uint32_t row : {250u, 251u, 300u}) {
    PictureBuilder rows;
    rows.bytes.clear();
    Bytes plain(row);
    for (uint32_t i = 0; i < row; ++i) plain[i] = static_cast<uint8_t>(i * 13);
    Bytes packets;
    for (uint32_t i = 0; i < row; i += 128) {
      const uint32_t n = row - i < 128 ? row - i : 128;
      packets.push_back(static_cast<uint8_t>(n - 1));
      packets.insert(packets.end(), plain.begin() + i, plain.begin() + i + n);
    }
    for (int r = 0; r < 3; ++r) rows.PackedRow(packets, row > 250);
    const Unpacked u = Unpack(rows.bytes, rows.size(), 3 * row, Picture(row, 3));
    EXPECT_EQ(u.transfer.rows, 3u) << row;
    EXPECT_EQ(u.transfer.consumed, rows.size()) << row;
    EXPECT_EQ(Bytes(u.out.begin() + 2 * row, u.out.begin() + 3 * row), plain) << row;
  }
  // Three rows of 300 incompressible bytes: 2 + 303 bytes each.
  PictureBuilder wide;
  wide.bytes.clear();
  for (int r = 0; r < 3; ++r) wide.PackedRow(PackBits(Bytes(300, 0)), true);
  EXPECT_EQ(Unpack(wide.bytes, wide.size(), 900, Picture(300, 3)).transfer.produced, 900u);
}

// Where counts are one byte wide, a first byte 0 starts a 2-byte count:
// common writers use them from 201 bytes a row on.
TEST(Unpack, ZeroCountByteStartsATwoByteCount) {
  Bytes input;
  for (uint8_t r = 0; r < 3; ++r) {
    input.insert(input.end(), {0, 11, 9});
    for (uint8_t i = 0; i < 10; ++i) input.push_back(static_cast<uint8_t>(r * 16 + i));
  }
  const Unpacked u = Unpack(input, static_cast<uint32_t>(input.size()), 30, Picture(10, 3));
  EXPECT_EQ(u.transfer.rows, 3u);
  EXPECT_EQ(u.transfer.consumed, 39u);
  EXPECT_EQ(u.out[29], 2 * 16 + 9);

  // A 2-byte count of 0 is an empty, damaged row: black, and the next row
  // is read from after the count.
  const Bytes empty = {0, 0, 2, 0xFE, 4};
  const Unpacked e = Unpack(empty, 5, 6, Picture(3, 2));
  EXPECT_EQ(e.transfer.rows, 2u);
  EXPECT_EQ(Bytes(e.out.begin(), e.out.begin() + 6), Bytes({0, 0, 0, 4, 4, 4}));
}

TEST(Unpack, SixteenBitPixels) {
  const std::vector<uint16_t> pixels = {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x8000,
                                        0x4210, 0x0001, 0x0020, 0x0400, 0xFFFF};
  PictureBuilder rows;
  rows.bytes.clear();
  rows.PackedRow(PackBits16(pixels), false).PackedRow({0xFD, 0x7C, 0x00}, false);
  PictPictureDesc picture = Picture(20, 2);
  picture.colourClass = kPictClassDirect;
  picture.width = 10;
  // One widened row of room: one row a call.
  const Unpacked one = Unpack(rows.bytes, rows.size(), 30, picture, true);
  EXPECT_EQ(one.transfer.rows, 1u);
  EXPECT_EQ(one.transfer.produced, 30u);
  const Bytes want = {0xF8, 0,    0,    0, 0xF8, 0, 0, 0, 0xF8, 0xF8, 0xF8, 0xF8, 0,    0,    0,
                      0x80, 0x80, 0x80, 0, 0,    8, 0, 8, 0,    8,    0,    0,    0xF8, 0xF8, 0xF8};
  EXPECT_EQ(Bytes(one.out.begin(), one.out.begin() + 30), want);
  // A run of 4 pixels in a row of 10: the rest black.
  const Unpacked both = Unpack(rows.bytes, rows.size(), 60, picture, true);
  ASSERT_EQ(both.transfer.rows, 2u);
  EXPECT_EQ(both.out[30 + 9], 0xF8);
  EXPECT_EQ(both.out[30 + 12], 0);
}

TEST(Unpack, AlphaPlaneIsDropped) {
  // Four planes of 3 pixels, alpha first; the row delivered is the last three.
  const Bytes planes = {0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  PictureBuilder rows;
  rows.bytes.clear();
  rows.PackedRow(PackBits(planes), false);
  PictPictureDesc picture = Picture(9, 1);
  picture.colourClass = kPictClassDirect;
  picture.componentCount = 4;
  picture.width = 3;
  const Unpacked u = Unpack(rows.bytes, rows.size(), 9, picture);
  ASSERT_EQ(u.transfer.rows, 1u);
  EXPECT_EQ(Bytes(u.out.begin(), u.out.begin() + 9), Bytes(planes.begin() + 3, planes.end()));
}

TEST(Unpack, PlainRows) {
  const Bytes input(95, 3);
  PictPictureDesc picture = Picture(10, 20);
  picture.packed = 0;
  Unpacked u = Unpack(input, 95, 1000, picture);
  EXPECT_EQ(u.transfer.rows, 9u);
  EXPECT_EQ(u.transfer.consumed, 90u);
  EXPECT_EQ(u.transfer.produced, 90u);
  EXPECT_EQ(u.picture.bandRowsDone, 9u);
  u = Unpack(input, 95, 33, picture);
  EXPECT_EQ(u.transfer.rows, 3u);
}

// Plain direct rows whose row field is wider than their pixels: the pixels'
// planes, and the rest of the row cleared, never left as the buffer held it.
TEST(Unpack, PlainDirectRowsWiderThanTheirPixelsClearTheRest) {
  const struct {
    const char* name;
    int16_t packType;
    uint32_t step;  // bytes a pixel in the file
    uint32_t skip;  // bytes before red
  } cases[] = {{"pack type 1, four bytes a pixel", 1, 4, 1},
               {"pack type 2, three bytes a pixel", 2, 3, 0}};
  constexpr uint32_t kWidth = 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PictPixelOpcode record{};
    record.pixelMap = true;
    record.packedOpcode = true;
    record.direct = true;
    record.componentCount = 3;
    record.pixelSize = 32;
    record.pixelType = 16;
    record.packType = c.packType;
    record.rowBytes = 40;
    const PictRowFormat f = PictRowFormatOf(record, kWidth, 40, false, true);
    ASSERT_TRUE(PictRowFormatUsable(f));
    Bytes in(f.plainBytes);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i + 1);
    Bytes out(f.outBytes + kSentinel, 0xEE);
    EXPECT_EQ(PictUnpackRow(f, in.data(), static_cast<uint32_t>(in.size()), out.data()),
              f.plainBytes);
    for (uint32_t x = 0; x < kWidth; ++x) {
      for (uint32_t plane = 0; plane < 3; ++plane) {
        EXPECT_EQ(out[plane * kWidth + x], in[c.step * x + c.skip + plane]) << x << " " << plane;
      }
    }
    for (uint32_t i = 3 * kWidth; i < f.outBytes; ++i) EXPECT_EQ(out[i], 0) << i;
    for (size_t i = f.outBytes; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "past the row";
  }
}

TEST(Unpack, UnpackBitsMovesBothPositions) {
  const Bytes packets = {0xFE, 9, 1, 5, 6, 0x00, 7};
  const uint8_t* in = packets.data();
  Bytes out(8, 0xEE);
  uint8_t* o = out.data();
  // Skipping the first two units, as for an alpha plane.
  EXPECT_TRUE(UnpackBitsBytes(&in, packets.data() + packets.size(), &o, 3, 2));
  EXPECT_EQ(o - out.data(), 3);
  EXPECT_EQ(in - packets.data(), 5);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes({9, 5, 6, 0xEE}));
}

// A small fixed-seed generator, so that every run tries the same packets.
struct Lcg {
  uint32_t seed;
  uint32_t operator()() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  }
};

// The packet rules one unit at a time, with the cuts of a damaged row: a
// literal cut off by the end of the bytes keeps what is there and ends the
// row, a run without its byte ends it, and nothing goes past `count`.
bool UnpackByteByByte(const Bytes& packets, uint32_t count, Bytes& out, size_t& used) {
  out.clear();
  size_t p = 0;
  while (out.size() < count && p < packets.size()) {
    const auto flag = static_cast<int8_t>(packets[p++]);
    if (flag >= 0) {
      for (int k = 0; k <= flag; ++k) {
        if (p == packets.size()) {
          used = p;
          return out.size() == count;
        }
        const uint8_t b = packets[p++];
        if (out.size() < count) out.push_back(b);
      }
    } else {
      if (p == packets.size()) break;
      const uint8_t b = packets[p++];
      for (int k = 0; k <= -flag; ++k) {
        if (out.size() < count) out.push_back(b);
      }
    }
  }
  used = p;
  return out.size() == count;
}

// Random packet bytes, whole and cut short, into rows of many lengths: the
// unpacker writes exactly the units of the byte-by-byte rules, uses the same
// input bytes, writes nothing past the row and says whether the row is whole.
// Long rows take the unpacker's whole-packet copies until their last packets.
TEST(Unpack, PacketsMatchTheByteByByteRules) {
  Lcg next{99};
  for (int trial = 0; trial < 6000; ++trial) {
    const bool longRow = trial % 2 == 1;
    const uint32_t count = 1 + next() % (longRow ? 4000 : 300);
    Bytes packets(next() % (longRow ? 4400 : 400));
    for (uint8_t& b : packets) b = static_cast<uint8_t>(next());
    Bytes want;
    size_t used = 0;
    const bool whole = UnpackByteByByte(packets, count, want, used);

    Bytes out(count + kSentinel, 0xEE);
    const uint8_t* in = packets.data();
    uint8_t* o = out.data();
    const bool got = UnpackBitsBytes(&in, packets.data() + packets.size(), &o, count);
    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_EQ(got, whole);
    ASSERT_EQ(static_cast<size_t>(in - packets.data()), used);
    ASSERT_EQ(static_cast<size_t>(o - out.data()), want.size());
    ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(want.size())), want);
    for (size_t i = count; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "past the row at " << i;
  }
}

}  // namespace

namespace {

// 16-bit packets by the same rules, a pixel (two bytes) a unit, each pixel
// widened field by field in the order asked for.
bool UnpackPixels16OneByOne(const Bytes& packets, uint32_t count, bool blueFirst, Bytes& out,
                            size_t& used) {
  out.clear();
  const auto put = [&](size_t at) {
    const uint32_t pixel = static_cast<uint32_t>(packets[at]) << 8 | packets[at + 1];
    const auto red = static_cast<uint8_t>(((pixel >> 10) & 0x1F) << 3);
    const auto green = static_cast<uint8_t>(((pixel >> 5) & 0x1F) << 3);
    const auto blue = static_cast<uint8_t>((pixel & 0x1F) << 3);
    out.insert(out.end(), {blueFirst ? blue : red, green, blueFirst ? red : blue});
  };
  size_t p = 0;
  while (out.size() < 3u * count && p < packets.size()) {
    const auto flag = static_cast<int8_t>(packets[p++]);
    if (flag >= 0) {
      for (int k = 0; k <= flag; ++k) {
        if (packets.size() - p < 2) {
          used = p;
          return out.size() == 3u * count;
        }
        if (out.size() < 3u * count) put(p);
        p += 2;
      }
    } else {
      if (packets.size() - p < 2) break;
      for (int k = 0; k <= -flag; ++k) {
        if (out.size() < 3u * count) put(p);
      }
      p += 2;
    }
  }
  used = p;
  return out.size() == 3u * count;
}

TEST(Unpack, SixteenBitPacketsMatchTheOneByOneRulesInEitherOrder) {
  Lcg next{7};
  for (int trial = 0; trial < 3000; ++trial) {
    const bool blueFirst = trial % 2 == 1;
    const uint32_t count = 1 + next() % 700;
    Bytes packets(next() % 1200);
    for (uint8_t& b : packets) b = static_cast<uint8_t>(next());
    Bytes want;
    size_t used = 0;
    const bool whole = UnpackPixels16OneByOne(packets, count, blueFirst, want, used);

    Bytes out(3 * count + kSentinel, 0xEE);
    const uint8_t* in = packets.data();
    uint8_t* o = out.data();
    const bool got = UnpackBitsPixels16(&in, packets.data() + packets.size(), &o, count, blueFirst);
    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_EQ(got, whole);
    ASSERT_EQ(static_cast<size_t>(in - packets.data()), used);
    ASSERT_EQ(static_cast<size_t>(o - out.data()), want.size());
    ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(want.size())), want);
    for (size_t i = want.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "past at " << i;
  }
}

}  // namespace
