// CAICfgFixPosDlg: the position correction page of the device tabs: the camera's temperature position block
// (block "TemptureFixPos", commands 2100 / 2101): the rectangle of the main-stream picture onto which the sub
// stream's picture maps, the face size and the distance. Both streams are shown side by side; a corner of the
// rectangle is set by its Select button and a click into the main-stream preview, or nudged 5 pixels at a time
// with the direction buttons (each nudge saves at once). A worker thread, CBlendImageThread, grabs the decoded
// frames of both previews about every 30 ms, converts them to 24-bit colour, blends the sub-stream picture into
// the rectangle of the main-stream picture and draws the composite, 320 x 240, in the page's bottom-right
// corner.
//
// Threads: the UI thread owns the page, its panes and controls; it publishes the rectangle and the client size
// to the blend thread as one set under a small lock. The blend thread uses only its own buffers, its memory
// contexts and the page's window context; SelectDevice and OnDestroy stop it and wait before they touch the
// previews.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/ThreadClass.h"
#include "client/devices/TempConfigModel.h"
#include "client/devices/pages/TempConfigPage.h"
#include "client/video/VideoDlg.h"
#include "platform/win/types.h"

class CAICfgFixPosDlg;

// The composite's worker: runs the owner page's BlendLoop while it runs.
class CBlendImageThread : public CThreadClass {
 public:
  explicit CBlendImageThread(CAICfgFixPosDlg* owner) : m_pOwner(owner) {}
  int Thread() override;

 private:
  CAICfgFixPosDlg* m_pOwner;
};

// What the blend thread reads of the page: the rectangle (main-stream pixels) and the page's client size.
struct BlendGeometry {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int clientWidth = 0;
  int clientHeight = 0;
};

// The player's copy of its current frame: (player, area, size in and out, width, height, luma line length) ->
// above 0 copied, -119993 the area is too small (the size says how big), else no frame.
typedef LONG (*YuvCaptureFn)(void* player, BYTE* area, LONG* size, LONG* width, LONG* height, LONG* stride);

// One stream's side of a blend pass: its frame area (growing on "too small" up to an 8K frame) and the last
// capture's size.
struct BlendSource {
  explicit BlendSource(size_t frameBytes) : area(frameBytes) {}
  // Captures the player's frame; true when a frame of positive size was taken and its header written. An area
  // that grew takes its frame on a later pass; a reported size beyond an 8K frame is logged and skipped.
  bool Capture(YuvCaptureFn capture, void* player);
  FrameArea area;
  LONG width = 0;
  LONG height = 0;
  LONG stride = 0;
};

class CAICfgFixPosDlg : public CTempConfigPage, public IMouseEventHandle {
  DECLARE_DYNAMIC(CAICfgFixPosDlg)

 public:
  static constexpr int kGetCommand = 2100;
  static constexpr int kSetCommand = 2101;
  static constexpr int kNudgeStep = 5;
  static constexpr size_t kMainFrameBytes = 3840u * 2160u * 3u / 2u;
  static constexpr size_t kSubFrameBytes = 1280u * 720u * 3u / 2u;
  static constexpr int kCompositeWidth = 320;
  static constexpr int kCompositeHeight = 240;

  CAICfgFixPosDlg(CWnd* parent, const wchar_t* language);
  ~CAICfgFixPosDlg() override;

  BOOL OnInitDialog() override;
  int LoadText() override;
  int Relayout() override;
  void OnDestroy() override;
  // Stops the blend thread, plays both streams of the device, asks for the block and starts the thread again.
  int SelectDevice(_DEVICE_INFO* device, bool sameItem) override;
  // Pane 1's messages: a click sets the pending corner.
  void OnMouseEvent(MSG* msg, int paneIndex) override;

  afx_msg void OnSave();
  afx_msg void OnSelectTopLeft();
  afx_msg void OnSelectBottomRight();
  afx_msg void OnNudgeUp();
  afx_msg void OnNudgeDown();
  afx_msg void OnNudgeLeft();
  afx_msg void OnNudgeRight();
  // The block the save sends, with the edits clamped and rewritten.
  std::string CollectBody();

  // The blend thread's body.
  int BlendLoop(CThreadClass* thread);
  // One pass over both players: captures, converts, blends and draws onto the DC. False when no frame pair was
  // there (nothing drawn). Blend thread (tests call it directly).
  bool BlendPass(HDC target, YuvCaptureFn capture, void* mainPlayer, void* subPlayer);

  CVideoDlg* MainPane() const { return m_pPane1.get(); }
  CVideoDlg* SubPane() const { return m_pPane2.get(); }
  int PendingCorner() const { return m_nCorner; }
  // The rectangle last drawn on pane 1 (main-stream pixels).
  CRect BoxShown() const { return m_rcBox; }
  BlendGeometry Geometry();
  CBlendImageThread& BlendThread() { return m_blendThread; }
  const BlendSource* MainSource() const { return m_main.get(); }

 protected:
  DevicePage TabPage() const override { return kDevFixPosPage; }
  void ApplyReply(const std::map<std::string, std::string>& attributes) override;
  void BeforeRequest() override;
  CPoint BusyPlace(bool saving) override { return CPoint(saving ? 640 : 580, m_nBusyY); }
  DECLARE_MESSAGE_MAP()

 private:
  void Nudge(bool vertical, int delta);
  // Reads the four rectangle edits (clamped) into the rectangle and draws it on pane 1.
  void TakeRectangleFromEdits();
  void SetRectangle(int left, int top, int right, int bottom);
  void DrawBox();
  void StopPreviews();

  std::unique_ptr<CVideoDlg> m_pPane1;
  std::unique_ptr<CVideoDlg> m_pPane2;
  int m_nCorner = 0;  // 0 none, 1 top-left pending, 2 bottom-right pending
  int m_nBusyY = 480;
  CRect m_rcBox;
  std::mutex m_geometryLock;  // guards m_geometry (UI thread writes, blend thread copies once per pass)
  BlendGeometry m_geometry;

  // Blend thread only: the frame areas are made on the first pass.
  std::unique_ptr<BlendSource> m_main;
  std::unique_ptr<BlendSource> m_sub;
  std::vector<uint8_t> m_colour;
  CBlendImageThread m_blendThread{this};
};
