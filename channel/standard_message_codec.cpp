/*
 * Turns an EncodableValue into tagged bytes and back. Writing visits the variant and recurses into
 * lists and maps, while reading runs through ValueReader, whose methods return false at a fault
 * and pass it straight up, so the first error text survives to readValue(). encode() and decode()
 * treat a whole buffer as a single value; writeValue() and readValue() work on a stream the caller
 * owns, so several values can follow one another in one message. A change to a writer branch needs
 * the matching change in the reader.
 */
#include "channel/standard_message_codec.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "channel/utf8.h"

namespace korvanta {
namespace {

// The numbers are the wire format, so changing one breaks existing peers. A number not listed,
// such as 5 or 8, makes the reader fail with "unknown type byte".
enum TypeByte : std::uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kList = 12,
  kMap = 13,
};

// First bytes 0 to 253 are the size itself; 254 and 255 announce a 16-bit or 32-bit size after
// them.
constexpr std::uint8_t kSize16 = 254;
constexpr std::size_t kMaxListReservation = 64;
constexpr std::uint8_t kSize32 = 255;

// Picks the shortest form: 253 is the single byte 253, 254 becomes 254, 254, 0, and 70000 becomes
// 255 followed by 112, 17, 1, 0.
void writeSize(ByteWriter& writer, std::size_t size) {
  if (size < kSize16) {
    writer.writeByte(static_cast<std::uint8_t>(size));
  } else if (size <= std::numeric_limits<std::uint16_t>::max()) {
    writer.writeByte(kSize16);
    writer.writeUint16(static_cast<std::uint16_t>(size));
  } else if (size <= std::numeric_limits<std::uint32_t>::max()) {
    writer.writeByte(kSize32);
    writer.writeUint32(static_cast<std::uint32_t>(size));
  } else {
    throw std::length_error("channel value too large to encode");
  }
}

void writeString(ByteWriter& writer, const std::string& text) {
  writer.writeByte(kString);
  if (isValidUtf8(text)) {
    writeSize(writer, text.size());
    writer.writeBytes(text.data(), text.size());
  } else {
    // The size has to come from the repaired text, because replacing bad bytes can change the
    // length, and the reader takes exactly as many bytes as the size says.
    const std::string repaired = toValidUtf8(text);
    writeSize(writer, repaired.size());
    writer.writeBytes(repaired.data(), repaired.size());
  }
}

// Recursive reader; stops at the first fault and leaves its description in error_.
class ValueReader {
 public:
  explicit ValueReader(ByteReader& reader) : reader_(reader) {}

  // Assigns `out` only when the value was read whole. `depth` counts the lists and maps around
  // this value, and `start` is kept so that errors name the byte where the value begins, not where
  // the input ran out.
  bool read(EncodableValue& out, std::size_t depth) {
    const std::size_t start = reader_.position();
    std::uint8_t type = 0;
    if (!reader_.readByte(type)) return fail("truncated: no type byte", start);
    switch (type) {
      case kNull:
        out = EncodableValue();
        return true;
      case kTrue:
        out = EncodableValue(true);
        return true;
      case kFalse:
        out = EncodableValue(false);
        return true;
      case kInt32: {
        std::uint32_t bits = 0;
        if (!reader_.readUint32(bits)) return fail("truncated int32", start);
        out = EncodableValue(static_cast<std::int32_t>(bits));
        return true;
      }
      case kInt64: {
        std::uint64_t bits = 0;
        if (!reader_.readUint64(bits)) return fail("truncated int64", start);
        out = EncodableValue(static_cast<std::int64_t>(bits));
        return true;
      }
      case kFloat64: {
        std::uint64_t bits = 0;
        // Skips the writer's padding: with the type byte at offset 0, the eight value bytes start
        // at offset 8.
        if (!reader_.alignTo(8) || !reader_.readUint64(bits)) {
          return fail("truncated float64", start);
        }
        out = EncodableValue(std::bit_cast<double>(bits));
        return true;
      }
      case kString: {
        std::string text;
        if (!readStringBody(text, start)) return false;
        out = EncodableValue(std::move(text));
        return true;
      }
      case kList:
        return readList(out, depth + 1, start);
      case kMap:
        return readMap(out, depth + 1, start);
      default:
        return fail("unknown type byte " + std::to_string(type), start);
    }
  }

  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& what, std::size_t offset) {
    error_ = what + " at byte " + std::to_string(offset);
    return false;
  }

  bool readSize(std::size_t& size, std::size_t start) {
    std::uint8_t first = 0;
    if (!reader_.readByte(first)) return fail("truncated size", start);
    if (first < kSize16) {
      size = first;
    } else if (first == kSize16) {
      std::uint16_t wide = 0;
      if (!reader_.readUint16(wide)) return fail("truncated size", start);
      size = wide;
    } else {
      // `first` can only be 255 here, the one byte value left.
      std::uint32_t wide = 0;
      if (!reader_.readUint32(wide)) return fail("truncated size", start);
      size = wide;
    }
    return true;
  }

