// The configuration window's own texts in the languages it speaks (Chinese, English, Russian); the camera's
// catalogue brings the titles of its sections and fields itself. Any other language code gets English.
#pragma once

#include <string>

namespace camsdk::config {

enum class Txt {
  Loading,
  CatalogueError,
  UserLine,
  Save,
  Refresh,
  Saved,
  SaveFailed,
  ReadFailed,
  RequestFailed,
  NotRead,
  NotWhole,
  OutOfRange,
  TooLong,
  NoChoice,
  Ptz,
  Preview,
  Maintenance,
  Speed,
  Preset,
  PresetGo,
  PresetSet,
  PresetDelete,
  ZoomIn,
  ZoomOut,
  PreviewFailed,
  PreviewWaiting,
  Reboot,
  Format,
  Upgrade,
  ExportConfig,
  ImportConfig,
  ConfirmReboot,
  ConfirmFormat,
  ConfirmUpgrade,
  Rebooting,
  Formatting,
  Uploading,
  UploadDone,
  Downloading,
  DownloadDone,
  DownloadFailed,
  FormatDone,
  CameraOffline,
  CameraOnline,
  FirmwareFilter,
  ConfigFilter,
  Count
};

// The text in the language ("zh-cn", "en-us", "ru-ru"; compared without case).
const wchar_t* Text(const std::string& language, Txt id);

}  // namespace camsdk::config
