// The fields the gateway publishes, written down once: each with its name on
// every face, its kind and how to read it from the status. D-Bus, the web
// page's JSON, the metrics, "olvek-tool ctl status" and the headless status
// line are all made from this table, so a field added here shows everywhere
// and no face can word one differently from another.
#pragma once

#include <QVariant>

#include <string>
#include <vector>

#include "gateway/GatewayState.h"

namespace olvek {

// What a value is, which fixes its D-Bus type and how it is worded.
enum class FieldKind {
  Text,       // s
  TextList,   // as
  Flag,       // b: "yes" or "no"
  Switch,     // b: "on" or "off"
  Whole,      // i
  Count,      // t: a counter
  Seconds,    // d: a counted time, whole milliseconds given as seconds
  Level,      // d: a meter in dBFS, -60 (or nothing) to 0
  Dbfs,       // i: a setting in dBFS
  DbfsOrOff,  // i: a setting in dBFS, 0 being off
  Hz,         // d: a frequency, 0 being none
  Measured,   // i: a measured level in dBFS, kNoToneLevel being none
  WallTime,   // x: a moment in ms since the epoch, 0 being none
};

// Where a field shows, besides D-Bus and "ctl status", which show them all.
enum FieldFace : unsigned {
  kFaceJson = 1u << 0,         // a key of /api/status
  kFaceConditioning = 1u << 1, // in /api/status's "conditioning" list and the log's "audio:" line
  kFaceStatusLine = 1u << 2,   // the headless log's "status:" line
  kFaceSignalled = 1u << 3,    // D-Bus tells of its changes; the others are read when asked
};

// A Prometheus family, or a labelled sample of one.
struct MetricSample {
  const char* family = nullptr;  // none: not a metric
  const char* type = nullptr;    // "gauge" or "counter"
  const char* help = nullptr;
  const char* label = nullptr;   // "direction" of direction="in", or none
  const char* labelValue = nullptr;
};

struct PublishedField {
  const char* name;      // the D-Bus property
  const char* jsonKey;   // the key in /api/status (kFaceJson)
  const char* label;     // "ctl status" and the status line: "squelch open"
  FieldKind kind;
  unsigned faces;
  QVariant (*read)(const GatewayStatus& status);
  MetricSample metric = {};
};

// In the order every face lists them.
const std::vector<PublishedField>& PublishedFields();
const PublishedField* FindPublishedField(const std::string& name);

// The D-Bus signature of a kind ("s", "as", "b", ...).
const char* FieldSignature(FieldKind kind);
// A value as people read it ("yes", "-1 dBFS", "88.5 Hz", "none"); a list
// is joined with "; ". The value may come from the status, from D-Bus or
// from JSON: the same value gives the same words.
std::string FieldText(const PublishedField& field, const QVariant& value);
// A value as a metric sample gives it ("1", "12.345").
std::string FieldMetricValue(const PublishedField& field, const QVariant& value);

// A raw peak (0..32768, as the sound engine measures) as the meters show
// it: dBFS, rounded to a tenth, from -60 (silence) to 0.
double PeakToMeterDbfs(int peak);
inline constexpr double kMeterFloorDbfs = -60;

}  // namespace olvek
