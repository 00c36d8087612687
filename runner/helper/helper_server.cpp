/*
 * An acceptor thread takes connections one at a time, has each caller's identity checked and
 * passes the connection to the hub or to refuse(). refuse() posts the rest to the event thread,
 * where the refused callers are recorded, so that bookkeeping needs no mutex. Posted tasks and
 * stream callbacks reach the server through a weak pointer, not through this.
 */
#include "runner/helper/helper_server.h"

#include "channel/standard_method_codec.h"
#include "runner/vpn/vpn_host.h"

namespace korvanta {

namespace {

constexpr std::size_t kMaxRefusedAtOnce = 8;

}  // namespace

HelperServer::HelperServer(ClientHub& hub, std::shared_ptr<TaskRunner> events, HelperAccess access,
                           LogCallback log)
    : hub_(hub), events_(std::move(events)), access_(std::move(access)), log_(std::move(log)) {}

HelperServer::~HelperServer() {
  // Dropped first: tasks still queued and end-of-stream callbacks then fail to lock their weak
  // pointer and leave refused_ alone.
  self_.reset();
  // Makes accept() return null without an error, which ends acceptLoop(); otherwise the join below
  // could wait forever.
  if (listener_) listener_->shutdown();
  if (acceptor_.joinable()) acceptor_.join();
  refused_.clear();
}

bool HelperServer::listen(const std::string& socketPath, std::string& error) {
  SysStatus status;
  listener_ = ListenLocalSocket({socketPath, access_.groupId}, status);
  if (!listener_) {
    error = FormatSysError("cannot listen on " + socketPath, status);
    return false;
  }
  acceptor_ = std::thread(&HelperServer::acceptLoop, this);
  return true;
}

void HelperServer::acceptLoop() {
  while (true) {
    SysStatus error;
    std::unique_ptr<LocalSocketConnection> connection = listener_->accept(error);
    if (!connection) {
      if (error.ok()) return;  // shut down
      log_(FormatSysError("accept failed", error));
      continue;
    }
    const std::optional<PeerIdentity> peer = connection->peer();
    if (!peer) {
      log_("refused a caller the system could not identify");
      continue;  // closed as it goes
    }
    const CallerVerdict verdict = CheckCaller(*peer, access_);
    if (!verdict.admitted) {
      log_("refused " + verdict.who + " (" + verdict.reason + ")");
      refuse(std::move(connection), verdict.refusal);
      continue;
    }
    log_("client " + verdict.who + " attached");
    hub_.attach(std::make_unique<StreamMessenger>(std::move(connection), events_));
  }
}

void HelperServer::refuse(std::unique_ptr<LocalSocketConnection> connection, const std::string& text) {
  // The shared_ptr around the unique_ptr keeps the lambda copyable while the task can still move
  // the messenger out.
  auto messenger = std::make_shared<std::unique_ptr<StreamMessenger>>(
      std::make_unique<StreamMessenger>(std::move(connection), events_));
  events_->post([weak = std::weak_ptr<HelperServer*>(self_), messenger, text] {
    const auto self = weak.lock();
    if (!self) return;
    HelperServer& server = **self;
    const std::uint64_t id = ++server.lastRefused_;
    StreamMessenger& refused = **messenger;
    // Whatever it asks first is answered with the refusal; then the stream ends.
    const BinaryMessageHandler answer = [&refused, text](const MessageBytes&, BinaryReply reply) {
      reply(StandardMethodCodec::encodeErrorEnvelope(kPermissionDenied, text));
      refused.close();
    };
    // Both channels get the same answer, since the caller may begin with a method call or with a
    // listen.
    refused.setMessageHandler(VpnHost::kMethodChannel, answer);
    refused.setMessageHandler(VpnHost::kEventChannel, answer);
    refused.start([weak, id](const std::string&) {
      if (const auto self = weak.lock()) (*self)->refused_.erase(id);
    });
    // Ids only grow, so begin() is the oldest caller: with 1 to 8 still present, adding 9 drops 1.
    server.refused_.emplace(id, std::move(*messenger));
    while (server.refused_.size() > kMaxRefusedAtOnce) server.refused_.erase(server.refused_.begin());
  });
}

}  // namespace korvanta
