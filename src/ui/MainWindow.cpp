#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "core/Version.h"
#include "ui/AppIcon.h"
#include "ui/AnnouncementGroup.h"
#include "ui/ConnectionGroups.h"
#include "ui/Controls.h"
#include "ui/LevelGroups.h"
#include "ui/LogPane.h"
#include "ui/MixerFader.h"
#include "ui/RfGatewayGroup.h"
#include "ui/RestrictionsEditor.h"
#include "ui/RigKeyingDialog.h"
#include "ui/StationListView.h"
#include "ui/StatusLine.h"

namespace olvek {
namespace {

MixerFader* Fader(std::unique_ptr<MixerControl> control) {
  auto* fader = new MixerFader(Qt::Vertical);
  fader->setMinimumHeight(100);
  // A card without the control leaves the fader disabled; nothing to say.
  (void)fader->Init(std::move(control), FaderSubtype::Main);
  return fader;
}

}  // namespace

MainWindow::MainWindow(const GatewayState& state, GatewayCommands& commands, MixerControls mixer)
    : m_State(state), m_Commands(commands) {
  setAccessibleName(Text(state.Status().caption));
  setWindowIcon(AppIcon());
  Build(std::move(mixer), state.Status().settings.lineIn != 0);
  BuildMenu();
  RestoreGeometry();
  OnStatus(state.Status(), ~0u);
  m_Observation = state.Observe([this](const GatewayStatus& status, unsigned aspects) { OnStatus(status, aspects); });
}

MainWindow::~MainWindow() = default;

void MainWindow::UseMixer(MixerControls mixer) {
  // A card without the control leaves its fader disabled; nothing to say.
  (void)m_InputFader->Init(std::move(mixer.input), FaderSubtype::Main);
  (void)m_OutputFader->Init(std::move(mixer.output), FaderSubtype::Main);
}

void MainWindow::Build(MixerControls mixer, bool lineIn) {
  const PanelContext context{m_Commands, [this] { SendControls(); }, [this] {
                               if (Online(m_State.Status())) m_Levels->PushToTalk()->setFocus();
                             }};
  m_Stations = new StationListView;
  m_StatusLine = new StatusLine;
  m_Log = new LogPane;
  m_Connection = new ConnectionGroup(context);
  m_Callsign = new CallsignGroup(context);
  m_Announcements = new AnnouncementGroup(context);
  m_RfGateway = new RfGatewayGroup(context, [this] { RunRigKeyingDialog(m_State, m_Commands, this); });
  m_Dtmf = new DtmfGroup(context);
  m_InputFader = Fader(std::move(mixer.input));
  m_OutputFader = Fader(std::move(mixer.output));
  m_Levels = new LevelArea(context, m_InputFader, m_OutputFader, lineIn);
  m_Panels = {m_Connection, m_Callsign, m_Announcements, m_RfGateway, m_Dtmf, m_Levels};

  // Three columns: the room and the connection; the announcements and the
  // radio; the DTMF tones and the levels.
  auto* left = new QVBoxLayout;
  left->addWidget(m_Stations, 1);
  left->addWidget(m_StatusLine);
  left->addWidget(m_Connection);
  left->addWidget(m_Callsign);
  auto* middle = new QVBoxLayout;
  middle->addWidget(m_Announcements);
  middle->addWidget(m_RfGateway);
  middle->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(m_Dtmf);
  right->addWidget(m_Levels, 1);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 3);
  columns->addLayout(middle, 3);
  columns->addLayout(right, 2);
  auto* page = new QWidget;
  auto* rows = new QVBoxLayout(page);
  rows->addLayout(columns, 3);
  rows->addWidget(m_Log, 1);
  // On a screen smaller than the window needs, it scrolls rather than
  // squeezing its controls until their texts are cut.
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(page);
  setCentralWidget(scroll);
}

