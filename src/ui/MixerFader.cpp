#include "ui/MixerFader.h"

#include <QKeyEvent>

#include <algorithm>
#include <climits>

#include "core/Trace.h"

namespace olvek {

MixerFader::MixerFader(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
  setEnabled(false);
  if (orientation == Qt::Vertical) {
    // Position 0 at the top, and the up keys and wheel move toward it: the
    // top is the loudest, so a larger position is a lower volume.
    setInvertedAppearance(true);
    setInvertedControls(true);
  }
  // Which slider actions write the control. Clicks beside the thumb (page
  // steps), dragging the thumb (and the wheel, which Qt reports as a thumb
  // move) write at once; the end of tracking writes: the thumb's release,
  // and the release of a navigation key (below). An arrow key's single step
  // and Home/End move the slider only; their write follows on the key's
  // release, so that holding a key down writes once, at the end.
  connect(this, &QAbstractSlider::actionTriggered, this, &MixerFader::OnAction);
  connect(this, &QAbstractSlider::sliderReleased, this, [this] { SetFaderValue(); });
}

MixerFader::~MixerFader() {
  if (m_Control) m_Control->SetChangeHandler({});
}

Status MixerFader::Init(std::unique_ptr<MixerControl> control, FaderSubtype subtype) {
  setEnabled(false);
  if (m_Control) m_Control->SetChangeHandler({});
  m_Control.reset();
  m_Values.clear();
  m_Balance = 0;
  m_Subtype = subtype;
  if (subtype == FaderSubtype::Balance) Centre();
  if (!control) return Status::Failed("no mixer control");
  const int channels = control->Channels();
  if (channels != 1 && channels != 2) return Status::Failed("a mixer control of " + std::to_string(channels) + " channels");
  const long range = control->Maximum() - control->Minimum();
  const long steps = control->StepCount();
  if (range <= 0 || steps <= 0 || steps > INT_MAX || range / steps == 0)
    return Status::Failed("a mixer control without usable steps");
  m_Range = range;
  m_Step = range / steps;
  m_SliderMaximum = static_cast<int>(steps);
  setRange(0, m_SliderMaximum);
  setPageStep(std::max(1, m_SliderMaximum / 10));
  if (channels == 1 && subtype != FaderSubtype::Main) {
    if (subtype == FaderSubtype::Balance) Centre();
    return Status::Failed("left, right and balance need a stereo control");
  }
  m_Control = std::move(control);
  m_Control->SetChangeHandler([this] { OnControlChanged(); });
  if (Read()) {
    setEnabled(true);
    SetHVSliderPos();
  }
  return {};
}

bool MixerFader::Read() {
  auto values = m_Control->Read();
  if (!values || values.Value().size() != static_cast<size_t>(m_Control->Channels())) {
    OLVEK_TRACE("MixerFader: reading the mixer failed: %s\n", values ? "wrong channel count" : values.Reason().c_str());
    return false;
  }
  m_Values = std::move(values).Value();
  for (long& value : m_Values) value -= m_Control->Minimum();
  return true;
}

void MixerFader::SetHVSliderPos() {
  if (!m_Control || m_Values.empty()) return;
  const long left = m_Values[0];
  const long right = m_Values.size() > 1 ? m_Values[1] : left;
  long louder = left;
  if (m_Values.size() > 1) {
    louder = std::max(left, right);
    if (louder > 0) m_Balance = static_cast<float>(right - left) / static_cast<float>(louder);
  }
  int position = 0;
  switch (m_Subtype) {
    case FaderSubtype::Left: position = static_cast<int>(left / m_Step); break;
    case FaderSubtype::Right: position = static_cast<int>(right / m_Step); break;
    case FaderSubtype::Main: position = static_cast<int>(louder / m_Step); break;
    case FaderSubtype::Balance:
      if (louder <= 0) return;  // silent: no balance to show
      position = static_cast<int>(static_cast<float>(m_SliderMaximum) * (m_Balance + 1) / 2);
      break;
  }
  setValue(MixerPosition(position));
}

void MixerFader::SetFaderValue() {
  if (!m_Control) return;
  const bool stereo = m_Control->Channels() == 2;
  if (m_Values.size() != static_cast<size_t>(m_Control->Channels())) m_Values.assign(m_Control->Channels(), 0);
  const long v = MixerPosition(sliderPosition()) * m_Step;
  long left = m_Values[0];
  long right = stereo ? m_Values[1] : 0;
  const long current = stereo ? std::max(left, right) : left;
  const auto scaled = [](long value, float factor) { return static_cast<long>(static_cast<float>(value) * factor); };
  switch (m_Subtype) {
    case FaderSubtype::Left: left = v; break;
    case FaderSubtype::Right: right = v; break;
    case FaderSubtype::Main:
      // The balance of the last reading is kept: the louder side gets v.
      if (!stereo) {
        left = v;
      } else if (m_Balance > 0) {
        right = v;
        left = scaled(v, 1 - m_Balance);
      } else {
        left = v;
        right = scaled(v, 1 + m_Balance);
      }
      break;
    case FaderSubtype::Balance: {
      const float share = static_cast<float>(v) / static_cast<float>(m_Range);
      if (v > m_Range / 2) {
        right = current;
        left = scaled(current, 2 * (1 - share));
      } else {
        right = scaled(current, 2 * share);
        left = current;
      }
      break;
    }
  }
  m_Values[0] = left;
  if (stereo) m_Values[1] = right;
  std::vector<long> raw = m_Values;
  for (long& value : raw) value += m_Control->Minimum();
  if (Status written = m_Control->Write(raw); !written)
    OLVEK_TRACE("MixerFader: writing the mixer failed: %s\n", written.Reason().c_str());
}

void MixerFader::keyReleaseEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      if (!event->isAutoRepeat()) SetFaderValue();
      break;
    default: break;
  }
  QSlider::keyReleaseEvent(event);
}

void MixerFader::OnAction(int action) {
  switch (action) {
    case SliderPageStepAdd:
    case SliderPageStepSub:
    case SliderMove:
      // The slider's position is already the new one; its value follows.
      SetFaderValue();
      break;
    default: break;
  }
}

void MixerFader::OnControlChanged() {
  if (!m_Control || !Read()) return;
  setEnabled(true);
  // While the thumb is held the slider is the user's; the release writes.
  if (!isSliderDown()) SetHVSliderPos();
}

void MixerFader::Centre() { setValue((maximum() - minimum()) / 2); }

int MixerFader::MixerPosition(int sliderPosition) const {
  return orientation() == Qt::Vertical ? m_SliderMaximum - sliderPosition : sliderPosition;
}

}  // namespace olvek
