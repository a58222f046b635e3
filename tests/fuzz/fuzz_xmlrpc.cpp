// SAMP's XML-RPC bodies from random bytes: a call or a response either reads
// or is refused with a message, and what reads survives being written and
// read again unchanged.
#include <cstdint>
#include <cstdlib>

#include "links/xmlrpc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QString error;
  vv::XmlRpcCall call;
  if (vv::xmlRpcCallFromBytes(body, &call, &error)) {
    vv::XmlRpcCall again;
    QString againError;
    if (!vv::xmlRpcCallFromBytes(vv::xmlRpcCallToBytes(call.method, call.params), &again,
                                 &againError) ||
        again.method != call.method || again.params != call.params)
      std::abort();
  } else if (error.isEmpty()) {
    std::abort();
  }
  error.clear();
  vv::XmlRpcResponse response;
  if (vv::xmlRpcResponseFromBytes(body, &response, &error)) {
    if (!response.fault) {
      vv::XmlRpcResponse again;
      QString againError;
      if (!vv::xmlRpcResponseFromBytes(vv::xmlRpcResponseToBytes(response.value), &again,
                                       &againError) ||
          again.fault || again.value != response.value)
        std::abort();
    }
  } else if (error.isEmpty()) {
    std::abort();
  }
  return 0;
}
