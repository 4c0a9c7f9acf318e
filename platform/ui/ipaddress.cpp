// The "SysIPAddress32" class on a QLineEdit that accepts dotted fields of 0 to 255.
#include "platform/ui/ipaddress.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>

#include "platform/ui/behaviours.h"
#include "platform/ui/native.h"

namespace ui {
namespace {

// The fields of the text; blank fields are -1.
std::vector<int> Fields(const QString& text) {
  // Blank or non-numeric parts fail toInt and become -1, and the resize pads short input, so
  // "10..5" gives 10, -1, 5, -1 and an empty text gives four times -1.
  std::vector<int> fields;
  for (const QString& part : text.split(QLatin1Char('.'))) {
    bool ok = false;
    const int value = part.toInt(&ok);
    fields.push_back(ok ? value : -1);
  }
  fields.resize(4, -1);
  return fields;
}

// The edit's text is the sole store of the address: messages format into it and parse out of it,
// so there is no second copy to keep in step.
class IpAddressBehaviour : public NativeBehaviour {
 public:
  QWidget* CreateWidget(WindowState& state, QWidget* parent) override {
    m_edit = new QLineEdit(parent);
    // The whole field is optional, so half-typed input such as "10." or "1..3" stays acceptable.
    // The last alternative refuses a leading zero: "7" and "70" match, "07" does not.
    const QString field = QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?");
    m_edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^%1(\\.%1){0,3}$").arg(field)), m_edit));
    m_edit->setAlignment(Qt::AlignCenter);
    // The handle is captured, not the state, and looked up again at each signal, because the
    // window may be gone by then. Qt emits textChanged for setText and clear too, so addresses set
    // by message also reach the parent as EN_CHANGE.
    HWND hwnd = state.hwnd;
    QObject::connect(m_edit, &QLineEdit::textChanged, [hwnd] {
      if (WindowState* s = FindWindowState(hwnd)) NotifyParentCommand(*s, EN_CHANGE);
    });
    PrepareWidget(state, m_edit);
    return m_edit;
  }

  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (!m_edit) return NativeBehaviour::DefProc(state, message, wParam, lParam);
    switch (message) {
      case IPM_CLEARADDRESS:
        m_edit->clear();
        return 0;
      case IPM_SETADDRESS: {
        const auto a = static_cast<DWORD>(lParam);
        m_edit->setText(QStringLiteral("%1.%2.%3.%4")
                            .arg(FIRST_IPADDRESS(a)).arg(SECOND_IPADDRESS(a)).arg(THIRD_IPADDRESS(a)).arg(FOURTH_IPADDRESS(a)));
        return 1;
      }
      case IPM_GETADDRESS: {
        const std::vector<int> fields = Fields(m_edit->text());
        DWORD address = 0;
        int filled = 0;
        // A blank field adds a zero byte but is not counted, so "10..5" yields 0x0A000500 and the
        // answer 2.
        for (int value : fields) {
          address = (address << 8) | static_cast<DWORD>(std::max(value, 0));
          if (value >= 0) ++filled;
        }
        if (auto* out = reinterpret_cast<DWORD*>(lParam)) *out = address;
        return filled;
      }
      case IPM_ISBLANK:
        // Dots alone count as blank, so "..." answers TRUE.
        return m_edit->text().remove(QLatin1Char('.')).isEmpty();
      case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
      default:
        return NativeBehaviour::DefProc(state, message, wParam, lParam);
    }
  }

  void TextChanged(WindowState& state) override {
    if (m_edit) m_edit->setText(QString::fromStdWString(state.text));
  }

  bool ReadText(const WindowState&, std::wstring& text) const override {
    if (!m_edit) return false;
    text = m_edit->text().toStdWString();
    return true;
  }

 private:
  // Becomes null when Qt deletes the edit, which is what the m_edit checks rely on.
  QPointer<QLineEdit> m_edit;
};

}  // namespace

std::unique_ptr<Behaviour> MakeIpAddressBehaviour() { return std::make_unique<IpAddressBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CIPAddressCtrl, CWnd)

BOOL CIPAddressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"SysIPAddress32", L"", style, rect, parent, id);
}

int CIPAddressCtrl::GetAddress(BYTE& first, BYTE& second, BYTE& third, BYTE& fourth) const {
  DWORD address = 0;
  // The address starts at 0, so the four outputs are defined even if nothing writes it.
  const int filled = GetAddress(address);
  first = static_cast<BYTE>(FIRST_IPADDRESS(address));
  second = static_cast<BYTE>(SECOND_IPADDRESS(address));
  third = static_cast<BYTE>(THIRD_IPADDRESS(address));
  fourth = static_cast<BYTE>(FOURTH_IPADDRESS(address));
  return filled;
}
