#pragma once
// Running the stand-in Xray core from tests: where the binary is, the configuration the
// app writes (the builder's expected output with a VLESS REALITY outbound), and waiting
// for a line in a child's output.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "tests/integration/support/child_process.h"

namespace korvanta::test_support {

inline std::filesystem::path standinBinary() {
  return std::filesystem::path(KORVANTA_BINARY_DIR) / "tools" / "xray-standin";
}

inline nlohmann::ordered_json readJsonFixture(const std::string& relativePath) {
  std::ifstream in(std::filesystem::path(KORVANTA_TEST_DATA_DIR) / relativePath);
  return nlohmann::ordered_json::parse(in);
}

// Tun inbound "tun-in" (name "korvanta", MTU 1400, gateways 172.19.0.1/30 and
// fd00:1234::1/64), SOCKS and HTTP inbounds, the "api" inbound on 127.0.0.1:10085,
// outbounds proxy, direct and dnsOut, statistics for every inbound and outbound.
inline nlohmann::ordered_json appXrayConfig() {
  auto config = readJsonFixture("unit/app/vpn/fixtures/xray_config_expected.json");
  config["outbounds"][0] = readJsonFixture("unit/app/vpn/fixtures/vless_outbound.json");
  return config;
}

// Polls the child's output until it holds `text`; false when the child ended or `limit`
// passed first.
inline bool waitForOutput(ChildProcess& child, const std::string& text,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (child.output().find(text) != std::string::npos) return true;
    if (!child.running() || std::chrono::steady_clock::now() >= deadline)
      return child.output().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Waits for the child to end by itself; false when it is still running at `limit`.
inline bool waitForEnd(ChildProcess& child,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (child.running()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

inline constexpr const char* kStartedLine = "[Warning] core: Xray ";

}  // namespace korvanta::test_support
