#include "app/base/protocols/carried_transports.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "app/base/core/app_exception.h"
#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"
#include "app/base/protocols/json_build.h"

namespace korvanta::app::carried_transports {

namespace {

using json_build::add;

// The core reads transport names without regard to case.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

constexpr std::array<std::string_view, 4> kRemovedNetworks = {"http", "h2", "h3", "quic"};
constexpr std::array<std::string_view, 4> kXhttpModes = {"auto", "packet-up", "stream-up",
                                                          "stream-one"};

}  // namespace

bool isXhttp(std::string_view network) {
  return sameName(network, "xhttp") || sameName(network, "splithttp");
}

void requireCarriedNetwork(std::string_view network) {
  for (std::string_view removed : kRemovedNetworks) {
    if (sameName(network, removed))
      throw ParseException(
          fillArgs(translate("links", "不支持的传输方式 %1（当前 Xray 内核已移除）"), {network}));
  }
}

void requireXhttpMode(std::string_view mode) {
  if (mode.empty()) return;
  if (std::find(kXhttpModes.begin(), kXhttpModes.end(), mode) == kXhttpModes.end())
    throw ParseException(fillArgs(translate("links", "XHTTP mode 无效: %1"), {mode}));
}

Json readXhttpExtra(std::string_view text) {
  // Writing JSON out recurses once per level, so a link could nest its extra deep enough
  // to overflow the stack wherever the node is stored or exported. The core's own
  // settings go three levels deep; deeper parts are dropped unread and refuse the link.
  constexpr int kDeepestLevel = 16;
  bool tooDeep = false;
  Json extra = Json::parse(
      text,
      [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth <= kDeepestLevel) return true;
        tooDeep = true;
        return false;
      },
      false);
  if (!extra.is_object()) throw ParseException(translate("links", "XHTTP extra 不是 JSON 对象"));
  if (tooDeep) throw ParseException(translate("links", "XHTTP extra 嵌套过深"));
  return extra;
}

Json xhttpSettings(XhttpFields fields) {
  Json settings = json_build::object(4);
  add(settings, "path", fields.path);
  if (fields.host) add(settings, "host", *fields.host);
  if (!fields.mode.empty()) add(settings, "mode", fields.mode);
  if (!fields.extra.is_null()) add(settings, "extra", std::move(fields.extra));
  return settings;
}

}  // namespace korvanta::app::carried_transports
