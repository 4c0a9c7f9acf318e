// The "SysDateTimePick32" class on a QDateTimeEdit.
#include "platform/ui/datetime.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <algorithm>
#include <QPointer>

#include "platform/ui/behaviours.h"
#include "platform/ui/native.h"

namespace ui {
namespace {

QDateTime FromSystemTime(const SYSTEMTIME& t) {
  return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds));
}

SYSTEMTIME ToSystemTime(const QDateTime& value) {
  const QDate d = value.date();
  const QTime t = value.time();
  return SYSTEMTIME{static_cast<WORD>(d.year()), static_cast<WORD>(d.month()), static_cast<WORD>(d.dayOfWeek() % 7),
                    static_cast<WORD>(d.day()), static_cast<WORD>(t.hour()), static_cast<WORD>(t.minute()),
                    static_cast<WORD>(t.second()), static_cast<WORD>(t.msec())};
}

// The platform's format letters in Qt's: the same for years, months, days, hours, minutes and seconds; "tt" and
// "t" are the AM/PM marker; quoted text stays literal.
QString QtFormat(const std::wstring& format) {
  QString out;
  bool quoted = false;
  for (size_t i = 0; i < format.size(); ++i) {
    const wchar_t c = format[i];
    if (c == L'\'') {
      quoted = !quoted;
      out += QLatin1Char('\'');
    } else if (!quoted && c == L't') {
      const bool two = i + 1 < format.size() && format[i + 1] == L't';
      out += two ? QLatin1String("AP") : QLatin1String("A");
      if (two) ++i;
    } else {
      out += QChar(c);
    }
  }
  return out;
}

QString DefaultFormat(DWORD style) {
  if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return QStringLiteral("HH:mm:ss");
  if (style & DTS_LONGDATEFORMAT) return QStringLiteral("yyyy'年'M'月'd'日'");
  return QStringLiteral("yyyy-MM-dd");
}

const QDateTime kEarliest(QDate(1601, 1, 1), QTime(0, 0));
const QDateTime kLatest(QDate(9999, 12, 31), QTime(23, 59, 59));

