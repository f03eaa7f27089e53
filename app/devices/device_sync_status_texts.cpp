#include "app/devices/device_sync_status_texts.h"

#include <optional>

#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/failure.h"
#include "platform/http/http_error.h"

namespace quillix {
namespace {

// What the texts tell apart of a failure.
struct Cause {
  std::optional<PairingError> pairing;
  std::optional<ReplicaStoreError> store;
  std::optional<int> relayStatus;  // the relay's answer, for `httpStatus` only
  std::optional<http::HttpError> network;
};

Cause causeOf(const std::exception_ptr& failure) {
  Cause cause;
  try {
    std::rethrow_exception(failure);
  } catch (const Failure<PairingError>& error) {
    cause.pairing = error.error();
  } catch (const Failure<ReplicaStoreError>& error) {
    cause.store = error.error();
  } catch (const Failure<RelayClientError>& error) {
    if (error.error() == RelayClientError::httpStatus) {
      const auto* withStatus = dynamic_cast<const RelayClientFailure*>(&error);
      cause.relayStatus = withStatus != nullptr ? withStatus->status() : 0;
    }
  } catch (const Failure<http::HttpError>& error) {
    cause.network = error.error();
  } catch (...) {
  }
  return cause;
}

}  // namespace

std::string backgroundFailureText(const std::exception_ptr& failure) {
  const Cause cause = causeOf(failure);
  if (cause.pairing == PairingError::expired) return "连接已超时，请重新扫码或输入新的接入码";
  if (cause.network == http::HttpError::timedOut) return "连接服务器超时，将自动重试";
  if (cause.network) return "暂时无法连接服务器，将自动重试";
  if (cause.relayStatus == 409) return "设备组正在更新，将自动重试";
  return "配对暂未完成，将自动重试；也可重新生成接入码";
}

std::string actionFailureText(const std::exception_ptr& failure) {
  const Cause cause = causeOf(failure);
  if (cause.store == ReplicaStoreError::sharingDisabled) return "";
  if (cause.store == ReplicaStoreError::quota) return "本机存储已达上限，现有数据已保留";
  if (cause.relayStatus == 403 || cause.relayStatus == 404) return "接入码无效或已使用，请重新生成";
  if (cause.relayStatus == 429) return "尝试过于频繁，请稍后重试";
  if (cause.relayStatus) return "连接失败，可重试";
  if (cause.pairing == PairingError::expired) return "邀请已过期，请重新发送加入请求";
  return "操作未完成，数据已保留，可重试";
}

}  // namespace quillix
