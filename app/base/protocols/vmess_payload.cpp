/*
 * Fills a VmessPayload from parser callbacks. A key seen at depth 1 picks the member that the next
 * value goes to; a scalar then stores its kind and content there, while a nested object or array
 * leaves only the container mark. Malformed text ends in an exception thrown from the error
 * callback, and well-formed JSON whose outer value is not an object is refused after the scan.
 */
#include "app/base/protocols/vmess_payload.h"

#include <stdexcept>

#include "app/base/core/json.h"

namespace korvanta::app {

namespace {

using Kind = VmessMember::Kind;

// Collects the wanted members of the top-level object; everything deeper is skipped.
class PayloadSax final : public nlohmann::json_sax<Json> {
 public:
  explicit PayloadSax(VmessPayload& payload) : payload_(payload) {}

  bool topLevelWasObject() const { return topLevelWasObject_; }

  bool null() override { return scalar(Kind::null); }
  bool boolean(bool) override { return scalar(Kind::boolean); }
  bool number_integer(number_integer_t value) override {
    if (VmessMember* member = scalarTarget(Kind::integer)) member->integer = value;
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    if (VmessMember* member = scalarTarget(Kind::unsignedInteger)) member->unsignedInteger = value;
    return true;
  }
  bool number_float(number_float_t value, const string_t&) override {
    if (VmessMember* member = scalarTarget(Kind::floating)) member->floating = value;
    return true;
  }
  bool string(string_t& value) override {
    if (VmessMember* member = scalarTarget(Kind::string)) member->text.assign(value);  // keep the lexer buffer
    return true;
  }
  bool binary(binary_t&) override { return scalar(Kind::container); }

  bool start_object(std::size_t) override {
    if (depth_ == 0) topLevelWasObject_ = true;
    return open();
  }
  bool key(string_t& name) override {
    // Deeper keys leave current_ alone: in {"add":{"host":"x"}} the inner host is not taken for
    // the top-level one.
    if (depth_ == 1) current_ = memberFor(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // Rethrown as its concrete type, since throwing `e` itself would slice it. Other errors, such
    // as the out_of_range reported for 1e999, become invalid_argument.
    if (const auto* parseError = dynamic_cast<const Json::parse_error*>(&e)) throw *parseError;
    throw std::invalid_argument(e.what());
  }

 private:
  VmessMember* memberFor(std::string_view name) {
    VmessPayload& p = payload_;
    // front() on an empty name is undefined, so an empty key goes to the default branch through
    // '\0'.
    switch (name.empty() ? '\0' : name.front()) {
      case 'a':
        if (name == "add") return &p.add;
        if (name == "address") return &p.address;
        if (name == "aid") return &p.aid;
        break;
      case 'h': if (name == "host") return &p.host; break;
      case 'i': if (name == "id") return &p.id; break;
      case 'm': if (name == "mode") return &p.mode; break;
      case 'n': if (name == "net") return &p.net; break;
      case 'p':
        if (name == "port") return &p.port;
        if (name == "path") return &p.path;
        if (name == "ps") return &p.ps;
        break;
      case 's':
        if (name == "scy") return &p.scy;
        if (name == "sni") return &p.sni;
        break;
      case 't':
        if (name == "tls") return &p.tls;
        if (name == "type") return &p.type;
        break;
      case 'u': if (name == "uuid") return &p.uuid; break;
      default: break;
    }
    return nullptr;
  }

  // The member a scalar at the current position fills, reset to `kind`; null elsewhere.
  VmessMember* scalarTarget(Kind kind) {
    // Elements of a top-level array are at depth 1 too, but no key has set current_, so they are
    // dropped.
    if (depth_ != 1 || !current_) return nullptr;
    VmessMember* member = current_;
    *member = VmessMember{};
    // The reset above clears every field, so {"port":"443","port":443} ends as unsignedInteger 443
    // with empty text.
    member->kind = kind;
    return member;
  }
  bool scalar(Kind kind) {
    scalarTarget(kind);
    return true;
  }

  bool open() {
    // Marked before depth_ grows, because scalarTarget() accepts depth 1 only.
    if (depth_ == 1 && current_) scalarTarget(Kind::container);
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  VmessPayload& payload_;
  std::size_t depth_ = 0;
  // Points into payload_ and stays set until the next key at depth 1; null after an unknown key.
  VmessMember* current_ = nullptr;
  bool topLevelWasObject_ = false;
};

}  // namespace

VmessPayload readVmessPayload(std::string_view json) {
  VmessPayload payload;
  PayloadSax sax(payload);
  // The returned flag needs no check: the callbacks return true and a parse error throws.
  Json::sax_parse(json.begin(), json.end(), &sax);
  if (!sax.topLevelWasObject()) throw std::invalid_argument("vmess payload is not a JSON object");
  return payload;
}

}  // namespace korvanta::app