void MainWindow::BuildMenu() {
  QMenu* menu = menuBar()->addMenu(Text("&Window"));
  m_AlwaysOnTop = menu->addAction(Text("Always On Top"));
  m_AlwaysOnTop->setCheckable(true);
  connect(m_AlwaysOnTop, &QAction::triggered, this, [this](bool on) {
    SetAlwaysOnTop(on);
    m_Commands.SetAlwaysOnTop(on);
  });
  // Not a control of the old window, which had no way into its editor.
  m_Administration = menu->addAction(Text("Server administration..."));
  m_Editor = new RestrictionsEditor(m_State, m_Commands, this);
  connect(m_Administration, &QAction::triggered, m_Editor, &RestrictionsEditor::Open);
  menu->addSeparator();
  connect(menu->addAction(Text("&About Vyra - Gateway for Tovra Radio")), &QAction::triggered, this,
          [this] { ShowAbout(); });
  if (m_State.Status().settings.alwaysOnTop != 0) SetAlwaysOnTop(true);
}

void MainWindow::SetAlwaysOnTop(bool on) {
  m_AlwaysOnTop->setChecked(on);
  if (on == windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
  // Changing a flag hides a shown window; it comes back where it was.
  const bool shown = isVisible();
  const QRect place = geometry();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (shown) {
    setGeometry(place);
    show();
  }
}

QString MainWindow::AboutText() { return Text("OLVEK - Internet Gateway Client Version ") + Text(kVersionText); }

void MainWindow::ShowAbout() {
  auto* about = new QMessageBox(QMessageBox::Information, Text("About Vyra for Tovra Radio"), AboutText(),
                                QMessageBox::Ok, this);
  about->setIconPixmap(windowIcon().pixmap(48, 48));
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->setAccessibleName(about->windowTitle());
  about->setAccessibleDescription(about->text());
  about->open();
}

void MainWindow::OnStatus(const GatewayStatus& status, unsigned aspects) {
  if (aspects & kAspectLink) {
    setWindowTitle(Text(status.caption));
    setAccessibleName(windowTitle());
  }
  if (aspects & (kAspectLink | kAspectControls))
    m_Administration->setEnabled(Online(status) && !status.settings.adminPassword.empty());
  if (aspects & (kAspectRoom | kAspectLink | kAspectRadio)) {
    m_Stations->Show(status);
    m_StatusLine->Show(status);
  }
  if (aspects & kAspectLog) m_Log->Show(status);
  for (StatusPanel* panel : m_Panels) {
    panel->Show(status, aspects);
    if (aspects & kAspectControls) panel->ShowFieldErrors(status.fieldErrors);
  }
}

void MainWindow::SendControls() {
  ControlValues controls = m_State.Status().controls;
  for (const StatusPanel* panel : m_Panels) panel->Read(controls);
  m_Commands.SetControls(controls);
}

void MainWindow::LetGoOfPushToTalk() { m_Levels->PushToTalk()->LetGo(); }

void MainWindow::changeEvent(QEvent* event) {
  // A release that happens in another window never reaches the button.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) LetGoOfPushToTalk();
  QMainWindow::changeEvent(event);
}

void MainWindow::hideEvent(QHideEvent* event) {
  LetGoOfPushToTalk();
  QMainWindow::hideEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window goes when the gateway has shut down, not before.
  event->ignore();
  if (m_CloseRequested || !m_CloseRequest) return;
  m_CloseRequested = true;
  m_CloseRequest();
}

void MainWindow::SaveGeometry() const {
  const QRect place = normalGeometry();
  m_Commands.SaveWindowPlace({place.x(), place.y(), place.width(), place.height()});
}

void MainWindow::RestoreGeometry() {
  const WindowPlace kept = m_State.Status().windowMemory.place;
  const QRect place(kept.left, kept.top, kept.width, kept.height);
  if (place.width() < 100 || place.height() < 100) {
    // The whole window without scrolling where the screen has room for it;
    // where it is too short, room for the scroll bar, so that the window
    // scrolls only up and down.
    const QWidget* page = static_cast<QScrollArea*>(centralWidget())->widget();
    const QSize wanted =
        page->sizeHint() + QSize(style()->pixelMetric(QStyle::PM_ScrollBarExtent), menuBar()->sizeHint().height());
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(screen ? wanted.boundedTo(screen->availableSize()) : wanted);
    return;
  }
  resize(place.size());
  // A place on a screen that is no longer there is forgotten.
  if (QGuiApplication::screenAt(place.center())) move(place.topLeft());
}

}  // namespace olvek