  bool readStringBody(std::string& text, std::size_t start) {
    std::size_t size = 0;
    if (!readSize(size, start)) return false;
    const std::uint8_t* bytes = nullptr;
    if (!reader_.readBytes(size, bytes)) return fail("string runs past the end", start);
    text.assign(reinterpret_cast<const char*>(bytes), size);
    // Unlike the writer, the reader refuses bad UTF-8 rather than repairing it.
    if (!isValidUtf8(text)) return fail("string is not valid UTF-8", start);
    return true;
  }

  // A list or map at the top level has depth 1, so 256 nested containers pass and the 257th is
  // refused before its size is read.
  bool checkDepth(std::size_t depth, std::size_t start) {
    if (depth <= StandardMessageCodec::kMaxNestingDepth) return true;
    return fail("nesting deeper than " + std::to_string(StandardMessageCodec::kMaxNestingDepth) +
                    " levels",
                start);
  }

  bool readList(EncodableValue& out, std::size_t depth, std::size_t start) {
    if (!checkDepth(depth, start)) return false;
    std::size_t count = 0;
    if (!readSize(count, start)) return false;
    // Every element takes at least one byte, so a longer count is a lie.
    if (count > reader_.remaining()) return fail("list runs past the end", start);
    EncodableList list;
    // Nested lists could each claim all remaining bytes before any element is read, so
    // the reservation is capped; longer lists grow as their elements actually arrive.
    list.reserve(std::min(count, kMaxListReservation));
    for (std::size_t i = 0; i < count; ++i) {
      list.emplace_back();
      // The reference into `list` stays valid during the recursion, since nested reads grow only
      // their own lists.
      if (!read(list.back(), depth)) return false;
    }
    out = EncodableValue(std::move(list));
    return true;
  }

  bool readMap(EncodableValue& out, std::size_t depth, std::size_t start) {
    if (!checkDepth(depth, start)) return false;
    std::size_t count = 0;
    if (!readSize(count, start)) return false;
    // A key and a value take at least two bytes together.
    if (count > reader_.remaining() / 2) return fail("map runs past the end", start);
    EncodableMap map;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t keyStart = reader_.position();
      std::uint8_t keyType = 0;
      // The key's type byte is read directly instead of through read(), so a key of another type
      // is refused before its body is parsed.
      if (!reader_.readByte(keyType)) return fail("truncated map key", keyStart);
      if (keyType != kString) return fail("map key is not a string", keyStart);
      std::string key;
      if (!readStringBody(key, keyStart)) return false;
      EncodableValue value;
      if (!read(value, depth)) return false;
      // A repeated key keeps its last value, as a map literal would.
      map.insert_or_assign(std::move(key), std::move(value));
    }
    out = EncodableValue(std::move(map));
    return true;
  }

  ByteReader& reader_;
  std::string error_;
};

}  // namespace

void StandardMessageCodec::writeValue(ByteWriter& writer, const EncodableValue& value) {
  std::visit(
      [&writer](const auto& item) {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          writer.writeByte(kNull);
        } else if constexpr (std::is_same_v<T, bool>) {
          writer.writeByte(item ? kTrue : kFalse);
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          // The cast to unsigned keeps the bit pattern, so -1 goes out as four 255 bytes and the
          // reader's cast back restores it.
          writer.writeByte(kInt32);
          writer.writeUint32(static_cast<std::uint32_t>(item));
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          writer.writeByte(kInt64);
          writer.writeUint64(static_cast<std::uint64_t>(item));
        } else if constexpr (std::is_same_v<T, double>) {
          writer.writeByte(kFloat64);
          // The padding depends on everything written before it, so the bytes of a value encoded
          // on its own cannot simply be pasted into another message.
          writer.alignTo(8);
          writer.writeUint64(std::bit_cast<std::uint64_t>(item));
        } else if constexpr (std::is_same_v<T, std::string>) {
          writeString(writer, item);
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          writer.writeByte(kList);
          writeSize(writer, item.size());
          for (const EncodableValue& element : item) writeValue(writer, element);
        } else {
          // Stops the build if the variant gains a type that has no branch here.
          static_assert(std::is_same_v<T, EncodableMap>);
          writer.writeByte(kMap);
          writeSize(writer, item.size());
          for (const auto& [key, element] : item) {
            writeString(writer, key);
            writeValue(writer, element);
          }
        }
      },
      value.variant());
}

// On success the reader stands just after the value, ready for the caller's next one.
DecodeResult<EncodableValue> StandardMessageCodec::readValue(ByteReader& reader) {
  ValueReader valueReader(reader);
  EncodableValue value;
  if (!valueReader.read(value, 0)) {
    return DecodeResult<EncodableValue>::failure(valueReader.error());
  }
  return DecodeResult<EncodableValue>::success(std::move(value));
}

MessageBytes StandardMessageCodec::encode(const EncodableValue& value) {
  MessageBytes bytes;
  ByteWriter writer(bytes);
  writeValue(writer, value);
  return bytes;
}

DecodeResult<EncodableValue> StandardMessageCodec::decode(std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  DecodeResult<EncodableValue> result = readValue(reader);
  // Two zero bytes, for example, decode to null and then fail with trailing bytes at byte 1.
  if (result.ok() && !reader.atEnd()) {
    return DecodeResult<EncodableValue>::failure("trailing bytes after the value at byte " +
                                                 std::to_string(reader.position()));
  }
  return result;
}

}  // namespace korvanta
