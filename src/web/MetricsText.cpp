/*
 * Builds the Prometheus text from an info family followed by one family for each consecutive run
 * of published fields that share a metric family name; fields without a family are skipped. Family
 * writes its HELP and TYPE lines when it is constructed, then appends its sample lines to the same
 * output string.
 */
#include "web/MetricsText.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/Version.h"
#include "gateway/PublishedFields.h"

namespace olvek {

namespace {

// A label's value as the format quotes it: a callsign comes from a file
// and may hold anything.
std::string LabelValue(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    // Each character is escaped on its own, so an input of a"b becomes a\"b.
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '"')
      escaped += "\\\"";
    else if (c == '\n')
      escaped += "\\n";
    else
      escaped += c;
  }
  return escaped;
}

class Family {
 public:
  Family(std::string& out, const char* name, const char* type, const char* help) : m_Out(out), m_Name(name) {
    m_Out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  }
  void Sample(const std::string& value) { m_Out += m_Name + " " + value + "\n"; }
  void Sample(std::initializer_list<std::pair<const char*, std::string>> labels, const std::string& value) {
    m_Out += m_Name + "{";
    const char* separator = "";
    // The separator is empty before the first label and a comma after it, which gives
    // {version="...",callsign="..."}.
    for (const auto& [label, text] : labels) {
      m_Out += std::string(separator) + label + "=\"" + LabelValue(text) + "\"";
      separator = ",";
    }
    m_Out += "} " + value + "\n";
  }

 private:
  // This is a reference into the caller's string, so a Family must not outlive the string it
  // writes to.
  std::string& m_Out;
  std::string m_Name;
};

}  // namespace

std::string MetricsText(const GatewayStatus& status) {
  std::string out;
  Family(out, "olvek_info", "gauge", "The gateway's version and callsign.")
      .Sample({{"version", kVersionText}, {"callsign", status.settings.callsign}}, "1");
  // Every other family from the published fields; the samples of one
  // family follow each other there.
  std::optional<Family> family;
  const char* open = nullptr;
  for (const PublishedField& field : PublishedFields()) {
    const MetricSample& metric = field.metric;
    if (!metric.family) continue;
    // strcmp compares the text, not the pointer, so equal names held in different places still
    // continue one family.
    if (!open || std::strcmp(open, metric.family) != 0) {
      // emplace ends the previous Family, whose lines are already in out because samples are
      // appended directly.
      family.emplace(out, metric.family, metric.type, metric.help);
      open = metric.family;
    }
    const std::string value = FieldMetricValue(field, field.read(status));
    if (metric.label)
      family->Sample({{metric.label, metric.labelValue}}, value);
    else
      family->Sample(value);
  }
  return out;
}

}  // namespace olvek
