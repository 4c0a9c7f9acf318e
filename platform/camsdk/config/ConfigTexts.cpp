/*
 * Holds the window's fixed texts as a table with one row per Txt value and one column per
 * language. Text picks the row by the enumerator's number and the column by the first two letters
 * of the language code. The table and the enum in the header are tied together by position, so
 * both have to change together.
 */
#include "platform/camsdk/config/ConfigTexts.h"

#include <strings.h>

namespace camsdk::config {
namespace {

// One text in its three languages. Where a text holds placeholders, all three must have the same
// ones in the same order, since the caller passes one argument list whatever the language: %ls
// takes a wide string, %d an int, %lld a long long, and %% prints a percent sign. The range text,
// for example, gets a title and then two long long values.
struct Row {
  const wchar_t* zh;
  const wchar_t* en;
  const wchar_t* ru;
};

// In the order of Txt.
const Row kRows[] = {
    {L"正在读取摄像机配置…", L"Reading the camera's configuration…", L"Чтение конфигурации камеры…"},
    {L"无法读取摄像机的配置目录：%ls", L"The camera's configuration catalogue could not be read: %ls",
     L"Не удалось прочитать каталог конфигурации камеры: %ls"},
    {L"用户：%ls（%ls）", L"User: %ls (%ls)", L"Пользователь: %ls (%ls)"},
    {L"保存", L"Save", L"Сохранить"},
    {L"刷新", L"Refresh", L"Обновить"},
    {L"已保存", L"Saved", L"Сохранено"},
    {L"摄像机拒绝了设置（状态 %d）", L"The camera refused the settings (status %d)",
     L"Камера отклонила настройки (статус %d)"},
    {L"读取失败（状态 %d）", L"Reading failed (status %d)", L"Чтение не удалось (статус %d)"},
    {L"请求未能发送（%d）", L"The request could not be sent (%d)", L"Запрос не отправлен (%d)"},
    {L"尚未读取当前配置", L"The current settings have not been read yet", L"Текущие настройки ещё не прочитаны"},
    {L"%ls：请输入整数", L"%ls: enter a whole number", L"%ls: введите целое число"},
    {L"%ls：取值范围 %lld 至 %lld", L"%ls: allowed values are %lld to %lld", L"%ls: допустимо от %lld до %lld"},
    {L"%ls：最多 %d 字节", L"%ls: at most %d bytes", L"%ls: не более %d байт"},
    {L"%ls：请选择一项", L"%ls: choose one of the values", L"%ls: выберите значение"},
    {L"云台", L"PTZ", L"PTZ"},
    {L"预览", L"Preview", L"Просмотр"},
    {L"维护", L"Maintenance", L"Обслуживание"},
    {L"速度", L"Speed", L"Скорость"},
    {L"预置点", L"Preset", L"Предустановка"},
    {L"调用", L"Go to", L"Перейти"},
    {L"设置", L"Set", L"Задать"},
    {L"删除", L"Delete", L"Удалить"},
    {L"变倍+", L"Zoom +", L"Зум +"},
    {L"变倍-", L"Zoom −", L"Зум −"},
    {L"无法打开预览（%d）", L"The preview could not be opened (%d)", L"Не удалось открыть просмотр (%d)"},
    {L"等待视频…", L"Waiting for video…", L"Ожидание видео…"},
    {L"重启", L"Reboot", L"Перезагрузить"},
    {L"格式化存储", L"Format storage", L"Форматировать"},
    {L"升级", L"Upgrade", L"Обновить ПО"},
    {L"导出配置", L"Export configuration", L"Экспорт конфигурации"},
    {L"导入配置", L"Import configuration", L"Импорт конфигурации"},
    {L"确定要重启摄像机吗？", L"Reboot the camera?", L"Перезагрузить камеру?"},
    {L"格式化将删除摄像机存储上的所有录像，确定吗？", L"Formatting erases every recording on the camera. Go on?",
     L"Форматирование удалит все записи на камере. Продолжить?"},
    {L"升级期间摄像机将重启，确定吗？", L"The camera restarts during the upgrade. Go on?",
     L"Во время обновления камера перезапустится. Продолжить?"},
    {L"摄像机正在重启…", L"The camera is rebooting…", L"Камера перезагружается…"},
    {L"正在格式化…", L"Formatting…", L"Форматирование…"},
    {L"正在上传：%d%%", L"Uploading: %d%%", L"Передача: %d%%"},
    {L"上传完成，摄像机正在应用", L"Upload finished; the camera applies it", L"Передача завершена, камера применяет"},
    {L"正在下载：%d%%", L"Downloading: %d%%", L"Загрузка: %d%%"},
    {L"配置已保存", L"Configuration file saved", L"Файл конфигурации сохранён"},
    {L"下载失败", L"The download failed", L"Загрузка не удалась"},
    {L"存储已格式化", L"The storage is formatted", L"Хранилище отформатировано"},
    {L"摄像机离线", L"The camera is offline", L"Камера не в сети"},
    {L"摄像机在线", L"The camera is online", L"Камера в сети"},
    {L"固件文件|*.bin;*.img;*.pkg|所有文件|*.*||", L"Firmware|*.bin;*.img;*.pkg|All files|*.*||",
     L"Прошивка|*.bin;*.img;*.pkg|Все файлы|*.*||"},
    {L"配置文件|*.xml|所有文件|*.*||", L"Configuration|*.xml|All files|*.*||",
     L"Конфигурация|*.xml|Все файлы|*.*||"},
};
// Stops the build when a row or an enumerator is added without its partner; Count has to stay last
// in Txt for this to work. It compares numbers alone, so the order of the rows must be kept by
// hand: two swapped rows would still compile and show each other's text.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == size_t(Txt::Count));

}  // namespace

// The id is used directly as an index, so it has to be a value before Count. The result points to
// a string literal: it stays valid for the whole run and must not be freed.
const wchar_t* Text(const std::string& language, Txt id) {
  const Row& row = kRows[size_t(id)];
  // Two letters are compared, without case, so "zh", "ZH-CN" and "zh-tw" all get Chinese. An empty
  // code matches neither language and falls through to English.
  if (strncasecmp(language.c_str(), "zh", 2) == 0) return row.zh;
  if (strncasecmp(language.c_str(), "ru", 2) == 0) return row.ru;
  return row.en;
}

}  // namespace camsdk::config
