#pragma once

// Little-endian primitives of the standard codec. The reader never moves past the end
// of its buffer: every read reports whether the bytes were there.

#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/message_bytes.h"

namespace korvanta {

class ByteWriter {
 public:
  explicit ByteWriter(MessageBytes& out) : out_(out) {}

  void writeByte(std::uint8_t value) { out_.push_back(value); }
  void writeUint16(std::uint16_t value);
  void writeUint32(std::uint32_t value);
  void writeUint64(std::uint64_t value);
  void writeBytes(const void* data, std::size_t size);
  // Pads with zeros until the position is a multiple of alignment, counted from the
  // start of the whole message.
  void alignTo(std::size_t alignment);

 private:
  MessageBytes& out_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return data_.size() - position_; }
  bool atEnd() const { return position_ == data_.size(); }

  bool readByte(std::uint8_t& value);
  bool readUint16(std::uint16_t& value);
  bool readUint32(std::uint32_t& value);
  bool readUint64(std::uint64_t& value);
  // Points `bytes` at the next `size` bytes of the buffer and moves past them.
  bool readBytes(std::size_t size, const std::uint8_t*& bytes);
  // Skips padding up to the next multiple of alignment from the start of the buffer.
  bool alignTo(std::size_t alignment);

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

}  // namespace korvanta
