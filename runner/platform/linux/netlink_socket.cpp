/*
 * Opens a libnl route socket and reports the outcome of calls on it with the kernel's own errno
 * where there is one. The error callback set up in the constructor stores the kernel's answer in
 * kernelErrno_; statusOf reads and clears it, or else translates libnl's code. Callers check
 * openStatus before using get(), which is null after a failed open, and call statusOf after one
 * libnl call and before the next.
 */
#include "runner/platform/linux/netlink_socket.h"

#include <linux/netlink.h>
#include <netlink/errno.h>
#include <netlink/handlers.h>
#include <netlink/netlink.h>
#include <netlink/socket.h>

#include <cerrno>
#include <cstdlib>

namespace korvanta {
namespace {

// Keeps the kernel's errno, which libnl would fold into one of its own codes, and then
// lets libnl fail the call as usual.
int rememberKernelError(sockaddr_nl*, nlmsgerr* error, void* arg) {
  *static_cast<int*>(arg) = std::abs(error->error);
  return NL_STOP;
}

}  // namespace

NetlinkSocket::NetlinkSocket() {
  socket_ = nl_socket_alloc();
  if (socket_ == nullptr) {
    openStatus_ = SysStatus::fromErrno(ENOMEM);
    return;
  }
  // libnl keeps the address of kernelErrno_, so this object must stay where it is while the socket
  // lives; a copy would leave the callback writing into the old one.
  int rc = nl_socket_modify_err_cb(socket_, NL_CB_CUSTOM, rememberKernelError, &kernelErrno_);
  if (rc >= 0) rc = nl_connect(socket_, NETLINK_ROUTE);
  if (rc < 0) {
    openStatus_ = SysStatus::fromErrno(ErrnoFromNetlinkError(rc));
    nl_socket_free(socket_);
    // Keeps the destructor from freeing the socket a second time.
    socket_ = nullptr;
  }
}

NetlinkSocket::~NetlinkSocket() {
  if (socket_ != nullptr) nl_socket_free(socket_);
}

SysStatus NetlinkSocket::statusOf(int libnlResult) {
  // Taken and cleared on success too, so that an old error is not blamed on a later call.
  const int kernelErrno = kernelErrno_;
  kernelErrno_ = 0;
  if (libnlResult >= 0) return SysStatus::success();
  return SysStatus::fromErrno(kernelErrno != 0 ? kernelErrno : ErrnoFromNetlinkError(libnlResult));
}

int ErrnoFromNetlinkError(int libnlError) {
  switch (std::abs(libnlError)) {
    case NLE_SUCCESS: return 0;
    case NLE_INTR: return EINTR;
    case NLE_BAD_SOCK: return EBADF;
    case NLE_AGAIN: return EAGAIN;
    case NLE_NOMEM: return ENOMEM;
    case NLE_EXIST: return EEXIST;
    case NLE_INVAL: return EINVAL;
    case NLE_RANGE: return ERANGE;
    case NLE_MSGSIZE: return EMSGSIZE;
    case NLE_OPNOTSUPP: return EOPNOTSUPP;
    case NLE_AF_NOSUPPORT: return EAFNOSUPPORT;
    // Shares its errno with NLE_NODEV below, so callers cannot tell the two apart.
    case NLE_OBJ_NOTFOUND: return ENODEV;
    case NLE_NOATTR: return ENOENT;
    case NLE_MISSING_ATTR: return EINVAL;
    case NLE_AF_MISMATCH: return EAFNOSUPPORT;
    case NLE_SEQ_MISMATCH: return EPROTO;
    case NLE_MSG_OVERFLOW: return EOVERFLOW;
    case NLE_MSG_TRUNC: return EMSGSIZE;
    case NLE_NOADDR: return EADDRNOTAVAIL;
    case NLE_SRCRT_NOSUPPORT: return EOPNOTSUPP;
    case NLE_MSG_TOOSHORT: return EPROTO;
    case NLE_MSGTYPE_NOSUPPORT: return EOPNOTSUPP;
    case NLE_OBJ_MISMATCH: return EINVAL;
    case NLE_NOCACHE: return ENOENT;
    case NLE_BUSY: return EBUSY;
    case NLE_PROTO_MISMATCH: return EPROTONOSUPPORT;
    case NLE_NOACCESS: return EACCES;
    case NLE_PERM: return EPERM;
    case NLE_PKTLOC_FILE: return ENOENT;
    case NLE_PARSE_ERR: return EPROTO;
    case NLE_NODEV: return ENODEV;
    case NLE_IMMUTABLE: return EPERM;
    case NLE_DUMP_INTR: return EINTR;
    case NLE_ATTRSIZE: return EMSGSIZE;
    default: return EIO;  // NLE_FAILURE and codes newer than this list
  }
}

}  // namespace korvanta
