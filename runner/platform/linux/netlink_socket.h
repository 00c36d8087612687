#pragma once

// A connected NETLINK_ROUTE socket through libnl, opened for one call. A netlink socket
// belongs to the network namespace of the thread that opens it, so opening one per call
// makes every call act on the namespace its caller is in.

#include <string>

#include "runner/platform/sys_status.h"

struct nl_sock;

namespace korvanta {

class NetlinkSocket {
 public:
  NetlinkSocket();
  ~NetlinkSocket();
  NetlinkSocket(const NetlinkSocket&) = delete;
  NetlinkSocket& operator=(const NetlinkSocket&) = delete;

  // Success, or why the socket could not be opened.
  const SysStatus& openStatus() const { return openStatus_; }
  nl_sock* get() const { return socket_; }

  // The outcome of a libnl call made on this socket: success for a result >= 0, else the
  // errno the kernel answered with (libnl keeps only a coarse code of its own), or the
  // libnl code translated when the failure happened before the kernel answered.
  SysStatus statusOf(int libnlResult);

 private:
  nl_sock* socket_ = nullptr;
  SysStatus openStatus_;
  int kernelErrno_ = 0;  // from the last NLMSG_ERROR the kernel sent, 0 when none
};

// The errno that matches a libnl error code (NLE_EXIST → EEXIST, …); accepts the code
// with either sign.
int ErrnoFromNetlinkError(int libnlError);

}  // namespace korvanta
