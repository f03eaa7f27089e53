#pragma once

#include <string_view>

// The archive page's status lines, one per outcome.
namespace quillix::archive_texts {

inline constexpr std::string_view missingGroup = "先在设备与同步中连接设备组";
inline constexpr std::string_view queueFull = "本机归档空间已满，输入仍可正常使用";
inline constexpr std::string_view authorizationChanged = "授权已变化，请重新连接并确认本设备设置";
inline constexpr std::string_view invalidServer = "请填写有效的 HTTPS 归档服务器地址";
inline constexpr std::string_view groupNotAllowed = "本组尚未允许归档，请先开启组归档";
inline constexpr std::string_view unavailableWhileOn = "归档暂不可用，现有记录已保留，输入不受影响";
inline constexpr std::string_view stillOff = "本机记录保持关闭；服务器操作未完成，可重试";

inline constexpr std::string_view connected = "已连接，归档仍由组和本设备分别控制";
inline constexpr std::string_view groupAllowed = "本组允许归档；每台设备仍需单独开启";
inline constexpr std::string_view groupClosed = "本组归档已关闭";
inline constexpr std::string_view deviceStopped = "已停止本设备归档，未上传记录已隔离保留";
inline constexpr std::string_view deviceStarted = "已开启；服务器将保存所选来源的完整明文";
inline constexpr std::string_view settingsSaved = "设置已保存，记录保持关闭";
inline constexpr std::string_view paused = "已暂停；恢复后只记录新的内容";
inline constexpr std::string_view resumed = "已恢复，旧待发记录仍隔离保留";

}  // namespace quillix::archive_texts
