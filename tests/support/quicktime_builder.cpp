#include "tests/support/quicktime_builder.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value >> 16);
  Put16(out, value & 0xFFFFu);
}
void PutRect(std::vector<uint8_t>& out, int16_t top, int16_t left, int16_t bottom, int16_t right) {
  for (int16_t v : {top, left, bottom, right}) Put16(out, static_cast<uint16_t>(v));
}

}  // namespace

std::vector<uint8_t> RegionBytes(uint16_t size, int16_t top, int16_t left, int16_t bottom,
                                 int16_t right) {
  std::vector<uint8_t> region;
  Put16(region, size);
  PutRect(region, top, left, bottom, right);
  region.resize(size < 10 ? 10 : size, 0);
  return region;
}

std::vector<uint8_t> QuickTimeOpcodeData(const QuickTimeSpec& spec) {
  std::vector<uint8_t> body;
  Put16(body, 0);  // version
  for (int32_t value : spec.matrix) Put32(body, static_cast<uint32_t>(value));
  Put32(body, static_cast<uint32_t>(spec.matte.size()));
  PutRect(body, 0, 0, 0, 0);  // matte rectangle
  if (spec.opcode == 0x8200) {
    Put16(body, spec.mode);
    PutRect(body, 0, 0, static_cast<int16_t>(spec.height), static_cast<int16_t>(spec.width));
    Put32(body, 0x300);  // accuracy: normal
    Put32(body, static_cast<uint32_t>(spec.mask.size()));
    body.insert(body.end(), spec.matte.begin(), spec.matte.end());
    body.insert(body.end(), spec.mask.begin(), spec.mask.end());
    // The image description: 86 bytes, then the colour table if any.
    Put32(body, static_cast<uint32_t>(86 + spec.colourTable.size()));
    Put32(body, spec.codec);
    Put32(body, 0);
    Put16(body, 0);
    Put16(body, 0);           // data reference index
    Put16(body, 1);           // version
    Put16(body, 1);           // revision
    Put32(body, 0x6170706C);  // vendor 'appl'
    Put32(body, 0);           // temporal quality
    Put32(body, 0x300);       // spatial quality
    Put16(body, spec.width);
    Put16(body, spec.height);
    Put32(body, spec.hRes);
    Put32(body, spec.vRes);
    Put32(body, spec.dataSizeField < 0 ? static_cast<uint32_t>(spec.data.size())
                                       : static_cast<uint32_t>(spec.dataSizeField));
    Put16(body, 1);  // frame count
    std::vector<uint8_t> name(32, 0);
    body.insert(body.end(), name.begin(), name.end());
    Put16(body, spec.depth);
    Put16(body, static_cast<uint16_t>(spec.clutId));
    body.insert(body.end(), spec.colourTable.begin(), spec.colourTable.end());
    body.insert(body.end(), spec.data.begin(), spec.data.end());
  } else {
    body.insert(body.end(), spec.matte.begin(), spec.matte.end());
  }
  body.resize(body.size() + spec.padding, 0);
  std::vector<uint8_t> out;
  Put32(out, spec.lengthField < 0 ? static_cast<uint32_t>(body.size())
                                  : static_cast<uint32_t>(spec.lengthField));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> BuildQuickTimePicture(const QuickTimeSpec& spec, uint16_t frameWidth,
                                           uint16_t frameHeight,
                                           const std::vector<uint8_t>& after) {
  std::vector<uint8_t> out(512, 0);
  Put16(out, 0);  // picture size: unused in version 2
  PutRect(out, 0, 0, static_cast<int16_t>(frameHeight), static_cast<int16_t>(frameWidth));
  Put16(out, 0x0011);
  Put16(out, 0x02FF);
  Put16(out, 0x0C00);
  Put16(out, 0xFFFE);
  Put16(out, 0);
  Put32(out, 72u << 16);
  Put32(out, 72u << 16);
  PutRect(out, 0, 0, static_cast<int16_t>(frameHeight), static_cast<int16_t>(frameWidth));
  Put32(out, 0);
  Put16(out, 0x001E);  // DefHilite, as writers put it
  Put16(out, spec.opcode);
  const std::vector<uint8_t> data = QuickTimeOpcodeData(spec);
  out.insert(out.end(), data.begin(), data.end());
  if ((out.size() & 1u) != 0) out.push_back(0);
  out.insert(out.end(), after.begin(), after.end());
  Put16(out, 0x00FF);
  return out;
}