class DateTimeBehaviour : public NativeBehaviour {
 public:
  QWidget* CreateWidget(WindowState& state, QWidget* parent) override {
    m_edit = new QDateTimeEdit(QDateTime::currentDateTime(), parent);
    m_edit->setCalendarPopup(!(state.style & DTS_UPDOWN));
    m_edit->setDisplayFormat(DefaultFormat(state.style));
    ApplyRange(m_edit->dateTime());
    HWND hwnd = state.hwnd;
    if (state.style & DTS_SHOWNONE) {
      // The check box in front of the date: cleared, the picker holds no date (GDT_NONE) and shows it greyed.
      m_check = new QCheckBox(m_edit);
      m_check->setChecked(true);
      m_check->setFocusPolicy(Qt::NoFocus);
      if (QLineEdit* line = m_edit->findChild<QLineEdit*>()) line->setTextMargins(kCheckRoom, 0, 0, 0);
      QObject::connect(m_check, &QCheckBox::toggled, [this, hwnd](bool checked) {
        if (m_byProgram) return;
        SetNone(!checked);
        Notify(hwnd);
      });
    }
    QObject::connect(m_edit, &QDateTimeEdit::dateTimeChanged, [this, hwnd](const QDateTime&) {
      if (m_byProgram) return;
      if (m_none) SetNone(false);  // picking a date ticks the box
      Notify(hwnd);
    });
    PrepareWidget(state, m_edit);
    return m_edit;
  }

  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (!m_edit) return NativeBehaviour::DefProc(state, message, wParam, lParam);
    switch (message) {
      case DTM_GETSYSTEMTIME:
        if (!lParam) return GDT_ERROR;
        if (m_none) return GDT_NONE;
        *reinterpret_cast<SYSTEMTIME*>(lParam) = ToSystemTime(m_edit->dateTime());
        return GDT_VALID;
      case DTM_SETSYSTEMTIME: {
        if (wParam == GDT_NONE && m_check) {
          m_byProgram = true;
          SetNone(true);
          m_byProgram = false;
          return TRUE;
        }
        if (wParam != GDT_VALID || !lParam) return FALSE;  // no "none" state without DTS_SHOWNONE
        const QDateTime value = FromSystemTime(*reinterpret_cast<const SYSTEMTIME*>(lParam));
        // A time outside the range is refused, not pulled into it.
        if (!value.isValid() || value < m_min || value > m_max) return FALSE;
        m_byProgram = true;
        ApplyRange(value);
        m_edit->setDateTime(value);
        SetNone(false);
        m_byProgram = false;
        return TRUE;
      }
      case DTM_SETRANGE: {
        const auto* range = reinterpret_cast<const SYSTEMTIME*>(lParam);
        m_byProgram = true;
        // A side without its flag has no limit.
        m_min = range && (wParam & GDTR_MIN) ? FromSystemTime(range[0]) : kEarliest;
        m_max = range && (wParam & GDTR_MAX) ? FromSystemTime(range[1]) : kLatest;
        ApplyRange(m_edit->dateTime());
        m_byProgram = false;
        m_rangeFlags = static_cast<UINT>(wParam) & (GDTR_MIN | GDTR_MAX);
        return TRUE;
      }
      case DTM_GETRANGE: {
        auto* range = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (range) {
          range[0] = ToSystemTime(m_min);
          range[1] = ToSystemTime(m_max);
        }
        return m_rangeFlags;
      }
      case DTM_SETFORMAT: {
        const QDateTime value = m_edit->dateTime();
        m_byProgram = true;
        m_edit->setDisplayFormat(lParam ? QtFormat(reinterpret_cast<LPCTSTR>(lParam)) : DefaultFormat(state.style));
        ApplyRange(value);
        m_edit->setDateTime(value);
        m_byProgram = false;
        return TRUE;
      }
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_SIZE:
        PlaceCheck();
        return NativeBehaviour::DefProc(state, message, wParam, lParam);
      default:
        return NativeBehaviour::DefProc(state, message, wParam, lParam);
    }
  }

  bool ReadText(const WindowState&, std::wstring& text) const override {
    if (!m_edit) return false;
    text = m_edit->text().toStdWString();
    return true;
  }

 private:
  static constexpr int kCheckRoom = 18;  // left of the date text, for the check box

  void Notify(HWND hwnd) {
    WindowState* s = FindWindowState(hwnd);
    if (!s || !m_edit) return;
    NMDATETIMECHANGE change{};
    change.nmhdr.code = DTN_DATETIMECHANGE;
    change.dwFlags = m_none ? GDT_NONE : GDT_VALID;
    change.st = ToSystemTime(m_edit->dateTime());
    NotifyParent(*s, change.nmhdr);
  }

  // The box and the date text follow the state (the program's changes stay silent).
  void SetNone(bool none) {
    m_none = none && m_check;
    if (!m_check) return;
    const bool was = m_check->blockSignals(true);
    m_check->setChecked(!m_none);
    m_check->blockSignals(was);
    PlaceCheck();
    if (QLineEdit* line = m_edit->findChild<QLineEdit*>()) {
      QPalette palette;
      if (m_none) palette.setColor(QPalette::Text, QColor(160, 160, 160));
      line->setPalette(m_none ? palette : QPalette());
    }
  }

  void PlaceCheck() {
    if (!m_check || !m_edit) return;
    const QSize size = m_check->sizeHint();
    m_check->setGeometry(3, std::max(0, (m_edit->height() - size.height()) / 2), size.width(), size.height());
  }

  // Qt bounds the time sections of a format without date sections by the times of day of the range's ends, and
  // narrows the range to one day when such a format is set. The picker keeps its range itself and gives Qt the
  // whole day around the value for time-only formats, so every time of that day can be set and shown.
  void ApplyRange(const QDateTime& around) {
    if (m_edit->displayedSections() & QDateTimeEdit::DateSections_Mask) {
      m_edit->setDateTimeRange(m_min, m_max);
      return;
    }
    const QDate day = around.date().isValid() ? around.date() : QDate::currentDate();
    const QDateTime first(day, QTime(0, 0)), last(day, QTime(23, 59, 59, 999));
    m_edit->setDateTimeRange(std::max(first, m_min), std::min(last, m_max));
  }

  QPointer<QDateTimeEdit> m_edit;
  QPointer<QCheckBox> m_check;  // with DTS_SHOWNONE only
  bool m_none = false;          // no date: the box is cleared
  QDateTime m_min = kEarliest;
  QDateTime m_max = kLatest;
  bool m_byProgram = false;
  UINT m_rangeFlags = 0;
};

}  // namespace

std::unique_ptr<Behaviour> MakeDateTimeBehaviour() { return std::make_unique<DateTimeBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)

BOOL CDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"SysDateTimePick32", L"", style, rect, parent, id);
}

BOOL CDateTimeCtrl::SetTime(const COleDateTime& time) {
  SYSTEMTIME value{};
  if (!time.GetAsSystemTime(value)) return FALSE;
  return SetTime(&value);
}

BOOL CDateTimeCtrl::GetTime(COleDateTime& time) const {
  SYSTEMTIME value{};
  if (GetTime(&value) != GDT_VALID) return FALSE;
  time = COleDateTime(value);
  return TRUE;
}

BOOL CDateTimeCtrl::SetRange(const COleDateTime* minimum, const COleDateTime* maximum) {
  SYSTEMTIME range[2] = {};
  WPARAM flags = 0;
  if (minimum && minimum->GetStatus() == COleDateTime::valid && minimum->GetAsSystemTime(range[0])) flags |= GDTR_MIN;
  if (maximum && maximum->GetStatus() == COleDateTime::valid && maximum->GetAsSystemTime(range[1])) flags |= GDTR_MAX;
  return static_cast<BOOL>(SendMessage(DTM_SETRANGE, flags, reinterpret_cast<LPARAM>(range)));
}

DWORD CDateTimeCtrl::GetRange(COleDateTime* minimum, COleDateTime* maximum) const {
  SYSTEMTIME range[2] = {};
  const DWORD flags = static_cast<DWORD>(SendMessage(DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(range)));
  if (minimum) *minimum = COleDateTime(range[0]);
  if (maximum) *maximum = COleDateTime(range[1]);
  return flags;
}
