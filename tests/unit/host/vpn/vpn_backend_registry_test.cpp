/*
 * Checks how the registry passes calls on to one of two backends. SetFamily chooses the one that
 * Start, LastError, LogPath and GetTraffic then go to, while Stop and the callbacks reach both.
 * Two JournalBackend objects write into one shared journal, so the order of calls across the two
 * can be compared as a plain list.
 */
#include "runner/vpn/vpn_backend_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runner/platform/fake/fake_file_store.h"

namespace korvanta {
namespace {

// Records what the registry asks of it, in one journal shared by both backends.
class JournalBackend final : public IVpnBackend {
 public:
  // The journal is held by reference and has to outlive the backend.
  JournalBackend(std::string name, std::vector<std::string>& journal)
      : name_(std::move(name)), journal_(journal) {}

  bool Start(const std::string& configuration, const TunOptions&) override {
    journal_.push_back(name_ + " start " + configuration);
    // The two backends answer differently, true for xray and false for openvpn, so the registry's
    // own result shows whose answer it passed on.
    return name_ == "xray";
  }
  void Stop() override {
    journal_.push_back(name_ + " stop");
    // The selection test sets no callback, and calling an empty std::function would throw.
    if (state_) state_("disconnected", "");
  }
  // 1 or 2 received bytes tell which backend was asked.
  TrafficStats GetTraffic() override { return {name_ == "xray" ? 1 : 2, 0, 0, 0, 0}; }
  void SetLogCallback(VpnLogCallback callback) override { log_ = std::move(callback); }
  void SetStateCallback(VpnStateCallback callback) override { state_ = std::move(callback); }
  std::string LastError() override { return name_ + " error"; }
  std::string LogPath() override { return name_ + ".log"; }

  VpnLogCallback log_;
  VpnStateCallback state_;

 private:
  std::string name_;
  std::vector<std::string>& journal_;
};

// The order of the members matters: the journal must exist before the backends that refer to it,
// and the file store before the registry that is given it.
struct RegistryFixture {
  std::vector<std::string> journal;
  // The registry takes ownership of both backends; these pointers are for looking inside them
  // while the fixture lives and must not be deleted.
  JournalBackend* xray = new JournalBackend("xray", journal);
  JournalBackend* openvpn = new JournalBackend("openvpn", journal);
  FakeFileStore files;
  VpnBackendRegistry registry{std::unique_ptr<IVpnBackend>(xray),
                              std::unique_ptr<IVpnBackend>(openvpn), CoreLocations{}, files};
};

TEST(VpnBackendRegistryTest, OnlyTheExactWordOpenvpnSelectsOpenVpn) {
  const struct {
    const char* family;
    const char* selected;
  } cases[] = {{"", "xray"},        {"xray", "xray"},     {"openvpn", "openvpn"},
               {"OpenVPN", "xray"}, {"openvpn ", "xray"}, {"anything", "xray"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    // A new fixture for each word, so neither the journal nor the chosen family carries over.
    RegistryFixture f;
    f.registry.SetFamily(c.family);
    EXPECT_EQ(f.registry.Start("cfg", {}), std::string(c.selected) == "xray");
    // The other family's connection ends first: one tunnel at a time.
    const std::string other = std::string(c.selected) == "xray" ? "openvpn" : "xray";
    EXPECT_EQ(f.journal, (std::vector<std::string>{other + " stop", std::string(c.selected) + " start cfg"}));
    EXPECT_EQ(f.registry.LastError(), std::string(c.selected) + " error");
    EXPECT_EQ(f.registry.LogPath(), std::string(c.selected) + ".log");
    EXPECT_EQ(f.registry.GetTraffic().bytesIn, std::string(c.selected) == "xray" ? 1 : 2);
  }
}

TEST(VpnBackendRegistryTest, CallbacksGoToBothAndStopEndsXrayFirst) {
  RegistryFixture f;
  std::vector<std::string> states;
  f.registry.SetStateCallback(
      [&states](const std::string& status, const std::string&) { states.push_back(status); });
  f.registry.SetLogCallback([](const std::string&) {});
  EXPECT_TRUE(f.xray->log_ && f.openvpn->log_);
  f.registry.SetFamily("openvpn");
  f.registry.Stop();
  // Xray is stopped although openvpn is the selected family, so Stop does not depend on the
  // selection.
  EXPECT_EQ(f.journal, (std::vector<std::string>{"xray stop", "openvpn stop"}));
  // Each backend reports its own end and the registry merges nothing: two stops give two states.
  EXPECT_EQ(states, (std::vector<std::string>{"disconnected", "disconnected"}));
}

}  // namespace
}  // namespace korvanta
