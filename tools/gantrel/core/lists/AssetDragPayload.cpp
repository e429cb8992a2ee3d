/*
 * Turns a drag payload into a flat byte string and back. Encoding and decoding must keep the same
 * field order and sizes, since the bytes carry no tags or version. Decoding checks size, process
 * and list in turn before it fills in anything.
 */
#include "AssetDragPayload.h"

#include "platform/Thread.h"

namespace gantrel {

namespace {

constexpr size_t kHeaderBytes = 12;
constexpr size_t kRowBytes = 16;

void Put(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t Get(const std::string& in, size_t at) {
  uint32_t value = 0;
  // The step through unsigned char stops a byte of 0x80 or more from being sign-extended over the
  // higher bits.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

}  // namespace

std::string EncodeAssetDragPayload(const AssetDragPayload& payload) {
  std::string out;
  out.reserve(kHeaderBytes + payload.rows.size() * kRowBytes);
  Put(out, payload.processId);
  Put(out, payload.listId);
  Put(out, static_cast<uint32_t>(payload.rows.size()));
  for (const DraggedRow& row : payload.rows) {
    Put(out, static_cast<uint32_t>(row.kuid.userid));
    Put(out, static_cast<uint32_t>(row.kuid.contentid));
    Put(out, static_cast<uint32_t>(row.kuid.version));
    Put(out, static_cast<uint32_t>(row.row));
  }
  return out;
}

bool DecodeAssetDragPayload(const std::string& bytes, bool (*isLiveList)(uint32_t), AssetDragPayload& out) {
  // Cleared first, so each refusal leaves the caller an empty payload.
  out = AssetDragPayload();
  if (bytes.size() < kHeaderBytes) return false;
  const uint32_t processId = Get(bytes, 0);
  const uint32_t listId = Get(bytes, 4);
  const uint64_t count = Get(bytes, 8);
  // Dividing the actual size avoids multiplying a count read from the bytes: 44 bytes leave 32, so
  // the count must be 2. It also bounds the reserve below by the bytes received.
  if ((bytes.size() - kHeaderBytes) % kRowBytes != 0 || (bytes.size() - kHeaderBytes) / kRowBytes != count)
    return false;
  if (processId != platform::CurrentProcessId()) return false;
  if (!isLiveList || !isLiveList(listId)) return false;
  out.processId = processId;
  out.listId = listId;
  out.rows.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kHeaderBytes + i * kRowBytes;
    DraggedRow row;
    row.kuid.userid = static_cast<int32_t>(Get(bytes, at));
    row.kuid.contentid = static_cast<int32_t>(Get(bytes, at + 4));
    row.kuid.version = static_cast<int32_t>(Get(bytes, at + 8));
    row.row = static_cast<int32_t>(Get(bytes, at + 12));
    out.rows.push_back(row);
  }
  return true;
}

}  // namespace gantrel
