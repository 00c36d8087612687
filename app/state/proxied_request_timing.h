#pragma once
// Times one HTTP(S) GET sent through a local SOCKS5 proxy: from the request to its
// complete answer, whatever the status. The host name goes to the proxy unresolved.
#include <QCoroTask>
#include <QUrl>
#include <QtGlobal>
#include <chrono>

namespace korvanta::app {

// Whole milliseconds; ServerNode::kLatencyTimedOut when no answer came within `timeout`,
// ServerNode::kLatencyFailed when the exchange failed otherwise. Never throws.
QCoro::Task<int> timeRequestThroughSocks(quint16 proxyPort, QUrl url, std::chrono::milliseconds timeout);

}  // namespace korvanta::app
