/*
 * Builds the shared page layout: an orange title bar with a help image, a scrolling content area
 * and a help viewer, with the content and viewer stacked in a vertical splitter. It also carries
 * the load and store protocol that concrete frames plug into. AssignData sets loading_ while
 * LoadData fills the controls, so the Changed calls those controls fire return early instead of
 * writing half-loaded values back through StoreData. SetDocument subscribes to the project
 * document and forwards its Replaced change to ProjectReplaced. resizeEvent sizes the splitter
 * once, on the first resize with a real height, and calls AdjustLayout on every resize after Init.
 */
#include "FrameBase.h"

#include "PageTable.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "Icons.h"
#include "ShellUtil.h"

// The viewer fills the panel edge to edge, and QTextBrowser itself opens external links.
THHPanel::THHPanel(QWidget* parent) : QWidget(parent), viewer_(new QTextBrowser(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(viewer_);
  viewer_->setOpenExternalLinks(true);
  viewer_->setFrameShape(QFrame::NoFrame);
}

TFrameBase::TFrameBase(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);

  // Title bar: bold black text on orange, the help image at its right end.
  labelTitle_ = new QLabel(tr("  Abstract Base-Frame"), this);
  labelTitle_->setObjectName(QStringLiteral("LabelTitle"));
  labelTitle_->setFixedHeight(28);
  labelTitle_->setAutoFillBackground(true);
  QPalette pal = labelTitle_->palette();
  pal.setColor(QPalette::Window, QColor(0xFF, 0xA0, 0x02));
  pal.setColor(QPalette::WindowText, Qt::black);
  labelTitle_->setPalette(pal);
  QFont bold = labelTitle_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  labelTitle_->setFont(bold);
  // The help image is a child of the title label and sits in the label's own layout, so the
  // stretch pushes it to the right end, 8 pixels from the edge.
  imageHelp_ = new QLabel(labelTitle_);
  imageHelp_->setObjectName(QStringLiteral("ImageHelp"));
  imageHelp_->setPixmap(Icons::HelpImage());
  imageHelp_->setCursor(Qt::PointingHandCursor);
  auto* titleLayout = new QHBoxLayout(labelTitle_);
  titleLayout->setContentsMargins(0, 0, 8, 0);
  titleLayout->addStretch(1);
  titleLayout->addWidget(imageHelp_);

  // The page content scrolls when the window is too small for it, so that
  // no control is ever squeezed below its own size.
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  content_ = new QWidget(scroll);
  content_->setObjectName(QStringLiteral("PanelBaseClient"));
  scroll->setWidget(content_);

  panelHelp_ = new QFrame(this);
  panelHelp_->setObjectName(QStringLiteral("PanelHelp"));
  // panelHelp_ is stored as a plain QWidget, so setting the frame shape and shadow needs a cast
  // back to the QFrame created just above.
  static_cast<QFrame*>(panelHelp_)->setFrameShape(QFrame::Panel);
  static_cast<QFrame*>(panelHelp_)->setFrameShadow(QFrame::Sunken);
  auto* helpLayout = new QVBoxLayout(panelHelp_);
  helpLayout->setContentsMargins(1, 1, 1, 1);
  helpPanel_ = new THHPanel(panelHelp_);
  helpLayout->addWidget(helpPanel_);

  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName(QStringLiteral("Splitter1"));
  // Neither the page nor the help panel can be dragged down to zero height.
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(scroll);
  splitter_->addWidget(panelHelp_);
  // These factors share out later growth 4:1; the first sizes are set once in resizeEvent.
  splitter_->setStretchFactor(0, 4);
  splitter_->setStretchFactor(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(labelTitle_);
  layout->addSpacing(10);  // the spacer above the page content
  layout->addWidget(splitter_, 1);
}

// Runs after the derived object is fully built, so GetFrameType reaches the concrete override.
// Setting built_ lets resizeEvent work; it skips resizes that happen during construction.
void TFrameBase::Init() {
  frameType_ = GetFrameType();
  loading_ = false;
  built_ = true;
}

// A null frame is ignored. The frame is deleted even when ReleaseResources throws, and that
// exception is swallowed.
void TFrameBase::Destroy(TFrameBase* frame) {
  if (!frame) return;
  try {
    frame->ReleaseResources();
  } catch (...) {
    // A frame that cannot release its own objects is still removed.
  }
  delete frame;
}

bool TFrameBase::HelpVisible() const { return !panelHelp_->isHidden(); }
void TFrameBase::SetHelpVisible(bool visible) { panelHelp_->setVisible(visible); }

QString TFrameBase::Title() const { return labelTitle_->text().trimmed(); }
void TFrameBase::SetTitle(const QString& title) { labelTitle_->setText(QStringLiteral("  ") + title); }

// vendor_ and program_ stay set even if LoadData throws. loading_ is cleared on both paths so
// later Changed calls store again, and the exception still reaches the caller.
void TFrameBase::AssignData(TVendor* vendor, TProgram* program) {
  vendor_ = vendor;
  program_ = program;
  loading_ = true;
  try {
    LoadData();
  } catch (...) {
    loading_ = false;
    throw;
  }
  loading_ = false;
}

// The old subscription handle is reset before a new one is taken; with a null document no new
// subscription is taken.
void TFrameBase::SetDocument(TProjectDocument* document) {
  document_ = document;
  replaced_.Reset();
  if (document_)
    replaced_ = document_->Subscribe([this](TDocumentChange change) {
      if (change == TDocumentChange::Replaced) ProjectReplaced();
    });
}

QString TFrameBase::ProjectFileName() const {
  return document_ ? QString::fromStdString(document_->FileName()) : QString();
}

// Called from the controls' change handlers. While AssignData loads, it does nothing; otherwise
// StoreData runs under a wait cursor held by TWaitCursor.
void TFrameBase::Changed() {
  if (loading_) return;
  TWaitCursor wait;
  StoreData();
}

QString TFrameBase::GetHelpFileName() { return HelpFileNameOf(frameType_); }

// When FindHelpFile finds no file, the viewer keeps the page it already shows.
void TFrameBase::LoadHelp() {
  const QString file = FindHelpFile(GetHelpFileName());
  if (file.isEmpty()) return;
  helpPanel_->Viewer()->setSource(QUrl::fromLocalFile(file));
}

void TFrameBase::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!built_) return;
  // Done once, and only when the splitter has a height. For h = 500 the page gets 400 and the help
  // 100; for h = 7 the page gets 5 and the help 2, so both parts always add up to h.
  if (!splitterSized_ && splitter_->height() > 0) {
    // The page takes four fifths, the help panel the rest, whatever the
    // page's own size wishes are.
    splitterSized_ = true;
    const int h = splitter_->height();
    splitter_->setSizes({h * 4 / 5, h - h * 4 / 5});
  }
  // Runs on every resize once the frame is built, after any first splitter sizing.
  AdjustLayout();
}
