/*
 * Assembles QuickTime picture opcodes byte by byte into vectors. QuickTimeOpcodeData lays out one
 * opcode's body, then puts the length in front of it; BuildQuickTimePicture and QuickTimeOpcodes
 * both write the opcode word themselves and append that result. Size overrides in the spec go out
 * unchecked, so a test can state lengths that disagree with the bytes that follow.
 */
#include "tests/support/quicktime_builder.h"

#include "tests/support/pict_builder.h"

std::vector<uint8_t> RegionBytes(uint16_t size, int16_t top, int16_t left, int16_t bottom,
                                 int16_t right) {
  std::vector<uint8_t> region;
  PutWord(region, size);
  PutRect(region, top, left, bottom, right);
  // The size word and the bounds fill 10 bytes, so a smaller size still yields 10 while the word
  // keeps the value given: size 4 returns 10 bytes that claim 4.
  region.resize(size < 10 ? 10 : size, 0);
  return region;
}

std::vector<uint8_t> QuickTimeOpcodeData(const QuickTimeSpec& spec) {
  std::vector<uint8_t> body;
  PutWord(body, 0);  // version
  for (int32_t value : spec.matrix) PutLong(body, static_cast<uint32_t>(value));
  PutLong(body, static_cast<uint32_t>(spec.matte.size()));
  PutRect(body, 0, 0, 0, 0);  // matte rectangle
  // Any opcode other than 0x8200 takes the short form, where mode, mask, image description and
  // data in the spec have no effect.
  if (spec.opcode == 0x8200) {
    PutWord(body, spec.mode);
    PutRect(body, 0, 0, static_cast<int16_t>(spec.height), static_cast<int16_t>(spec.width));
    PutLong(body, 0x300);  // accuracy: normal
    PutLong(body, static_cast<uint32_t>(spec.mask.size()));
    body.insert(body.end(), spec.matte.begin(), spec.matte.end());
    body.insert(body.end(), spec.mask.begin(), spec.mask.end());
    // The image description: 86 bytes, then the colour table if any.
    PutLong(body, static_cast<uint32_t>(86 + spec.colourTable.size()));
    PutLong(body, spec.codec);
    PutLong(body, 0);
    PutWord(body, 0);
    PutWord(body, 0);           // data reference index
    PutWord(body, 1);           // version
    PutWord(body, 1);           // revision
    PutLong(body, 0x6170706C);  // vendor 'appl'
    PutLong(body, 0);           // temporal quality
    PutLong(body, 0x300);       // spatial quality
    PutWord(body, spec.width);
    PutWord(body, spec.height);
    PutLong(body, spec.hRes);
    PutLong(body, spec.vRes);
    // A negative override selects the real size; 0 is written as 0.
    PutLong(body, spec.dataSizeField < 0 ? static_cast<uint32_t>(spec.data.size())
                                         : static_cast<uint32_t>(spec.dataSizeField));
    PutWord(body, 1);  // frame count
    std::vector<uint8_t> name(32, 0);
    body.insert(body.end(), name.begin(), name.end());
    PutWord(body, spec.depth);
    PutWord(body, static_cast<uint16_t>(spec.clutId));
    body.insert(body.end(), spec.colourTable.begin(), spec.colourTable.end());
    body.insert(body.end(), spec.data.begin(), spec.data.end());
  } else {
    body.insert(body.end(), spec.matte.begin(), spec.matte.end());
  }
  // Padding goes in before the length is measured, so the default length covers it.
  body.resize(body.size() + spec.padding, 0);
  std::vector<uint8_t> out;
  // The length leaves out its own four bytes: 0x8201 with no matte or padding has a body of 2 + 36
  // + 4 + 8 = 50, so 50 is written and 54 bytes return.
  PutLong(out, spec.lengthField < 0 ? static_cast<uint32_t>(body.size())
                                    : static_cast<uint32_t>(spec.lengthField));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> BuildQuickTimePicture(const QuickTimeSpec& spec, uint16_t frameWidth,
                                           uint16_t frameHeight,
                                           const std::vector<uint8_t>& after) {
  std::vector<uint8_t> out(512, 0);
  PutWord(out, 0);  // picture size: unused in version 2
  PutRect(out, 0, 0, static_cast<int16_t>(frameHeight), static_cast<int16_t>(frameWidth));
  PutWord(out, 0x0011);
  PutWord(out, 0x02FF);
  PutWord(out, 0x0C00);
  PutWord(out, 0xFFFE);
  PutWord(out, 0);
  PutLong(out, 72u << 16);
  PutLong(out, 72u << 16);
  PutRect(out, 0, 0, static_cast<int16_t>(frameHeight), static_cast<int16_t>(frameWidth));
  PutLong(out, 0);
  PutWord(out, 0x001E);  // DefHilite, as writers put it
  PutWord(out, spec.opcode);
  const std::vector<uint8_t> data = QuickTimeOpcodeData(spec);
  out.insert(out.end(), data.begin(), data.end());
  // The pad byte lies outside the opcode's length. The 512-byte preamble is even, so testing the
  // whole vector gives the parity within the picture.
  if ((out.size() & 1u) != 0) out.push_back(0);
  out.insert(out.end(), after.begin(), after.end());
  PutWord(out, 0x00FF);
  return out;
}

std::vector<uint8_t> QuickTimeOpcodes(const std::vector<QuickTimeSpec>& specs) {
  std::vector<uint8_t> out;
  for (const QuickTimeSpec& spec : specs) {
    PutWord(out, spec.opcode);
    const std::vector<uint8_t> data = QuickTimeOpcodeData(spec);
    out.insert(out.end(), data.begin(), data.end());
    // Each pass starts at an even size, so this pads only for the opcode just added.
    if ((out.size() & 1u) != 0) out.push_back(0);
  }
  return out;
}
