#include "client/capture/PVFVieoDlg.h"

#include <cstdio>
#include <vector>

#include "BaseClass/TextConvert.h"
#include "client/capture/AIPVFMainDlg.h"
#include "client/video/PlayBase.h"
#include "client/video/VideoBar.h"
#include "mysql/XMysql.h"

BEGIN_MESSAGE_MAP(CPVFVieoDlg, CVideoDlg)
  ON_WM_LBUTTONDBLCLK()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

// Its video window is a standalone one: double clicks go to this pane, no split-screen menu.
CPVFVieoDlg::CPVFVieoDlg(CAIPVFMainDlg* owner) : CVideoDlg(0, nullptr), m_pOwner(owner) {
  m_pPlayer = new CPlayBase(1, this, L"zh-cn");
  SetWriter(std::make_unique<CPVFDbSaveThread>(this), "PVFVieoDlg", "CPVFVieoDlg::ThreadDbSave");
}

BOOL CPVFVieoDlg::OnInitDialog() {
  CVideoDlg::OnInitDialog();
  if (CVideoBar* bar = Bar()) bar->SetTargetPane(this);
  StartDisplay();
  return TRUE;
}

CPVFVieoDlg::~CPVFVieoDlg() { StopThreads(); }

// A double click in the pane is the view's: it toggles full screen.
void CPVFVieoDlg::OnLButtonDblClk(UINT, CPoint) {
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_LBUTTONDBLCLK, 0, 0);
}

void CPVFVieoDlg::OnDestroy() {
  StopDisplay();
  CVideoDlg::OnDestroy();
}

// A recognised face is shown only within the face limit, which this view never sets; any other capture is
// shown when it has a picture. The view gives back the record its strip lets go of.
bool CPVFVieoDlg::ShowRecord(_CAPTURE_RECORD* record, int, int facesLeft) {
  _CAPTURE_RECORD* back = record;
  bool changed = false;
  if (record->HasUser != 0 && record->FileType % 10 == 1) {
    if (facesLeft < m_nFaceLimit.load()) {
      changed = true;
      FillUserFace(*record);
      back = m_pOwner->PushCapture(record);
    }
  } else {
    changed = true;
    if (!record->ImagePath.IsEmpty()) back = m_pOwner->PushCapture(record);
  }
  Release(back);
  return changed;
}

void CPVFVieoDlg::DrawView() {
  DrawOnOwner(m_pOwner, [this](CDC* dc) { m_pOwner->DrawCaptures(dc); });
}

std::string CPVFVieoDlg::BuildStatement(XMysql& db, const _CAPTURE_RECORD& r) {
  const int kind = r.FileType % 10;
  const long long device = static_cast<long long>(r.Device.id);
  const std::string time = db.EscapeText(CStringToUtf8(r.AddTM));
  const std::string path = db.EscapeText(CStringToUtf8(r.ImagePath));
  std::vector<char> sql(time.size() + path.size() + 1024);
  int length = 0;
  if (kind == 1) {
    length = std::snprintf(sql.data(), sql.size(),
                           "insert into device_pvfrec(DeviceID,FileType,AddTM,ImagePath) value ('%lld','%d','%s','%s');",
                           device, kind, time.c_str(), path.c_str());
  } else if (kind == 3 || kind == 5) {
    length = std::snprintf(sql.data(), sql.size(),
                           "insert into device_pvfrec(DeviceID,FileType,Vehicle_cycle,Vehicle_type,Vehicle_color,AddTM,"
                           "ImagePath) value ('%lld','%d', '%d', '%d','%d', '%s','%s');",
                           device, kind, r.Vehicle_cycle, r.Vehicle_type, r.Vehicle_color, time.c_str(), path.c_str());
  } else if (kind == 4) {
    const std::string plate = db.EscapeText(CStringToUtf8(r.Plate_num));
    sql.resize(sql.size() + plate.size());
    length = std::snprintf(sql.data(), sql.size(),
                           "insert into device_pvfrec(DeviceID,FileType,Plate_color,Plate_num,AddTM,ImagePath) value "
                           "('%lld','%d', '%d', '%s', '%s','%s');",
                           device, kind, r.Plate_color, plate.c_str(), time.c_str(), path.c_str());
  } else {
    length = std::snprintf(sql.data(), sql.size(),
                           "insert into device_pvfrec(DeviceID,FileType,AddTM,ImagePath) value ('%lld','%d', '%s','%s');",
                           device, kind, time.c_str(), path.c_str());
  }
  if (length <= 0) return std::string();
  return std::string(sql.data(), static_cast<size_t>(length));
}
