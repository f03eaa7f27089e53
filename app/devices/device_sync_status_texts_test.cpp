#include "app/devices/device_sync_status_texts.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "kit/identity/pairing/pairing_error.h"
#include "kit/identity/replica/replica_store_error.h"
#include "kit/relay/relay_client_error.h"
#include "platform/failure.h"
#include "platform/http/http_error.h"

namespace quillix {
namespace {

struct Case {
  const char* name;
  std::exception_ptr failure;
  const char* text;
};

std::exception_ptr relayStatus(int status) {
  return std::make_exception_ptr(RelayClientFailure(RelayClientError::httpStatus, status));
}
std::exception_ptr network(http::HttpError error) { return std::make_exception_ptr(http::HttpFailure(error, 7)); }
template <typename Error>
std::exception_ptr failure(Error error) {
  return std::make_exception_ptr(Failure<Error>(error));
}

TEST(DeviceSyncStatusTexts, BackgroundCycles) {
  const Case cases[] = {
      {"expired pairing", failure(PairingError::expired), "连接已超时，请重新扫码或输入新的接入码"},
      {"malformed pairing", failure(PairingError::malformed), "配对暂未完成，将自动重试；也可重新生成接入码"},
      {"time-out", network(http::HttpError::timedOut), "连接服务器超时，将自动重试"},
      {"no connection", network(http::HttpError::couldNotConnect), "暂时无法连接服务器，将自动重试"},
      {"TLS", network(http::HttpError::tls), "暂时无法连接服务器，将自动重试"},
      {"cancelled exchange", network(http::HttpError::cancelled), "暂时无法连接服务器，将自动重试"},
      {"relay 409", relayStatus(409), "设备组正在更新，将自动重试"},
      {"relay 500", relayStatus(500), "配对暂未完成，将自动重试；也可重新生成接入码"},
      {"relay 404", relayStatus(404), "配对暂未完成，将自动重试；也可重新生成接入码"},
      {"relay without status", failure(RelayClientError::httpStatus), "配对暂未完成，将自动重试；也可重新生成接入码"},
      {"invalid answer", failure(RelayClientError::invalidResponse), "配对暂未完成，将自动重试；也可重新生成接入码"},
      {"store quota", failure(ReplicaStoreError::quota), "配对暂未完成，将自动重试；也可重新生成接入码"},
      {"anything else", std::make_exception_ptr(std::runtime_error("x")),
       "配对暂未完成，将自动重试；也可重新生成接入码"},
  };
  for (const Case& c : cases) EXPECT_EQ(backgroundFailureText(c.failure), c.text) << c.name;
}

TEST(DeviceSyncStatusTexts, Actions) {
  const Case cases[] = {
      {"sharing off", failure(ReplicaStoreError::sharingDisabled), "共享已关闭，操作未执行"},
      {"store quota", failure(ReplicaStoreError::quota), "本机存储已达上限，现有数据已保留"},
      {"database", std::make_exception_ptr(ReplicaDatabaseFailure(13)), "操作未完成，数据已保留，可重试"},
      {"missing group", failure(ReplicaStoreError::missingGroup), "操作未完成，数据已保留，可重试"},
      {"relay 403", relayStatus(403), "接入码无效或已使用，请重新生成"},
      {"relay 404", relayStatus(404), "接入码无效或已使用，请重新生成"},
      {"relay 429", relayStatus(429), "尝试过于频繁，请稍后重试"},
      {"relay 409", relayStatus(409), "连接失败，可重试"},
      {"relay 500", relayStatus(500), "连接失败，可重试"},
      {"refused endpoint", failure(RelayClientError::invalidEndpoint), "服务器地址无效，请输入以 https:// 开头的服务器地址"},
      {"not a relay's answer", failure(RelayClientError::invalidResponse), "服务器的回答无法识别，请检查服务器地址"},
      {"expired invitation", failure(PairingError::expired), "邀请已过期，请重新发送加入请求"},
      {"malformed code", failure(PairingError::malformed), "操作未完成，数据已保留，可重试"},
      {"time-out", network(http::HttpError::timedOut), "连接服务器超时，请检查服务器地址和网络后重试"},
      {"no connection", network(http::HttpError::couldNotConnect), "无法连接服务器，请检查服务器地址和网络后重试"},
      {"broken stream", network(http::HttpError::brokenStream), "无法连接服务器，请检查服务器地址和网络后重试"},
      {"TLS", network(http::HttpError::tls), "无法验证服务器的安全证书，请检查服务器地址"},
      {"cancelled exchange", network(http::HttpError::cancelled), "操作未完成，数据已保留，可重试"},
      {"anything else", std::make_exception_ptr(std::runtime_error("x")), "操作未完成，数据已保留，可重试"},
  };
  for (const Case& c : cases) EXPECT_EQ(actionFailureText(DeviceSyncActionKind::joining, c.failure), c.text) << c.name;
}

// The address the user typed is what a failed founding most often comes down to.
TEST(DeviceSyncStatusTexts, GroupCreationSaysWhyTheServerDidNotTakeTheGroup) {
  const Case cases[] = {
      {"no connection", network(http::HttpError::couldNotConnect), "无法连接服务器，请检查服务器地址和网络后重试"},
      {"relay 404", relayStatus(404), "服务器拒绝建立设备组，请检查服务器地址"},
      {"relay 500", relayStatus(500), "服务器拒绝建立设备组（状态 500），请检查服务器地址或稍后重试"},
      {"relay 409", relayStatus(409), "服务器拒绝建立设备组（状态 409），请检查服务器地址或稍后重试"},
      {"relay 429", relayStatus(429), "尝试过于频繁，请稍后重试"},
      {"refused endpoint", failure(RelayClientError::invalidEndpoint), "服务器地址无效，请输入以 https:// 开头的服务器地址"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(actionFailureText(DeviceSyncActionKind::groupCreation, c.failure), c.text) << c.name;
  }
  // Without an address of the user's own, a missing one is no typing error.
  EXPECT_EQ(actionFailureText(DeviceSyncActionKind::invitation,
                              std::make_exception_ptr(RelayClientFailure(RelayClientError::invalidEndpoint))),
            "操作未完成，数据已保留，可重试");
}

TEST(DeviceSyncStatusTexts, LastingSyncFailures) {
  const Case cases[] = {
      {"time-out", network(http::HttpError::timedOut), "连接服务器超时，将自动重试"},
      {"no connection", network(http::HttpError::couldNotConnect), "暂时无法连接服务器，将自动重试"},
      {"relay 409", relayStatus(409), "设备组正在更新，将自动重试"},
      {"relay 403", relayStatus(403), "同步暂未完成，将自动重试"},
      {"store quota", failure(ReplicaStoreError::quota), "同步暂未完成，将自动重试"},
  };
  for (const Case& c : cases) EXPECT_EQ(lastingSyncFailureText(c.failure), c.text) << c.name;
}

}  // namespace
}  // namespace quillix
