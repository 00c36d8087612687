// The Wintun adapter and the tun devices over it, against stand-in wintun.dll files that
// this build makes (support/fake_wintun.cpp), loaded for real.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "runner/platform/windows/win_text.h"
#include "runner/platform/windows/wintun_adapter.h"
#include "runner/platform/windows/wintun_tun_devices.h"

namespace korvanta::win {
namespace {

// The GUID the adapter code asks for, in the form StringFromGUID2 writes: braces and upper-case
// hex. The tests compare it as text, so a change of case alone would fail them.
constexpr const char* kGuid = "{F1A5B10C-9D2E-4A3B-8C7D-1E2F3A4B5C6D}";

// The build folder's path as Windows sees it: under Wine a Unix path lies on drive Z:.
std::filesystem::path BuiltFile(const std::string& built) {
  // Searching backwards from position 0 only tests the prefix: "/build/w.dll" becomes
  // "Z:/build/w.dll", while a path that starts with a drive letter stays as it is.
  const std::string windows = built.rfind('/', 0) == 0 ? "Z:" + built : built;
  return std::filesystem::path(windows).make_preferred();
}

std::filesystem::path FakeWintun() { return BuiltFile(KORVANTA_FAKE_WINTUN); }
std::filesystem::path FakeWintunWithoutOpen() { return BuiltFile(KORVANTA_FAKE_WINTUN_WITHOUT_OPEN); }

// GetModuleHandleW adds no reference, so asking can't itself keep a library loaded.
bool Loaded(const std::filesystem::path& library) { return GetModuleHandleW(library.c_str()) != nullptr; }

// Gives empty text for a variable that is unset, empty or too long. On a short buffer the call
// returns the size it needs, hence the check for 256 or more.
std::string Env(const wchar_t* name) {
  wchar_t value[256];
  const DWORD length = GetEnvironmentVariableW(name, value, 256);
  return length == 0 || length >= 256 ? std::string() : Narrow(value);
}

// A null value deletes the variable.
void SetEnv(const wchar_t* name, const wchar_t* value) { SetEnvironmentVariableW(name, value); }

class WintunAdapterTest : public ::testing::Test {
 protected:
  // Clears before the test too, since a value inherited from the environment would steer the fake
  // like one set here.
  void SetUp() override { TearDown(); }
  void TearDown() override {
    // The environment outlives the DLL's unloading, so a close count left behind would add to the
    // next test's.
    for (const wchar_t* name : {L"FAKE_WINTUN_CREATE_ERROR", L"FAKE_WINTUN_OPEN_ERROR", L"FAKE_WINTUN_CREATED",
                                L"FAKE_WINTUN_OPENED", L"FAKE_WINTUN_CLOSED"})
      SetEnv(name, nullptr);
  }
  // The fake writes its counter at the first close, so a missing one means 0; std::stoi would
  // throw on empty text.
  static int Closed() { return Env(L"FAKE_WINTUN_CLOSED").empty() ? 0 : std::stoi(Env(L"FAKE_WINTUN_CLOSED")); }
};

TEST_F(WintunAdapterTest, CreatesUnderTheFixedGuidAndClosesOnce) {
  WintunAdapter adapter;
  std::string guid;
  ASSERT_TRUE(adapter.Create(FakeWintun(), "Korvanta ü", &guid)) << adapter.lastError();
  // The non-ASCII letter has to survive the way into wide text and back.
  EXPECT_EQ(Env(L"FAKE_WINTUN_CREATED"), std::string("Korvanta ü|Wintun|") + kGuid);
  EXPECT_EQ(guid, kGuid);
  EXPECT_EQ(adapter.guid(), kGuid);
  // No adapter of that GUID is listed here, so the requested name stays.
  EXPECT_EQ(adapter.name(), "Korvanta ü");
  EXPECT_TRUE(adapter.lastError().empty());
  EXPECT_TRUE(Loaded(FakeWintun()));

  // The second call must find nothing left to close, or the fake would count 2.
  adapter.Close();
  adapter.Close();
  EXPECT_EQ(Closed(), 1);
  EXPECT_TRUE(adapter.name().empty());
  EXPECT_TRUE(adapter.guid().empty());
  EXPECT_FALSE(Loaded(FakeWintun()));
}

TEST_F(WintunAdapterTest, CreatingAgainClosesTheFirstAdapter) {
  WintunAdapter adapter;
  ASSERT_TRUE(adapter.Create(FakeWintun(), "one", nullptr));
  // The second adapter is still open when the count is read, so the 1 belongs to the first.
  ASSERT_TRUE(adapter.Create(FakeWintun(), "two", nullptr));
  EXPECT_EQ(Closed(), 1);
  EXPECT_EQ(adapter.name(), "two");
}

TEST_F(WintunAdapterTest, OpensAnAdapterThatIsThereAlready) {
  // This code makes Create fall back to opening the adapter by name. The fake parses it with base
  // 0, so the 0x prefix is understood.
  SetEnv(L"FAKE_WINTUN_CREATE_ERROR", L"0x800700B7");
  WintunAdapter adapter;
  std::string guid;
  ASSERT_TRUE(adapter.Create(FakeWintun(), "Korvanta", &guid)) << adapter.lastError();
  EXPECT_EQ(Env(L"FAKE_WINTUN_OPENED"), "Korvanta");
  EXPECT_EQ(guid, kGuid);
  adapter.Close();
  EXPECT_EQ(Closed(), 1);
}

struct CreateFailure {
  const wchar_t* createError;
  const wchar_t* openError;  // null: the open call succeeds
  std::string expectedText;  // what lastError starts with
};

class WintunCreateFailureTest : public WintunAdapterTest, public ::testing::WithParamInterface<CreateFailure> {};

TEST_P(WintunCreateFailureTest, ReportsTheCodeAndLetsTheLibraryGo) {
  SetEnv(L"FAKE_WINTUN_CREATE_ERROR", GetParam().createError);
  if (GetParam().openError != nullptr) SetEnv(L"FAKE_WINTUN_OPEN_ERROR", GetParam().openError);
  WintunAdapter adapter;
  // A marker: the out parameter may be written only on success.
  std::string guid = "untouched";
  EXPECT_FALSE(adapter.Create(FakeWintun(), "Korvanta", &guid));
  EXPECT_EQ(adapter.lastError().rfind(GetParam().expectedText, 0), 0u) << adapter.lastError();
  EXPECT_EQ(guid, "untouched");
  EXPECT_TRUE(adapter.name().empty());
  EXPECT_TRUE(adapter.guid().empty());
  EXPECT_FALSE(Loaded(FakeWintun()));
  // The fake never handed out a handle here, so there is nothing to close.
  EXPECT_EQ(Closed(), 0);

  // Closing after a failure must not wipe the reason for it.
  const std::string error = adapter.lastError();
  adapter.Close();
  adapter.Close();
  EXPECT_EQ(adapter.lastError(), error);
}

// The expected texts show the codes in decimal: 0x80070490 is 2147943568. In the last row the open
// call would succeed, so the failure shows that Create tries it only for certain codes.
INSTANTIATE_TEST_SUITE_P(
    Codes, WintunCreateFailureTest,
    ::testing::Values(
        CreateFailure{L"0x800700B7", L"0x80070490",
                      "adapter GUID already exists but the adapter could not be opened by name (code 2147943568): "},
        CreateFailure{L"0x800700B7", L"5", "WintunOpenAdapter failed (code 5): "},
        CreateFailure{L"0x80070005", nullptr, "WintunCreateAdapter failed (code 2147942405): "}));

TEST_F(WintunAdapterTest, RefusesBadArgumentsAndLibraries) {
  const std::filesystem::path missing = BuiltFile(std::string(KORVANTA_FAKE_WINTUN) + ".missing.dll");
  struct Case {
    std::filesystem::path library;
    std::string name;
    std::string expectedText;  // what lastError starts with
  };
  const Case cases[] = {
      {{}, "Korvanta", "wintun.dll path is empty"},
      {FakeWintun(), "", "adapter name is empty"},
      {missing, "Korvanta", "LoadLibrary(wintun.dll) failed (code 126): "},
      {FakeWintunWithoutOpen(), "Korvanta",
       "wintun.dll is missing required exports (WintunCreateAdapter/WintunOpenAdapter/WintunCloseAdapter)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library.string() + " / " + c.name);
    WintunAdapter adapter;
    EXPECT_FALSE(adapter.Create(c.library, c.name, nullptr));
    EXPECT_EQ(adapter.lastError().rfind(c.expectedText, 0), 0u) << adapter.lastError();
    // The build without the open call does load before it is refused, so this also checks that the
    // refusal unloads it.
    EXPECT_FALSE(Loaded(FakeWintun()));
    EXPECT_FALSE(Loaded(FakeWintunWithoutOpen()));
  }
  // That build does export WintunCreateAdapter, so an empty record shows the exports are checked
  // before any is called.
  EXPECT_TRUE(Env(L"FAKE_WINTUN_CREATED").empty());
}

TEST_F(WintunAdapterTest, TunDevicesHoldOneAdapterPerName) {
  WintunTunDevices devices(FakeWintun());
  ASSERT_TRUE(devices.createPersistent("Korvanta").ok());
  EXPECT_EQ(devices.deviceNode("Korvanta"), kGuid);
  // Taken over, not made twice.
  EXPECT_TRUE(devices.createPersistent("Korvanta").ok());
  EXPECT_EQ(Closed(), 0);

  EXPECT_TRUE(devices.remove("Korvanta").ok());
  EXPECT_EQ(Closed(), 1);
  EXPECT_TRUE(devices.deviceNode("Korvanta").empty());
  // The name was forgotten with the first removal, so a second one reports that there is no such
  // device.
  EXPECT_EQ(devices.remove("Korvanta").code, ENODEV);
}

TEST_F(WintunAdapterTest, TunDevicesSayWhyCreatingFailed) {
  WintunTunDevices missing(BuiltFile(std::string(KORVANTA_FAKE_WINTUN) + ".missing.dll"));
  const SysStatus noLibrary = missing.createPersistent("Korvanta");
  EXPECT_EQ(noLibrary.code, ENOENT);
  EXPECT_EQ(noLibrary.message.rfind("LoadLibrary(wintun.dll) failed", 0), 0u) << noLibrary.message;

  // The library is good here, so the next two errors come from the name and from the create call.
  WintunTunDevices devices(FakeWintun());
  EXPECT_EQ(devices.createPersistent("").code, EINVAL);
  SetEnv(L"FAKE_WINTUN_CREATE_ERROR", L"0x80070005");
  const SysStatus refused = devices.createPersistent("Korvanta");
  EXPECT_EQ(refused.code, EIO);
  EXPECT_EQ(refused.message.rfind("WintunCreateAdapter failed", 0), 0u) << refused.message;
  // A failed creation must not leave an entry behind under the name.
  EXPECT_TRUE(devices.deviceNode("Korvanta").empty());
}

}  // namespace
}  // namespace korvanta::win
