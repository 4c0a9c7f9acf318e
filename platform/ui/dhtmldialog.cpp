/*
 * Loads an HTML resource once in OnInitDialog and lays it out anew on each WM_PAINT, at the client
 * width of that moment. A missing resource leaves the text empty and just the background is drawn.
 */
#include "platform/ui/dhtmldialog.h"

#include <QTextDocument>

#include "platform/ui/dc.h"
#include "platform/ui/gdi_qt.h"
#include "platform/ui/resource.h"

BEGIN_MESSAGE_MAP(CDHtmlDialog, CDialogEx)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
END_MESSAGE_MAP()

CDHtmlDialog::CDHtmlDialog(UINT templateId, UINT htmlResourceId, CWnd* parent)
    : CDialogEx(templateId, parent), m_nHtmlResource(htmlResourceId) {}

CDHtmlDialog::~CDHtmlDialog() = default;

BOOL CDHtmlDialog::OnInitDialog() {
  CDialogEx::OnInitDialog();
  m_html.clear();
  if (const ui::FileResource* file = ui::FindFileResource(L"HTML", m_nHtmlResource)) {
    m_html.assign(reinterpret_cast<const char*>(file->data), file->size);
    if (m_html.compare(0, 3, "\xEF\xBB\xBF") == 0) m_html.erase(0, 3);
  }
  return TRUE;
}

// TRUE reports the background as done: OnPaint fills the whole client area itself, so erasing
// first would only flicker.
BOOL CDHtmlDialog::OnEraseBkgnd(CDC*) { return TRUE; }

void CDHtmlDialog::OnSize(UINT type, int cx, int cy) {
  CDialogEx::OnSize(type, cx, cy);
  // The lines wrap at the client width, so a new size moves text everywhere and the whole area has
  // to be painted again.
  Invalidate(FALSE);
}

void CDHtmlDialog::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  const QString html = QString::fromUtf8(m_html.data(), static_cast<int>(m_html.size()));
  ui::PaintOnDc(dc.GetSafeHdc(), QRectF(0, 0, client.Width(), client.Height()), [&](QPainter& painter, ui::detail::Dc&) {
    painter.fillRect(QRectF(0, 0, client.Width(), client.Height()), QColor(0, 39, 104));
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setHtml(html);
    document.setTextWidth(client.Width());
    document.drawContents(&painter, QRectF(0, 0, client.Width(), client.Height()));
  });
}
