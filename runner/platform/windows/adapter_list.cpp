/*
 * Fetches the adapter records into a buffer the caller owns; FirstAdapter points into that buffer,
 * so the QueryBuffer must outlive the pointer.
 */
#include "runner/platform/windows/adapter_list.h"

namespace korvanta::win {

QueryBuffer ReadAdapterList() {
  return QueryGrowing([](void* buffer, ULONG* size) {
    return GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, static_cast<IP_ADAPTER_ADDRESSES*>(buffer), size);
  });
}

const IP_ADAPTER_ADDRESSES* FirstAdapter(const QueryBuffer& list) {
  if (list.code != ERROR_SUCCESS || list.storage.empty()) return nullptr;
  return static_cast<const IP_ADAPTER_ADDRESSES*>(list.data());
}

}  // namespace korvanta::win
