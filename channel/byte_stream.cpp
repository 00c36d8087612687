/*
 * Converts integers to and from little-endian bytes with shifts, so the result does not depend on
 * the host's byte order. The writer appends to the caller's buffer, while the reader advances a
 * position over a span; its multi-byte reads and its padding skip go through readBytes, which
 * holds their bounds check.
 */
#include "channel/byte_stream.h"

namespace korvanta {
namespace {

template <typename T>
void appendLittleEndian(MessageBytes& out, T value) {
  // Lowest byte first: the 16-bit value 0x1234 is appended as 34 12.
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

template <typename T>
T loadLittleEndian(const std::uint8_t* bytes) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    // The byte is widened to T before the shift, because as a plain int it could not be shifted by
    // the 32 to 56 bits a 64-bit value needs.
    value |= static_cast<T>(static_cast<T>(bytes[i]) << (8 * i));
  }
  return value;
}

}  // namespace

void ByteWriter::writeUint16(std::uint16_t value) { appendLittleEndian(out_, value); }
void ByteWriter::writeUint32(std::uint32_t value) { appendLittleEndian(out_, value); }
void ByteWriter::writeUint64(std::uint64_t value) { appendLittleEndian(out_, value); }

void ByteWriter::writeBytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out_.insert(out_.end(), bytes, bytes + size);
}

// The alignment must not be zero. At size 13, alignment 8 adds three zeros.
void ByteWriter::alignTo(std::size_t alignment) {
  while (out_.size() % alignment != 0) out_.push_back(0);
}

bool ByteReader::readByte(std::uint8_t& value) {
  if (remaining() < 1) return false;
  value = data_[position_++];
  return true;
}

bool ByteReader::readUint16(std::uint16_t& value) {
  const std::uint8_t* bytes = nullptr;
  if (!readBytes(sizeof value, bytes)) return false;
  value = loadLittleEndian<std::uint16_t>(bytes);
  return true;
}

bool ByteReader::readUint32(std::uint32_t& value) {
  const std::uint8_t* bytes = nullptr;
  if (!readBytes(sizeof value, bytes)) return false;
  value = loadLittleEndian<std::uint32_t>(bytes);
  return true;
}

bool ByteReader::readUint64(std::uint64_t& value) {
  const std::uint8_t* bytes = nullptr;
  if (!readBytes(sizeof value, bytes)) return false;
  value = loadLittleEndian<std::uint64_t>(bytes);
  return true;
}

// Comparing with remaining() avoids position_ + size, which could wrap for a huge size. On failure
// neither the position nor `bytes` changes; on success `bytes` points into the buffer and is valid
// only as long as it is.
bool ByteReader::readBytes(std::size_t size, const std::uint8_t*& bytes) {
  if (remaining() < size) return false;
  bytes = data_.data() + position_;
  position_ += size;
  return true;
}

// Mirrors the writer: position 13 with alignment 8 has misalignment 5 and skips 3 bytes. The
// padding's values are not checked.
bool ByteReader::alignTo(std::size_t alignment) {
  const std::size_t misalignment = position_ % alignment;
  if (misalignment == 0) return true;
  const std::uint8_t* padding = nullptr;
  return readBytes(alignment - misalignment, padding);
}

}  // namespace korvanta
