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
  std::optional<RelayClientError> relay;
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
    cause.relay = error.error();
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

namespace {

// The failures that a later attempt may well get past by itself.
std::optional<std::string> passingFailureText(const Cause& cause) {
  if (cause.network == http::HttpError::timedOut) return "连接服务器超时，将自动重试";
  if (cause.network) return "暂时无法连接服务器，将自动重试";
  if (cause.relayStatus == 409) return "设备组正在更新，将自动重试";
  return std::nullopt;
}

}  // namespace

std::string backgroundFailureText(const std::exception_ptr& failure) {
  const Cause cause = causeOf(failure);
  if (cause.pairing == PairingError::expired) return "连接已超时，请重新扫码或输入新的接入码";
  return passingFailureText(cause).value_or("配对暂未完成，将自动重试；也可重新生成接入码");
}

std::string lastingSyncFailureText(const std::exception_ptr& failure) {
  return passingFailureText(causeOf(failure)).value_or("同步暂未完成，将自动重试");
}

namespace {

// A relay that refuses (403) or does not know (404) what this action named.
std::string refusalText(DeviceSyncActionKind kind) {
  switch (kind) {
    case DeviceSyncActionKind::joining:
      return "接入码无效或已使用，请重新生成";
    case DeviceSyncActionKind::groupCreation:
      return "服务器拒绝建立设备组，请检查服务器地址";
    case DeviceSyncActionKind::invitation:
      return "服务器拒绝了邀请，请确认本机仍可管理设备组";
    case DeviceSyncActionKind::synchronization:
      return "服务器拒绝同步，请确认本机仍在设备组中";
    case DeviceSyncActionKind::removal:
      return "未能移除该设备，请确认本机仍可管理设备组";
    case DeviceSyncActionKind::leaving:
      return "服务器拒绝退出请求，本机资料未清除，可重试";
    case DeviceSyncActionKind::cloudLearning:
      return "服务器拒绝按组优化词频，可稍后重试";
    case DeviceSyncActionKind::refresh:
      break;
  }
  return "连接失败，可重试";
}

// A server that never answered, or answered in a way no relay does: the
// user's first thought should be the address they typed.
std::optional<std::string> unreachedText(DeviceSyncActionKind kind, const Cause& cause) {
  const bool typed = kind == DeviceSyncActionKind::groupCreation || kind == DeviceSyncActionKind::joining;
  if (typed && cause.relay == RelayClientError::invalidEndpoint) {
    return "服务器地址无效，请输入以 https:// 开头的服务器地址";
  }
  if (typed && cause.relay == RelayClientError::invalidResponse) return "服务器的回答无法识别，请检查服务器地址";
  if (!cause.network || cause.network == http::HttpError::cancelled) return std::nullopt;
  if (cause.network == http::HttpError::timedOut) return "连接服务器超时，请检查服务器地址和网络后重试";
  if (cause.network == http::HttpError::tls) return "无法验证服务器的安全证书，请检查服务器地址";
  return "无法连接服务器，请检查服务器地址和网络后重试";
}

}  // namespace

std::string actionFailureText(DeviceSyncActionKind kind, const std::exception_ptr& failure) {
  const Cause cause = causeOf(failure);
  if (cause.store == ReplicaStoreError::sharingDisabled) return "共享已关闭，操作未执行";
  if (cause.store == ReplicaStoreError::quota) return "本机存储已达上限，现有数据已保留";
  if (cause.relayStatus == 403 || cause.relayStatus == 404) return refusalText(kind);
  if (cause.relayStatus == 429) return "尝试过于频繁，请稍后重试";
  if (cause.relayStatus && kind == DeviceSyncActionKind::groupCreation) {
    return "服务器拒绝建立设备组（状态 " + std::to_string(*cause.relayStatus) + "），请检查服务器地址或稍后重试";
  }
  if (cause.relayStatus) return "连接失败，可重试";
  if (cause.pairing == PairingError::expired) return "邀请已过期，请重新发送加入请求";
  return unreachedText(kind, cause).value_or("操作未完成，数据已保留，可重试");
}

}  // namespace quillix
